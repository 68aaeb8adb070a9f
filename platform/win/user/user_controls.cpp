// The standard controls of a dialog template on Qt widgets: buttons, check
// boxes, radio buttons with their groups, statics, edits and drop-down
// lists, and the control messages the program sends them. The numbers of
// control messages overlap between classes, so each is read by kind.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <algorithm>
#include <cstring>

#include "platform/win/user/user_font.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

constexpr DWORD BUTTON_KIND_MASK = 0x0F;  // low four bits of a button style
constexpr DWORD STATIC_KIND_MASK = 0x0F;
constexpr WORD NO_SELECTION = 0xFFFF;      // EM_SETSEL start: deselect

bool Programmatic = false;  // text changes made by the program, not typed by the user

WINDOW_KIND KindOf(const CONTROL_TEMPLATE& control) {
    const QString className = ToQString(control.className).toUpper();
    if (className == "BUTTON") {
        switch (control.style & BUTTON_KIND_MASK) {
        case BS_AUTOCHECKBOX: return WK_CHECKBOX;
        case BS_AUTORADIOBUTTON: return WK_RADIOBUTTON;
        case BS_GROUPBOX: return WK_GROUPBOX;
        case BS_OWNERDRAW: return WK_OWNERDRAW;
        default: return WK_PUSHBUTTON;
        }
    }
    if (className == "EDIT") return WK_EDIT;
    if (className == "COMBOBOX") return WK_COMBOBOX;
    return WK_STATIC;
}

// Statics show a single '&' as an underline and "&&" as '&', as the
// system's statics do; the underline carries no key of its own.
QString StaticDisplayHtml(const QString& text) {
    QString html;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            const QString shown = QString(text[i]).toHtmlEscaped();
            html += text[i] == '&' ? shown : "<u>" + shown + "</u>";
        } else {
            html += QString(text[i]).toHtmlEscaped();
        }
    }
    return html;
}

// Edit controls keep CR LF in their text; the widget shows plain line feeds.
QString ShownEditText(const QString& text) {
    QString shown = text;
    return shown.replace("\r\n", "\n");
}

int ShownPosition(const QString& text, int position) {
    int shown = position;
    for (int i = 0; i + 1 < position && i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') --shown;
    }
    return shown;
}

// The controls of the button's group in template order: from the WS_GROUP
// control at or before it up to, not including, the next WS_GROUP control.
std::vector<HWND> GroupOf(HWND hwndButton) {
    const WINDOW* button = FindWindowRecord(hwndButton);
    const WINDOW* dialog = button ? FindWindowRecord(button->parent, WK_DIALOG) : nullptr;
    if (!dialog) return {};
    const std::vector<HWND>& order = dialog->children;
    size_t at = 0;
    while (at < order.size() && order[at] != hwndButton) ++at;
    if (at == order.size()) return {};
    size_t first = at;
    while (first > 0 && !(FindWindowRecord(order[first])->style & WS_GROUP)) --first;
    std::vector<HWND> group;
    for (size_t i = first; i < order.size(); ++i) {
        if (i > first && (FindWindowRecord(order[i])->style & WS_GROUP)) break;
        group.push_back(order[i]);
    }
    return group;
}

// An auto radio button checked: the other auto radio buttons of its group
// are unchecked.
void UncheckGroupPeers(HWND hwndButton) {
    for (HWND hwndPeer : GroupOf(hwndButton)) {
        const WINDOW* peer = FindWindowRecord(hwndPeer);
        if (hwndPeer == hwndButton || peer->kind != WK_RADIOBUTTON) continue;
        if (auto* radio = qobject_cast<QAbstractButton*>(peer->widget.data())) {
            radio->setChecked(false);
        }
    }
}

// The radio buttons of the button's group that can take the focus, in
// template order.
std::vector<HWND> GroupRadios(HWND hwndButton) {
    std::vector<HWND> radios;
    for (HWND hwndPeer : GroupOf(hwndButton)) {
        const WINDOW* peer = FindWindowRecord(hwndPeer);
        if (peer->kind != WK_RADIOBUTTON || !peer->widget) continue;
        if (hwndPeer == hwndButton || (peer->widget->isEnabled() && !peer->widget->isHidden())) {
            radios.push_back(hwndPeer);
        }
    }
    return radios;
}

