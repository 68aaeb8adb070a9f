// The dialogs' text as the user reads it, with the dialog font the program
// sets ("helv", 12 pixel cell) and the classic look: every label, button
// and list row fits its template rectangle, the text is drawn without grey
// smoothing, and each focus radio's digit stands beside its own circle.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "app/ids.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "res/resources.h"

namespace {

// Builds the program's dialogs from their resource templates and measures the Qt widgets behind
// them. The fixture creates the dialog a test names, gives each child window the font and fills
// two labels before the test body runs; the widgets are then found by searching Qt's list of all
// widgets. The radio test stands apart and builds its own dialog. In both, Ctl3d is registered
// before the dialog is created and unregistered after it is destroyed.
BOOL QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Ampersands mark the shortcut letter and are not drawn, so they must not count towards a width:
// "&Hilfe" is measured as "Hilfe".
QString Shown(const QString& text) {
    QString shown = text;
    return shown.remove('&');
}

// The parameter is the template's name; it also selects the caption to search by and the least
// number of texts a test must have seen.
class DialogTextTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Ctl3dRegister(nullptr));
        ASSERT_TRUE(Ctl3dAutoSubclass(nullptr));
        font = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");
        hDlg = CreateDialog(RegisterModule(&KarvoResources), GetParam(), nullptr, QuietProc);
        ASSERT_NE(hDlg, nullptr);
        // WM_SETFONT goes to each child by itself; the widths measured later depend on this font.
        for (HWND child = GetWindow(hDlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        }
        // The longest texts the program writes into the measurement labels.
        SetDlgItemText(hDlg, IDC_RMS_LABEL, "TRUE RMS: 100.39 Volt");
        SetDlgItemText(hDlg, IDC_MEAN_LABEL, "Ar. Mittelwert: -99.61 Volt");
        PumpMessages(0);
    }
    void TearDown() override {
        // The windows go before the font, because WM_SETFONT leaves the font in the caller's
        // ownership and the controls use it while they live.
        DestroyWindow(hDlg);
        DeleteObject(font);
        Ctl3dUnregister(nullptr);
        PumpMessages(0);
    }
    // The dialog's controls as widgets, in template order.
    std::vector<QWidget*> Controls() const {
        // The tests treat this list as a set; none depends on its order. If nothing matches it is
        // empty, which the minimum counts at the end of each test turn into a failure.
        std::vector<QWidget*> widgets;
        for (QWidget* widget : QApplication::allWidgets()) {
            // A control lies exactly two levels below its window: its parent is a container whose
            // own parent is the window. Inner parts of a composite control lie deeper and are left
            // out.
            if (widget->window()->windowTitle() == QString::fromUtf8(Caption()) &&
                widget->parentWidget() && widget->parentWidget()->parentWidget() == widget->window() &&
                !widget->inherits("QMenuBar")) {
                widgets.push_back(widget);
            }
        }
        return widgets;
    }
    // The bytes C3 BC are the UTF-8 form of "ü". The literal is split after them because "b" is a
    // hex digit and would otherwise be read as part of the escape.
    const char* Caption() const { return std::string(GetParam()) == "KARVO" ? "KARVO-Scan" : "Info \xC3\xBC" "ber"; }

    // Both start as null because TearDown runs even when a failed assertion has ended SetUp early.
    HFONT font = nullptr;
    HWND hDlg = nullptr;
};

TEST_P(DialogTextTest, EveryTextFitsItsTemplateRectangle) {
    int checked = 0;
    for (QWidget* widget : Controls()) {
        const QFontMetrics metrics(widget->font());
        QStyle* style = widget->style();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty()) continue;
            const QString text = label->textFormat() == Qt::RichText ? Shown(label->text()) : label->text();
            // A wrapping label needs the height of all its lines at the present width; any other
            // needs one line of the font.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : metrics.height();
            EXPECT_LE(needed, label->height()) << text.toStdString();
            // Text wider than its label passes only if it can break: wrapping is on and there is a
            // space to break at. The height check above has then already counted the extra lines.
            if (metrics.horizontalAdvance(text) > label->width()) {
                EXPECT_TRUE(label->wordWrap() && text.contains(' ')) << text.toStdString() << " is cut off";
            }
            ++checked;
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty()) continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.rect = button->rect();
            // This room, the width less a margin on either side, stands for push buttons. Check
            // boxes and radios replace it with the part the style leaves beside the indicator.
            int room = button->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
            if (qobject_cast<QCheckBox*>(button)) {
                room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width();
            } else if (qobject_cast<QRadioButton*>(button)) {
                room = style->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width();
            }
            EXPECT_LE(metrics.horizontalAdvance(Shown(button->text())), room) << button->text().toStdString();
            EXPECT_LE(metrics.height(), button->height()) << button->text().toStdString();
            ++checked;
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.rect = combo->rect();
            // Only the edit field counts, as the frame and the arrow take up the rest of the combo
            // box.
            const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            for (int row = 0; row < combo->count(); ++row) {
                EXPECT_LE(metrics.horizontalAdvance(combo->itemText(row).trimmed()), field.width())
                    << combo->itemText(row).toStdString();
            }
            ++checked;
        }
    }
    // Without a minimum the test would pass when the search found no controls at all.
    EXPECT_GE(checked, std::string(GetParam()) == "KARVO" ? 14 : 6);
}

