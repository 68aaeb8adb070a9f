// karvo-clipkeeper: holds KARVO-Scan's last copy on the X clipboard after
// the program has ended, where no clipboard manager took it over. It reads
// the copy's records on its standard input, takes the clipboard with the
// same formats, says "ready" on its standard output and then serves every
// program that pastes, until another program copies or the display goes.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>
#include <cstring>

#include "keeper/clipkeeper.h"

namespace {

constexpr int RECORDS_TIMEOUT_MS = 5000;               // the program sends at once or not at all
constexpr qsizetype RECORDS_MAX_BYTES = 64 << 20;      // far beyond any copy of the program

bool ReadRecords(QByteArray* records) {
    char buffer[65536];
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, RECORDS_TIMEOUT_MS) <= 0) return false;
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        records->append(buffer, n);
        if (records->size() > RECORDS_MAX_BYTES) return false;
    }
}

// From here on nothing is read or written: the program that started the
// keeper has ended, and a terminal it ran in is not the keeper's.
void LeaveStandardStreams() {
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(devNull, fd);
    close(devNull);
}

}  // namespace

int main(int argc, char** argv) {
    QByteArray records;
    if (!ReadRecords(&records) || records.isEmpty()) {
        std::fprintf(stderr, "%s: no clipboard copy arrived on the standard input\n", CLIPKEEPER_NAME);
        return 1;
    }
    QGuiApplication app(argc, argv);
    auto* mime = new QMimeData;
    if (!UnpackClipboard(records, mime)) {
        delete mime;
        std::fprintf(stderr, "%s: the clipboard copy on the standard input is malformed\n", CLIPKEEPER_NAME);
        return 1;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(mime);  // the clipboard owns it now
    if (!OwnsClipboardOnDisplay()) {
        std::fprintf(stderr, "%s: the display did not give the clipboard to the keeper\n", CLIPKEEPER_NAME);
        return 1;
    }
    // Another program takes the clipboard, or empties it: the keeper's work
    // is done. Qt tells of every change by another program.
    QObject::connect(clipboard, &QClipboard::changed, &app, [](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !OwnsClipboardOnDisplay()) QCoreApplication::quit();
    });
    if (write(STDOUT_FILENO, CLIPKEEPER_READY, std::strlen(CLIPKEEPER_READY)) < 0) return 1;
    LeaveStandardStreams();
    return app.exec();
}
