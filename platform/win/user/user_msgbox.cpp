// Message boxes on QMessageBox, modal to their owner, with the record of
// every call that a test asks for and the auto-close that lets tests get
// past them; and the box of a start that failed. The box runs
// its own modal loop, so timers and the owner's messages go on behind it.
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "platform/win/program.h"
#include "platform/win/testing.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

constexpr UINT MB_ICONMASK = 0x00F0;

std::vector<MESSAGE_BOX_RECORD>& Log() {
    static auto* log = new std::vector<MESSAGE_BOX_RECORD>;
    return *log;
}

bool AutoCloseOn = false;
int AutoCloseMs = 0;
int BoxesUp = 0;  // message boxes whose modal loop runs now

// The program's boxes all carry the stop sign; any other icon is shown as
// none.
QMessageBox::Icon IconOf(UINT type) {
    return (type & MB_ICONMASK) == MB_ICONHAND ? QMessageBox::Critical : QMessageBox::NoIcon;
}

// The box of MessageBox; a selectable text can be marked and copied.
int RunMessageBox(HWND hWndOwner, LPCSTR text, LPCSTR caption, UINT type, bool selectable) {
    if (RecordingCalls()) Log().push_back({hWndOwner, text ? text : "", caption ? caption : "", type, BoxesUp});
    if (!QCoreApplication::instance()) PlatformInit(nullptr, nullptr);
    const WINDOW* owner = FindWindowRecord(hWndOwner);
    while (owner && owner->kind != WK_DIALOG) owner = FindWindowRecord(owner->parent);
    QWidget* parent = owner ? owner->widget.data() : nullptr;

    // A missing caption reads "Error", as on the system the program was written for.
    QPointer<QMessageBox> box = new QMessageBox(IconOf(type), caption ? ToQString(caption) : "Error",
                                                ToQString(text), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);  // the line feed is a line break, nothing is markup
    if (selectable) {
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // Modal to its owner as a dialog of it: QMessageBox's own call would make
    // a window-modal box a sheet, which Wayland shows with no title bar.
    static_cast<QWidget*>(box.data())->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (AutoCloseOn) {
        QMessageBox* shown = box.data();
        QTimer::singleShot(AutoCloseMs, shown, [shown] { shown->done(QMessageBox::Ok); });
    }
    const QPointer<QWidget> ownerFrame = parent;
    ++BoxesUp;
    box->exec();
    --BoxesUp;
    delete box.data();  // null when the owner took it with it meanwhile
    // The owner gets the keyboard back once the box is gone.
    if (ownerFrame && ownerFrame->isVisible()) ownerFrame->activateWindow();
    return IDOK;
}

}  // namespace

int MessageBox(HWND hWndOwner, LPCSTR text, LPCSTR caption, UINT type) {
    return RunMessageBox(hWndOwner, text, caption, type, false);
}

void ShowStartupFailure(const std::string& text, const char* caption) {
    // The reader may want to paste the file names and commands it holds.
    RunMessageBox(nullptr, text.c_str(), caption, MB_ICONHAND | MB_OK, true);
}

const std::vector<MESSAGE_BOX_RECORD>& MessageBoxLog() { return Log(); }
void ClearMessageBoxLog() { Log().clear(); }

void SetMessageBoxAutoClose(bool on, int ms) {
    AutoCloseOn = on;
    AutoCloseMs = ms > 0 ? ms : 0;
}