// A radio button on which the arrow keys walk its group, round at the ends,
// as in a dialog of the system: the button reached gets the focus and, when
// it is an auto button, is clicked.
class GroupRadioButton : public QRadioButton {
public:
    GroupRadioButton(HWND hwnd, QWidget* parent) : QRadioButton(parent), hwnd_(hwnd) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool back = key == Qt::Key_Up || key == Qt::Key_Left;
        if (!back && key != Qt::Key_Down && key != Qt::Key_Right) {
            QRadioButton::keyPressEvent(event);
            return;
        }
        event->accept();
        const std::vector<HWND> radios = GroupRadios(hwnd_);
        const auto at = std::find(radios.begin(), radios.end(), hwnd_);
        if (at == radios.end() || radios.size() < 2) return;
        const size_t count = radios.size();
        const size_t here = static_cast<size_t>(at - radios.begin());
        const WINDOW* next = FindWindowRecord(radios[back ? (here + count - 1) % count : (here + 1) % count]);
        auto* widget = next ? qobject_cast<QAbstractButton*>(next->widget.data()) : nullptr;
        if (!widget) return;
        widget->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        widget->click();  // last: the click may end the dialog
    }

private:
    HWND hwnd_;
};

// A click as the system's auto buttons take it: the check changes first (a
// radio button checks itself and clears its group), then the dialog hears
// BN_CLICKED.
void OnButtonClicked(HWND hwnd) {
    DISPATCH_SCOPE scope;
    const WINDOW* button = FindWindowRecord(hwnd);
    if (!button) return;
    auto* widget = qobject_cast<QAbstractButton*>(button->widget.data());
    if (widget && button->kind == WK_RADIOBUTTON) {
        widget->setChecked(true);
        UncheckGroupPeers(hwnd);
    }
    SendCommand(button->parent, button->id, BN_CLICKED, hwnd);
}

QWidget* MakeButton(HWND hwnd, WINDOW* record, QWidget* client) {
    QAbstractButton* button = nullptr;
    if (record->kind == WK_CHECKBOX) {
        button = new QCheckBox(client);
    } else if (record->kind == WK_RADIOBUTTON) {
        button = new GroupRadioButton(hwnd, client);
        button->setAutoExclusive(false);  // groups are the template's, not the parent's
    } else {
        auto* push = new QPushButton(client);
        push->setDefault((record->style & BUTTON_KIND_MASK) == BS_DEFPUSHBUTTON);
        push->setAutoDefault(false);
        button = push;
    }
    QObject::connect(button, &QAbstractButton::clicked, button, [hwnd] { OnButtonClicked(hwnd); });
    return button;
}

