// The help engine: WinHelp records the call (when a test asks) and shows the HTML page of the
// help file ("KARVO.HLP" -> "karvo.html") in a help window of its own, a
// text browser that needs no desktop browser. The page is looked for beside
// the program (a build tree) and in the installed data folder, nowhere else.
// One window serves every call: a second call brings it forward. It is
// modeless, closes by Escape and by its close box, and goes with the dialog
// it was opened for.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/win/testing.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

#ifndef KARVO_INSTALLED_DATA_DIR
#error "KARVO_INSTALLED_DATA_DIR names the folder the help page is installed to"
#endif

namespace {

constexpr int HELP_WIDTH_PX = 640;
constexpr int HELP_HEIGHT_PX = 600;
const char* const HELP_CAPTION = "KARVO-Scan Hilfe";

std::vector<WIN_HELP_RECORD>& Log() {
    static auto* log = new std::vector<WIN_HELP_RECORD>;
    return *log;
}

std::string& HelpDirectory() {
    static auto* directory = new std::string;
    return *directory;
}

class HelpWindow : public QWidget {
public:
    HelpWindow() : browser(new QTextBrowser(this)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QString::fromUtf8(HELP_CAPTION));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        browser->setOpenLinks(true);          // links within the help follow in the window
        browser->setOpenExternalLinks(true);  // links to the web go to the desktop's browser
        resize(HelpSize());
    }

    // 640 x 600 pixels, but never more than two thirds of the screen's
    // free area: at 2x those are 1280 x 1200 pixels of the screen.
    static QSize HelpSize() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        QSize size(HELP_WIDTH_PX, HELP_HEIGHT_PX);
        if (screen) size = size.boundedTo(screen->availableGeometry().size() * 2 / 3);
        return size;
    }

    QTextBrowser* const browser;
    HWND owner = nullptr;   // the dialog the help was opened for
    QString page;           // the file shown, empty when it was not found

protected:
    // The browser leaves Escape alone, so it reaches the window.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

QPointer<HelpWindow>& TheWindow() {
    static auto* window = new QPointer<HelpWindow>;
    return *window;
}

// Only the file name counts: a help file name never reaches outside the
// help folders.
QString PageName(LPCSTR helpFile) {
    const QString stem = QFileInfo(QString::fromUtf8(helpFile)).completeBaseName();
    return stem.isEmpty() ? QString() : stem.toLower() + ".html";
}

// Beside the program, the data folder of an installation relative to it,
// and the folder this build installs the page to.
QStringList SearchDirectories() {
    if (!HelpDirectory().empty()) return {QString::fromStdString(HelpDirectory())};
    QStringList directories;
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        directories << programDir << QDir::cleanPath(programDir + "/../share/karvo-scan");
    }
    directories << QString::fromUtf8(KARVO_INSTALLED_DATA_DIR);
    directories.removeDuplicates();
    return directories;
}

QString NotFoundHtml(const QString& page, const QStringList& directories) {
    QString html = "<h1>Hilfe nicht gefunden</h1><p>Die Hilfeseite <b>" + page.toHtmlEscaped() +
                   "</b> wurde nicht gefunden. Gesucht wurde in:</p><ul>";
    for (const QString& directory : directories) html += "<li><tt>" + directory.toHtmlEscaped() + "</tt></li>";
    return html + "</ul><p>Installieren Sie das Programm mit seiner Hilfeseite neu oder legen Sie <b>" +
           page.toHtmlEscaped() + "</b> in einen dieser Ordner.</p>";
}

HelpWindow* OpenWindow(HWND hwnd) {
    HelpWindow* window = TheWindow().data();
    if (!window) {
        window = new HelpWindow;
        TheWindow() = window;
    }
    // The help goes with the dialog it was last opened for.
    const WINDOW* record = FindWindowRecord(hwnd);
    while (record && record->kind != WK_DIALOG) {
        hwnd = record->parent;
        record = FindWindowRecord(hwnd);
    }
    window->owner = record ? hwnd : nullptr;
    return window;
}

// Shown, or brought forward from behind other windows or from an icon.
void Show(HelpWindow* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data) {
    if (RecordingCalls()) Log().push_back({hwnd, helpFile ? helpFile : "", command, data});
    if (command != HELP_CONTENTS || !helpFile) return FALSE;
    const QString page = PageName(helpFile);
    if (page.isEmpty()) return FALSE;
    if (!QCoreApplication::instance()) PlatformInit(nullptr, nullptr);
    const QStringList directories = SearchDirectories();
    QString found;
    for (const QString& directory : directories) {
        const QFileInfo candidate(QDir(directory), page);
        if (candidate.isFile()) {
            found = candidate.absoluteFilePath();
            break;
        }
    }
    HelpWindow* window = OpenWindow(hwnd);
    if (found.isEmpty()) {
        window->page.clear();
        window->browser->setHtml(NotFoundHtml(page, directories));
    } else if (found != window->page) {
        window->page = found;
        window->browser->setSource(QUrl::fromLocalFile(found));
    }
    Show(window);
    return found.isEmpty() ? FALSE : TRUE;
}

void CloseHelpOf(HWND hDlg) {
    HelpWindow* window = TheWindow().data();
    if (window && hDlg && window->owner == hDlg) window->close();
}

void CloseHelp() {
    delete TheWindow().data();
}

bool GetHelpWindow(HELP_WINDOW_STATE* state) {
    const HelpWindow* window = TheWindow().data();
    if (!window || !state) return false;
    state->shown = window->isVisible();
    state->caption = window->windowTitle().toStdString();
    state->page = window->page.toStdString();
    state->text = window->browser->toPlainText().toStdString();
    return true;
}

const std::vector<WIN_HELP_RECORD>& WinHelpLog() { return Log(); }
void ClearWinHelpLog() { Log().clear(); }

void SetHelpDirectory(const std::string& directory) { HelpDirectory() = directory; }
