// The program's side of the clipboard keeper: at the end, a copy the
// program still owns goes to a clipboard manager if one runs (Qt hands it
// over when the application object goes), else to the keeper, started here
// with the copy on a socket that is its standard input and output. The
// keeper is looked for beside the program (a build tree) and where an
// installation puts it, nowhere else.
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keeper/clipkeeper.h"

#ifndef KARVO_INSTALLED_LIBEXEC_DIR
#error "KARVO_INSTALLED_LIBEXEC_DIR names the folder the keeper is installed to"
#endif

extern char** environ;

namespace {

constexpr int KEEPER_READY_TIMEOUT_MS = 5000;  // a keeper that has not answered by now never will

xcb_connection_t* DisplayConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The window that owns the selection of that name now, XCB_NONE for none.
xcb_window_t SelectionOwner(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom) return XCB_NONE;
    xcb_window_t owner = XCB_NONE;
    if (atom->atom != XCB_NONE) {
        if (xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr)) {
            owner = reply->owner;
            std::free(reply);
        }
    }
    std::free(atom);
    return owner;
}

bool ClipboardManagerRuns() {
    xcb_connection_t* connection = DisplayConnection();
    return connection && SelectionOwner(connection, "CLIPBOARD_MANAGER") != XCB_NONE;
}

QStringList KeeperPlaces() {
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList places = {programDir + "/" + CLIPKEEPER_NAME,
                          QDir::cleanPath(programDir + "/../libexec/karvo-scan/" + CLIPKEEPER_NAME),
                          QString::fromUtf8(KARVO_INSTALLED_LIBEXEC_DIR) + "/" + CLIPKEEPER_NAME};
    places.removeDuplicates();
    return places;
}

void Complain(const std::string& why) {
    const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    std::fprintf(stderr, "%s: the clipboard copy ends with the program: %s\n", program.c_str(), why.c_str());
}

// Starts the keeper in a session of its own, the socket as its standard
// input and output and no other descriptor of ours (the port, its lock and
// the trace stay ours).
// The program's environment for the keeper, which serves the same X
// display whatever else the user's platform list names.
std::vector<std::string> KeeperEnvironment() {
    constexpr const char* PLATFORM_VARIABLE = "QT_QPA_PLATFORM=";
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, PLATFORM_VARIABLE, std::strlen(PLATFORM_VARIABLE)) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.emplace_back(std::string(PLATFORM_VARIABLE) + "xcb");
    return environment;
}

pid_t StartKeeper(const QString& path, int socket) {
    std::vector<std::string> environment = KeeperEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, socket, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, socket, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const QByteArray file = QFile::encodeName(path);
    char* argv[] = {const_cast<char*>(file.constData()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, file.constData(), &actions, &attributes, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

bool SendAll(int socket, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return shutdown(socket, SHUT_WR) == 0;
}

// Reads the keeper's answer until the ready line, its end or the deadline.
bool AwaitReady(int socket) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(KEEPER_READY_TIMEOUT_MS);
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{socket, POLLIN, 0};
        if (poll(&ready, 1, int(left.count())) <= 0) continue;
        char buffer[64];
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        answer.append(buffer, size_t(n));
    }
    return answer == CLIPKEEPER_READY;
}

}  // namespace

// Asked of the X server itself: Qt still counts the clipboard as its own
// when another program gave it up for nobody after taking it.
bool OwnsClipboardOnDisplay() {
    xcb_connection_t* connection = DisplayConnection();
    if (!connection) return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_window_t owner = SelectionOwner(connection, "CLIPBOARD");
    return owner != XCB_NONE &&
           (owner & ~setup->resource_id_mask) == (setup->resource_id_base & ~setup->resource_id_mask);
}

void KeepClipboardAfterExit() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime =
        clipboard->ownsClipboard() && OwnsClipboardOnDisplay() ? clipboard->mimeData() : nullptr;
    if (!mime || ClipboardManagerRuns()) return;
    const QByteArray records = PackClipboard(*mime);
    if (records.isEmpty()) return;

    QString keeper;
    for (const QString& place : KeeperPlaces()) {
        if (QFileInfo(place).isExecutable()) {
            keeper = place;
            break;
        }
    }
    if (keeper.isEmpty()) {
        Complain("no " + std::string(CLIPKEEPER_NAME) + " in " + KeeperPlaces().join(", ").toStdString());
        return;
    }
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        Complain(std::string("no socket for the keeper: ") + std::strerror(errno));
        return;
    }
    const pid_t pid = StartKeeper(keeper, sockets[1]);
    close(sockets[1]);
    if (pid < 0) {
        Complain("cannot start " + keeper.toStdString());
    } else if (!SendAll(sockets[0], records) || !AwaitReady(sockets[0])) {
        Complain(keeper.toStdString() + " did not take the clipboard over");
    }
    close(sockets[0]);
}