QWidget* MakeEdit(HWND hwnd, const WINDOW* record, QWidget* client) {
    auto* edit = new QPlainTextEdit(client);
    edit->setLineWrapMode((record->style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                           : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy((record->style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy((record->style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAlwaysOff);
    if (!(record->style & WS_BORDER)) edit->setFrameShape(QFrame::NoFrame);
    // In a dialog Tab and Shift+Tab leave an edit control for the next tab
    // stop; they are never typed into it.
    edit->setTabChangesFocus(true);
    // What the user types becomes the control's text, with CR LF line ends.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [hwnd, edit] {
        WINDOW* window = FindWindowRecord(hwnd, WK_EDIT);
        if (Programmatic || !window) return;
        QString typed = edit->toPlainText();
        if (window->style & ES_MULTILINE) typed.replace("\n", "\r\n");
        window->text = typed.toStdString();
        window->selectionStart = window->selectionEnd = 0;
    });
    return edit;
}

// A drop-down list whose open list is as wide as its longest item needs,
// while the closed box keeps the width the template gave it.
class DropDownList : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override {
        QAbstractItemView* list = view();
        QWidget* frame = list->parentWidget();  // the popup around the list
        int widthPx = list->sizeHintForColumn(0) + 2 * list->frameWidth();
        if (auto* border = qobject_cast<QFrame*>(frame)) widthPx += 2 * border->frameWidth();
        if (count() > maxVisibleItems()) widthPx += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        frame->setMinimumWidth(widthPx);  // the popup's geometry is held to it
        QComboBox::showPopup();
    }
};

QWidget* MakeCombo(HWND hwnd, QWidget* client, int listHeightPx) {
    auto* combo = new DropDownList(client);
    combo->setEditable(false);
    const int rowPx = combo->fontMetrics().height() + 2;
    combo->setMaxVisibleItems(std::max(1, listHeightPx / rowPx - 1));
    QObject::connect(combo, &QComboBox::activated, combo, [hwnd](int) {
        DISPATCH_SCOPE scope;
        const WINDOW* list = FindWindowRecord(hwnd, WK_COMBOBOX);
        if (list) SendCommand(list->parent, list->id, CBN_SELCHANGE, hwnd);
    });
    return combo;
}

// A static whose text changes often (the measurements) paints the same few
// texts again and again, and laying a text out costs far more than its
// pixels. So each static keeps what its last few paints left in the
// window's image, with what lay there before and everything the painting
// depends on; a paint that starts from the same pixels with the same
// settings puts the same pixels there again. Only whole, unshared paints
// into a 32-bit window image at one pixel per pixel are kept.
class StaticLabel : public QLabel {
public:
    explicit StaticLabel(QWidget* parent) : QLabel(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QImage* image = nullptr;
        QRect area;
        if (!Area(event, &image, &area)) {
            QLabel::paintEvent(event);
            return;
        }
        PAINTED key = KeyOf();
        key.before = Pixels(*image, area);
        for (size_t i = 0; i < painted_.size(); ++i) {
            if (painted_[i].SameAs(key)) {
                Put(image, area, painted_[i].after);
                std::rotate(painted_.begin(), painted_.begin() + qsizetype(i), painted_.begin() + qsizetype(i) + 1);
                return;
            }
        }
        QLabel::paintEvent(event);
        key.after = Pixels(*image, area);
        painted_.insert(painted_.begin(), std::move(key));
        if (painted_.size() > PAINTS_KEPT) painted_.pop_back();
    }

private:
    static constexpr size_t PAINTS_KEPT = 8;

    struct PAINTED {
        QString text;
        Qt::TextFormat format;
        QString font;
        qint64 palette;
        QSize size;
        int alignment;
        bool wordWrap;
        int frame;
        bool enabled;
        std::vector<uint32_t> before;  // the window's pixels under the label before the paint
        std::vector<uint32_t> after;   // and after it
        bool SameAs(const PAINTED& other) const {
            return text == other.text && format == other.format && font == other.font &&
                   palette == other.palette && size == other.size && alignment == other.alignment &&
                   wordWrap == other.wordWrap && frame == other.frame && enabled == other.enabled &&
                   before == other.before;
        }
    };

    PAINTED KeyOf() const {
        return PAINTED{text(), textFormat(), font().key(), palette().cacheKey(), size(), int(alignment()),
                       wordWrap(), frameStyle(), isEnabled(), {}, {}};
    }

    // The label's area of the window's image, when the paint covers it all.
    bool Area(const QPaintEvent* event, QImage** image, QRect* area) const {
        QPoint offset;
        QPaintDevice* device = redirected(&offset);
        if (!device || device->devType() != QInternal::Image || devicePixelRatio() != 1.0) return false;
        auto* target = static_cast<QImage*>(device);
        const QRect inWindow(-offset, size());
        if (!IsWindowPixelFormat(*target) || target->devicePixelRatio() != 1.0 ||
            !target->rect().contains(inWindow) || !(QRegion(rect()) - event->region()).isEmpty() ||
            SharesItsPixels(this)) {
            return false;
        }
        *image = target;
        *area = inWindow;
        return true;
    }

    static std::vector<uint32_t> Pixels(const QImage& image, const QRect& area) {
        std::vector<uint32_t> pixels(size_t(area.width()) * size_t(area.height()));
        for (int y = 0; y < area.height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(area.y() + y)) + area.x();
            std::copy(row, row + area.width(), pixels.begin() + qsizetype(y) * area.width());
        }
        return pixels;
    }

    static void Put(QImage* image, const QRect& area, const std::vector<uint32_t>& pixels) {
        // constScanLine: the window's image is written in place, never detached.
        for (int y = 0; y < area.height(); ++y) {
            auto* row = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(
                            std::as_const(*image).constScanLine(area.y() + y))) + area.x();
            std::copy(pixels.begin() + qsizetype(y) * area.width(),
                      pixels.begin() + qsizetype(y + 1) * area.width(), row);
        }
    }

    std::vector<PAINTED> painted_;  // the most recent first
};

QWidget* MakeStatic(const WINDOW* record, QWidget* client) {
    auto* label = new StaticLabel(client);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    const DWORD kind = record->style & STATIC_KIND_MASK;
    const Qt::Alignment horizontal = kind == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    if (record->style & WS_BORDER) label->setFrameStyle(QFrame::Box | QFrame::Plain);
    return label;
}

LRESULT ButtonMessage(WINDOW* button, UINT message, WPARAM wParam) {
    auto* widget = qobject_cast<QAbstractButton*>(button->widget.data());
    const bool checkable = button->kind == WK_CHECKBOX || button->kind == WK_RADIOBUTTON;
    if (message == BM_GETCHECK) return widget && checkable && widget->isChecked() ? 1 : 0;
    if (message == BM_SETCHECK && widget && checkable) {
        widget->setChecked(wParam != 0);  // no notification, no group change
    }
    return 0;
}

