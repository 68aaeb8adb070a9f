// The application object and the hooks of platform/win/testing.h on the
// window side: start-up with numbers fixed to the C locale, the event pump,
// the classic 3-D look, user actions and what controls now show.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLocale>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <clocale>
#include <vector>

#include "keeper/clipkeeper.h"
#include "platform/win/kernel/kernel_ctl3d.h"
#include "platform/win/testing.h"
#include "platform/win/user/user_screen.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

// The name the desktop knows the program by: its desktop entry, the X
// class and instance of its windows (WM_CLASS) and its Wayland app id.
char DesktopName[] = "karvo-scan";
char InstanceOption[] = "-name";
char DefaultProgram[] = "karvo";

// The arguments the application object gets, with the X instance name
// added; QApplication keeps references to the count and the array.
int AppArgc = 0;
std::vector<char*>& AppArgv() {
    static auto* argv = new std::vector<char*>;
    return *argv;
}

// The grey of the classic 3-D dialogs.
QPalette ClassicPalette() {
    QPalette palette;
    const QColor face(0xC0, 0xC0, 0xC0);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, QColor(0xDF, 0xDF, 0xDF));
    palette.setColor(QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
    palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

bool CallRecording = false;  // set by SetCallRecording

// Check boxes and radio buttons of the classic look keep their text close
// to their own box or circle: the focus radios stand 16 dialog units
// apart, and a digit must read as the label of its own circle, not the next.
constexpr int CLASSIC_LABEL_SPACING_PX = 2;

class ClassicStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_RadioButtonLabelSpacing || metric == PM_CheckBoxLabelSpacing) {
            return CLASSIC_LABEL_SPACING_PX;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// CTL3D's look (kernel_ctl3d.cpp asks for it): the classic style and palette
// on every dialog from now on.
bool ClassicLook(bool apply) {
    if (!apply) return QCoreApplication::instance() != nullptr;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    if (QStyle* style = QStyleFactory::create("Windows")) {
        QApplication::setStyle(new ClassicStyle(style));
        QApplication::setPalette(ClassicPalette());
    }
    return true;
}

}  // namespace

void PlatformInit(int* argc, char** argv) {
    SetClassicLook(ClassicLook);
    if (!QCoreApplication::instance()) {
        const bool program = argc && argv && *argc > 0;
        std::vector<char*>& args = AppArgv();
        args.assign(program ? argv : nullptr, program ? argv + *argc : nullptr);
        if (args.empty()) args.push_back(DefaultProgram);
        args.insert(args.begin() + 1, {InstanceOption, DesktopName});
        AppArgc = int(args.size());
        args.push_back(nullptr);
        new QApplication(AppArgc, args.data());  // lives until PlatformExit
        ReleaseDisplayProbe();
        QCoreApplication::setApplicationName(QString::fromLatin1(DesktopName));  // the X class
        QApplication::setQuitOnLastWindowClosed(false);  // only EndDialog ends a dialog
        SetProgramIcon();
    }
    // Qt takes the locale from the environment at start; numbers the program
    // formats must read the same under every locale.
    setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

void PlatformOnIdle(void (*callback)()) {
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [callback] { callback(); });
}

void PlatformExit() {
    if (!QCoreApplication::instance()) return;
    CloseHelp();
    FlushDisposedWidgets();
    FlushClipboard();
    KeepClipboardAfterExit();
    // A clipboard manager takes the copy over as the application goes.
    delete QCoreApplication::instance();
}

void SetCallRecording(bool on) { CallRecording = on; }
bool RecordingCalls() { return CallRecording; }

void PumpMessages(int ms) {
    if (!QCoreApplication::instance()) return;
    QEventLoop loop;
    QTimer::singleShot(ms > 0 ? ms : 0, &loop, &QEventLoop::quit);
    loop.exec();
    FlushDisposedWidgets();
}

void ClickControl(HWND hwndControl) {
    ClickButton(hwndControl);
    FlushDisposedWidgets();
}

void ChooseListItem(HWND hwndCombo, int index) {
    ChooseListRow(hwndCombo, index);
    FlushDisposedWidgets();
}

HFONT GetWindowFont(HWND hwnd) {
    const WINDOW* window = FindWindowRecord(hwnd);
    return window ? window->font : nullptr;
}

int GetButtonCheck(HWND hwnd) {
    const WINDOW* window = FindWindowRecord(hwnd);
    const auto* button = window ? qobject_cast<QAbstractButton*>(window->widget.data()) : nullptr;
    return button && button->isCheckable() && button->isChecked() ? 1 : 0;
}

std::vector<std::string> GetListItems(HWND hwndCombo) {
    std::vector<std::string> items;
    const WINDOW* list = FindWindowRecord(hwndCombo, WK_COMBOBOX);
    const auto* combo = list ? qobject_cast<QComboBox*>(list->widget.data()) : nullptr;
    for (int row = 0; combo && row < combo->count(); ++row) {
        items.push_back(combo->itemText(row).toStdString());
    }
    return items;
}

bool GetWindowPicture(HWND hwnd, CLIPBOARD_IMAGE* picture) {
    if (const QImage* backing = OwnerDrawnPicture(hwnd)) return CopyImagePixels(*backing, picture);
    const WINDOW* window = FindWindowRecord(hwnd);
    QWidget* widget = window ? (window->kind == WK_DIALOG ? window->client.data() : window->widget.data())
                             : nullptr;
    return widget && CopyImagePixels(widget->grab().toImage(), picture);
}
