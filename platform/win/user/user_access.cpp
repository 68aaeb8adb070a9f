// What a screen reader is told of a dialog's controls, as the system tells
// it: a list or edit control is named by the static before it in the
// template, a radio-styled button is a radio button, a control that lies
// wholly outside its dialog's client area is off the screen, and a control
// with neither text nor label can be named by its template. A dialog's
// frame is a window, or a dialog of its owner, named by its caption.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QPlainTextEdit>
#include <algorithm>

#include "platform/win/user/user_window.h"

namespace {

bool NamedByLabel(const WINDOW* window) {
    return window && (window->kind == WK_COMBOBOX || window->kind == WK_EDIT);
}

bool IsStatic(const WINDOW* window) { return window && window->kind == WK_STATIC; }

// A text as it is read out: '&' marks the next letter as the mnemonic, "&&"
// stands for one '&'.
QString WithoutMnemonics(const QString& text) {
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;  // to the letter, or to the second '&'
        plain += text[i];
    }
    return plain;
}

// A control wholly outside its dialog's client area is never seen.
bool OffTheClientArea(const QWidget* widget) {
    const QWidget* client = widget->isWindow() ? nullptr : widget->parentWidget();
    return client && !widget->geometry().intersects(client->rect());
}

class ControlAccessible : public QAccessibleWidget {
public:
    ControlAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) return QAccessibleWidget::text(t);
        const HWND hwnd = WindowOfWidget(widget());
        const WINDOW* window = FindWindowRecord(hwnd);
        if (NamedByLabel(window)) window = FindWindowRecord(LabelOfControl(hwnd));
        return window ? WithoutMnemonics(QString::fromStdString(window->text)) : QString();
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (OffTheClientArea(widget())) state.offscreen = true;
        return state;
    }

    // Screen readers on the desktop also follow a control to its label.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        const WINDOW* label = FindWindowRecord(LabelOfControl(WindowOfWidget(widget())));
        if ((match & QAccessible::Label) && label && label->widget) {
            found.append({QAccessible::queryAccessibleInterface(label->widget.data()), QAccessible::Label});
        }
        return found;
    }
};

class RadioAccessible : public ControlAccessible {
public:
    explicit RadioAccessible(QWidget* widget) : ControlAccessible(widget, QAccessible::RadioButton) {}

    QAccessible::State state() const override {
        QAccessible::State state = ControlAccessible::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        state.pressed = Button()->isDown();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{toggleAction()} + ControlAccessible::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) {
            Button()->click();
        } else {
            ControlAccessible::doAction(action);
        }
    }

private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A drop-down list: its value is the row shown, its one child the list
// that opens.
class ListAccessible : public ControlAccessible {
public:
    explicit ListAccessible(QWidget* widget) : ControlAccessible(widget, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? Combo()->currentText() : ControlAccessible::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == Combo()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + ControlAccessible::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            ControlAccessible::doAction(action);
        } else if (Combo()->view()->isVisible()) {
            Combo()->hidePopup();
        } else {
            Combo()->showPopup();
        }
    }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

class EditAccessible : public ControlAccessible {
public:
    explicit EditAccessible(QWidget* widget) : ControlAccessible(widget, QAccessible::EditableText) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? Edit()->toPlainText() : ControlAccessible::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = ControlAccessible::state();
        state.editable = !Edit()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

private:
    QPlainTextEdit* Edit() const { return static_cast<QPlainTextEdit*>(widget()); }
};

// Asked first for every object; controls of other kinds, and widgets that
// are no control, keep Qt's own interfaces.
QAccessibleInterface* ControlInterface(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const WINDOW* window = widget ? FindWindowRecord(WindowOfWidget(widget)) : nullptr;
    if (!window || window->widget != widget) return nullptr;
    switch (window->kind) {
    case WK_RADIOBUTTON:
        return qobject_cast<QAbstractButton*>(widget) ? new RadioAccessible(widget) : nullptr;
    case WK_COMBOBOX: return qobject_cast<QComboBox*>(widget) ? new ListAccessible(widget) : nullptr;
    case WK_EDIT: return qobject_cast<QPlainTextEdit*>(widget) ? new EditAccessible(widget) : nullptr;
    case WK_DIALOG:  // a frame with its caption as its name, a dialog when it has an owner
        return new ControlAccessible(widget, window->parent ? QAccessible::Dialog : QAccessible::Window);
    case WK_STATIC: return new ControlAccessible(widget, QAccessible::StaticText);
    case WK_OWNERDRAW: return new ControlAccessible(widget, QAccessible::Graphic);
    default: return nullptr;
    }
}

}  // namespace

// The statics just before a run of lists and edits name them in turn, the
// last statics the last controls, so that two labels over two lists name
// one list each and of three labels before one list the nearest names it.
HWND LabelOfControl(HWND hwnd) {
    const WINDOW* control = FindWindowRecord(hwnd);
    const WINDOW* dialog = control ? FindWindowRecord(control->parent, WK_DIALOG) : nullptr;
    if (!NamedByLabel(control) || !dialog) return nullptr;
    const std::vector<HWND>& order = dialog->children;
    const auto at = std::find(order.begin(), order.end(), hwnd);
    if (at == order.end()) return nullptr;
    const auto named = [&](size_t i) { return NamedByLabel(FindWindowRecord(order[i])); };
    const size_t here = size_t(at - order.begin());
    size_t runStart = here, runEnd = here + 1;
    while (runStart > 0 && named(runStart - 1)) --runStart;
    while (runEnd < order.size() && named(runEnd)) ++runEnd;
    size_t labelsStart = runStart;
    while (labelsStart > 0 && IsStatic(FindWindowRecord(order[labelsStart - 1]))) --labelsStart;
    const size_t labels = runStart - labelsStart;
    const size_t paired = std::min(labels, runEnd - runStart);
    if (here - runStart >= paired) return nullptr;
    return order[runStart - paired + (here - runStart)];
}

void InstallControlInterfaces() {
    static bool installed = false;
    if (installed) return;
    QAccessible::installFactory(ControlInterface);
    installed = true;
}

void NameControlsOfTemplate(HWND hDlg, const DIALOG_TEMPLATE& dialog) {
    const WINDOW* window = FindWindowRecord(hDlg, WK_DIALOG);
    if (!window) return;
    for (int i = 0; i < dialog.controlNameCount; ++i) {
        for (HWND child : window->children) {
            const WINDOW* control = FindWindowRecord(child);
            if (control->id == dialog.controlNames[i].id && control->widget) {
                control->widget->setAccessibleName(ToQString(dialog.controlNames[i].name));
            }
        }
    }
}