void ShowEditSelection(WINDOW* edit) {
    auto* widget = qobject_cast<QPlainTextEdit*>(edit->widget.data());
    if (!widget) return;
    const QString text = QString::fromStdString(edit->text);
    QTextCursor cursor = widget->textCursor();
    cursor.setPosition(ShownPosition(text, edit->selectionStart));
    cursor.setPosition(ShownPosition(text, edit->selectionEnd), QTextCursor::KeepAnchor);
    widget->setTextCursor(cursor);
}

LRESULT EditMessage(WINDOW* edit, UINT message, LPARAM lParam) {
    const QString text = QString::fromStdString(edit->text);
    if (message == EM_SETSEL) {
        const WORD first = LOWORD(uintptr_t(lParam));
        const WORD last = HIWORD(uintptr_t(lParam));
        if (first == NO_SELECTION) {
            edit->selectionStart = edit->selectionEnd;
        } else {
            const int length = int(text.size());
            int start = std::min<int>(first, length);
            int end = last == SELECTION_TO_END ? length : std::min<int>(last, length);
            if (start > end) std::swap(start, end);
            edit->selectionStart = start;
            edit->selectionEnd = end;
        }
        ShowEditSelection(edit);
        return 1;
    }
    if (message == WM_COPY) {
        const QString selected =
            text.mid(edit->selectionStart, edit->selectionEnd - edit->selectionStart);
        if (!selected.isEmpty()) PutTextOnClipboard(selected);
        return 0;
    }
    return 0;
}

// CB_SETCURSEL with -1, as a 16-bit or a full-width value, clears the choice.
int ListIndexOf(WPARAM wParam) {
    const intptr_t value = intptr_t(wParam);
    return value == 0xFFFF ? -1 : int(value);
}

LRESULT ComboMessage(WINDOW* list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* combo = qobject_cast<QComboBox*>(list->widget.data());
    if (!combo) return CB_ERR;
    const QSignalBlocker quiet(combo);  // the program's own changes notify nobody
    switch (message) {
    case CB_ADDSTRING: {
        const auto* text = reinterpret_cast<LPCSTR>(lParam);
        if (!text) return CB_ERR;
        // Appended: the program's lists are not sorted. A fresh list has no
        // selection until the program makes one.
        const int selected = combo->currentIndex();
        const int row = combo->count();
        combo->addItem(ToQString(text));
        combo->setCurrentIndex(selected);
        return row;
    }
    case CB_SETCURSEL: {
        const int row = ListIndexOf(wParam);
        if (row < 0 || row >= combo->count()) {
            combo->setCurrentIndex(-1);
            return CB_ERR;
        }
        combo->setCurrentIndex(row);
        return row;
    }
    case CB_GETCURSEL: return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
    case CB_GETCOUNT: return combo->count();
    case CB_GETLBTEXT: {
        const int row = ListIndexOf(wParam);
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (row < 0 || row >= combo->count() || !buffer) return CB_ERR;
        const std::string text = combo->itemText(row).toStdString();
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return LRESULT(text.size());
    }
    default: return 0;
    }
}

LRESULT SetFontMessage(WINDOW* window, WPARAM wParam) {
    // An owner-drawn button shows only what its owner draws: a new font on
    // its widget would repaint it, and so ask the owner, with no redraw asked.
    QWidget* widget = window->kind == WK_OWNERDRAW ? nullptr : window->widget.data();
    const auto hFont = reinterpret_cast<HFONT>(wParam);
    QFont font;
    if (!hFont) {
        window->font = nullptr;
        if (widget && widget->parentWidget()) widget->setFont(widget->parentWidget()->font());
    } else if (FontOfHandle(hFont, &font)) {
        window->font = hFont;
        if (widget) widget->setFont(font);
    }
    return 0;
}

}  // namespace

QChar MnemonicOf(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return text[i + 1].toLower();
        ++i;  // "&&" is a plain '&'
    }
    return QChar();
}