// Every pixel of a label's text is the face grey or black: no grey between.
TEST_P(DialogTextTest, TextIsDrawnWithoutGreySmoothing) {
    int labels = 0;
    for (QWidget* widget : Controls()) {
        auto* label = qobject_cast<QLabel*>(widget);
        // A frame would bring colours of its own into the picture, so framed labels are passed
        // over.
        if (!label || label->text().isEmpty() || label->frameShape() != QFrame::NoFrame) continue;
        const QImage picture = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            // The mask drops the alpha byte, so 0xFFC0C0C0 is stored as 0xC0C0C0.
            for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y) & 0xFFFFFF);
        }
        // The sets must be equal, so a label that shows only the face grey, with no text drawn,
        // fails as well.
        EXPECT_EQ(colours, (std::set<QRgb>{0x000000, 0xC0C0C0})) << label->text().toStdString();
        ++labels;
    }
    EXPECT_GE(labels, 4);
}

// Glyphs sit at the screen's own resolution: on a scaled screen every
// letter of a word stands within one screen pixel of where the face's
// design puts it. Advances rounded to whole unscaled pixels drift further
// and open gaps ("Mittelw ert", "Hil fe", "Entw ickler").
TEST_P(DialogTextTest, LettersSitAtTheScreensResolution) {
    const qreal scale = qApp->devicePixelRatio();
    if (scale <= 1.0) GTEST_SKIP() << "at 1x the glyphs are fitted to the pixels: the test runs at 2x";
    int words = 0;
    for (QWidget* widget : Controls()) {
        QString text;
        // Widgets that are neither label nor button leave the text empty and add no words.
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->textFormat() == Qt::RichText ? Shown(label->text()) : label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = Shown(button->text());
        QFont design = widget->font();
        // Without hinting the advances follow the face's design, which makes this font the measure
        // for the shown one.
        design.setHintingPreference(QFont::PreferNoHinting);
        const QFontMetricsF shown(widget->font()), designed(design);
        for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
            // The width of the first letters is where the next one starts, so each prefix is
            // compared and rounding errors add up along the word. They start afresh with the next
            // word.
            for (qsizetype letters = 1; letters <= word.size(); ++letters) {
                const QString start = word.left(letters);
                // Widths are in unscaled pixels, so one screen pixel at 2x is 1.0 / 2 = 0.5.
                EXPECT_LE(std::abs(shown.horizontalAdvance(start) - designed.horizontalAdvance(start)), 1.0 / scale)
                    << start.toStdString() << " of " << word.toStdString();
            }
            ++words;
        }
    }
    EXPECT_GE(words, std::string(GetParam()) == "KARVO" ? 10 : 20);
}

// A further template would need its own caption and minimum counts, since the tests treat any name
// but "KARVO" as "OVER".
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogTextTest, testing::Values("KARVO", "OVER"));

// The radios' text box starts right after the circle: the digit, at its
// left, is nearer its own circle than the next radio's.
TEST(FocusRadios, EachDigitStandsBesideItsOwnCircle) {
    ASSERT_TRUE(Ctl3dRegister(nullptr));
    ASSERT_TRUE(Ctl3dAutoSubclass(nullptr));
    HFONT font = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");
    HWND hDlg = CreateDialog(RegisterModule(&KarvoResources), "KARVO", nullptr, QuietProc);
    ASSERT_NE(hDlg, nullptr);
    std::vector<QRadioButton*> radios;
    for (int id : {IDC_FOCUS1, IDC_FOCUS2, IDC_FOCUS3}) {
        SendDlgItemMessage(hDlg, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    }
    // This searches the whole application, so the count of three below holds only while no other
    // dialog with radios is alive.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) radios.push_back(radio);
    }
    // Qt gives the widgets in no set order, and the comparison with the next radio needs them from
    // left to right.
    std::sort(radios.begin(), radios.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    ASSERT_EQ(radios.size(), 3u);
    for (size_t i = 0; i < radios.size(); ++i) {
        QRadioButton* radio = radios[i];
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        option.rect = radio->rect();
        const QRect circle = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
        const QRect text = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        const int digitLeft = radio->x() + text.left();
        const int digitRight = digitLeft + QFontMetrics(radio->font()).horizontalAdvance(Shown(radio->text()));
        // QRect::right() is the last column inside the rectangle; adding 1 gives the first column
        // past the circle.
        const int ownCircleRight = radio->x() + circle.right() + 1;
        EXPECT_LE(digitLeft - ownCircleRight, 3) << "radio " << i + 1;
        EXPECT_LE(digitRight, radio->x() + radio->width()) << "radio " << i + 1;
        if (i + 1 < radios.size()) {
            // The next radio's circle is taken to sit at the same offset within its widget as this
            // one's.
            const int nextCircleLeft = radios[i + 1]->x() + circle.left();
            // Say the circle ends at 22, the digit spans 24 to 31 and the next circle starts at
            // 40: the gaps are 2 and 9, and the digit reads as belonging to its own circle. The
            // last radio has no neighbour to compare with.
            EXPECT_LT(digitLeft - ownCircleRight, nextCircleLeft - digitRight) << "radio " << i + 1;
        }
    }
    DestroyWindow(hDlg);
    DeleteObject(font);
    Ctl3dUnregister(nullptr);
}

}  // namespace
