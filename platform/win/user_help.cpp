// The help engine's stand-in: WinHelp records the call and opens the HTML
// page of the help file ("KARVO.HLP" -> "karvo.html") from the help
// directory, beside the executable, the installed data directory or the
// source tree's docs/help, in a viewer started without a shell.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

std::vector<WIN_HELP_RECORD>& Log() {
    static auto* log = new std::vector<WIN_HELP_RECORD>;
    return *log;
}

std::string& HelpDirectory() {
    static auto* directory = new std::string;
    return *directory;
}

std::string& ViewerCommand() {
    static auto* command = new std::string;
    return *command;
}

// Only the file name counts: a help file name never reaches outside the
// help directories.
QString PageName(LPCSTR helpFile) {
    const QString stem = QFileInfo(QString::fromUtf8(helpFile)).completeBaseName();
    return stem.isEmpty() ? QString() : stem.toLower() + ".html";
}

QStringList SearchDirectories() {
    if (!HelpDirectory().empty()) return {QString::fromStdString(HelpDirectory())};
    QStringList directories;
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        directories << exeDir << exeDir + "/../share/karvo-scan";
    }
    // The source tree's pages, for runs from the build directory.
    const QString source = QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir().absolutePath();
    directories << source + "/../../docs/help";
    return directories;
}

bool OpenPage(const QString& path) {
    if (ViewerCommand().empty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    QStringList arguments = QProcess::splitCommand(QString::fromStdString(ViewerCommand()));
    if (arguments.isEmpty()) return false;
    const QString program = arguments.takeFirst();
    arguments << path;
    return QProcess::startDetached(program, arguments);
}

}  // namespace

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data) {
    Log().push_back({hwnd, helpFile ? helpFile : "", command, data});
    if (command != HELP_CONTENTS || !helpFile) return FALSE;
    const QString page = PageName(helpFile);
    if (page.isEmpty()) return FALSE;
    for (const QString& directory : SearchDirectories()) {
        const QFileInfo candidate(QDir(directory), page);
        if (candidate.isFile()) return OpenPage(candidate.absoluteFilePath()) ? TRUE : FALSE;
    }
    return FALSE;
}

const std::vector<WIN_HELP_RECORD>& WinHelpLog() { return Log(); }
void ClearWinHelpLog() { Log().clear(); }

void SetHelpDirectory(const std::string& directory) { HelpDirectory() = directory; }
void SetHelpViewerCommand(const std::string& command) { ViewerCommand() = command; }