HWND CreateControl(HWND hDlg, QWidget* client, const CONTROL_TEMPLATE& control) {
    auto record = std::make_unique<WINDOW>();
    record->kind = KindOf(control);
    record->id = control.id;
    record->style = control.style;
    record->parent = hDlg;
    record->text = control.text ? control.text : "";
    WINDOW* window = record.get();
    HWND hwnd = AddWindowRecord(std::move(record));
    if (!hwnd) return nullptr;

    QWidget* widget = nullptr;
    switch (window->kind) {
    case WK_PUSHBUTTON:
    case WK_CHECKBOX:
    case WK_RADIOBUTTON: widget = MakeButton(hwnd, window, client); break;
    case WK_GROUPBOX: widget = new QGroupBox(client); break;
    case WK_OWNERDRAW: widget = CreateOwnerDrawnWidget(hwnd, client); break;
    case WK_EDIT: widget = MakeEdit(hwnd, window, client); break;
    case WK_COMBOBOX: widget = MakeCombo(hwnd, client, DialogUnitsToPixelsY(control.cy)); break;
    default: widget = MakeStatic(window, client); break;
    }
    window->widget = widget;

    const int heightPx = DialogUnitsToPixelsY(control.cy);
    // A drop-down list's height is that of its open list; the closed field
    // is as high as its font needs.
    widget->setGeometry(DialogUnitsToPixelsX(control.x), DialogUnitsToPixelsY(control.y),
                        DialogUnitsToPixelsX(control.cx),
                        window->kind == WK_COMBOBOX ? std::min(heightPx, widget->sizeHint().height())
                                                    : heightPx);
    const bool button = window->kind == WK_PUSHBUTTON || window->kind == WK_CHECKBOX ||
                        window->kind == WK_RADIOBUTTON || window->kind == WK_OWNERDRAW;
    if (window->style & WS_TABSTOP) {
        widget->setFocusPolicy(Qt::StrongFocus);
    } else {
        widget->setFocusPolicy(button ? Qt::ClickFocus : Qt::NoFocus);
    }
    if (window->kind == WK_EDIT) widget->setFocusPolicy(Qt::StrongFocus);
    if (window->style & WS_DISABLED) widget->setEnabled(false);
    if (!(window->style & WS_VISIBLE)) widget->hide();
    ShowWindowText(hwnd);
    return hwnd;
}

void ShowWindowText(HWND hwnd) {
    WINDOW* window = FindWindowRecord(hwnd);
    if (!window || !window->widget) return;
    const QString text = QString::fromStdString(window->text);
    QWidget* widget = window->widget.data();
    switch (window->kind) {
    case WK_DIALOG: widget->setWindowTitle(text); break;
    case WK_PUSHBUTTON:
    case WK_CHECKBOX:
    case WK_RADIOBUTTON: {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        button->setText(text);
        // Where the menu bar has the same Alt+letter, the menu wins: the
        // button keeps its underline but gives up the key.
        const WINDOW* dialog = FindWindowRecord(window->parent, WK_DIALOG);
        const QChar letter = MnemonicOf(text);
        if (dialog && !letter.isNull() && dialog->menuMnemonics.contains(letter)) {
            button->setShortcut(QKeySequence());
        }
        break;
    }
    case WK_GROUPBOX: qobject_cast<QGroupBox*>(widget)->setTitle(text); break;
    case WK_STATIC: {
        auto* label = qobject_cast<QLabel*>(widget);
        label->setTextFormat(text.contains('&') ? Qt::RichText : Qt::PlainText);
        label->setText(text.contains('&') ? StaticDisplayHtml(text) : text);
        break;
    }
    case WK_EDIT: {
        Programmatic = true;
        qobject_cast<QPlainTextEdit*>(widget)->setPlainText(ShownEditText(text));
        Programmatic = false;
        break;
    }
    default: break;  // lists and owner-drawn buttons show no text of their own
    }
}

LRESULT SendControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WINDOW* window = FindWindowRecord(hwnd);
    if (!window) return 0;
    if (message == WM_SETFONT) return SetFontMessage(window, wParam);
    switch (window->kind) {
    case WK_PUSHBUTTON:
    case WK_CHECKBOX:
    case WK_RADIOBUTTON:
    case WK_OWNERDRAW: return ButtonMessage(window, message, wParam);
    case WK_EDIT: return EditMessage(window, message, lParam);
    case WK_COMBOBOX: return ComboMessage(window, message, wParam, lParam);
    default: return 0;
    }
}

void ChooseListRow(HWND hwndCombo, int index) {
    const WINDOW* list = FindWindowRecord(hwndCombo, WK_COMBOBOX);
    auto* combo = list ? qobject_cast<QComboBox*>(list->widget.data()) : nullptr;
    if (!combo || !combo->isEnabled() || index < 0 || index >= combo->count()) return;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void ClickButton(HWND hwndButton) {
    const WINDOW* button = FindWindowRecord(hwndButton);
    if (!button || !button->widget || !button->widget->isEnabled()) return;
    if (button->kind == WK_OWNERDRAW) {
        ClickOwnerDrawn(hwndButton);
    } else if (auto* widget = qobject_cast<QAbstractButton*>(button->widget.data())) {
        widget->click();
    }
}
