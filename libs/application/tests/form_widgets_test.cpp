// The two small widgets of the forms, drawn offscreen: the label that shortens its text with an
// ellipsis to its width (compared with a plain label given the text it should show), and the
// chat input's placeholder, which is document text shown only while the input is empty and
// has no focus, and which a dropped, typed or pasted text replaces.
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/MultiLineInput.h"
#include "support/QtApplicationEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

class FormWidgetsEnvironment : public test_support::QtApplicationEnvironment {
public:
    FormWidgetsEnvironment() : QtApplicationEnvironment("form widgets test") {}
    void SetUp() override
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QtApplicationEnvironment::SetUp();
    }
};

const auto* const formWidgetsEnvironment = testing::AddGlobalTestEnvironment(new FormWidgetsEnvironment);

const QString cFormLongName = "Anna Beispiel-Musterfrau, Melko Fernwartung GmbH & Co. KG";
const QSize cFormNarrow(120, 20);
const QSize cFormWide(600, 20);

// What a plain label of the same size shows for the text.
QImage formPlainLabel(const QString& text, QSize size)
{
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.resize(size);
    label.setText(text);
    return label.grab().toImage();
}

struct FormPaints {
    QImage image;
    int elided = 0; // repaintAndElided signals during the paint
};

FormPaints formPaint(ElidedLabel& label)
{
    FormPaints paints;
    const QMetaObject::Connection counting =
        QObject::connect(&label, &ElidedLabel::repaintAndElided, [&paints] { ++paints.elided; });
    paints.image = label.grab().toImage();
    QObject::disconnect(counting);
    return paints;
}

QString formElided(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width, Qt::TextShowMnemonic);
}

// The words a tool tip shows: Qt renders a tip as rich text whenever it looks like markup.
QString formShownToolTip(const QWidget& widget)
{
    const QString tip = widget.toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

TEST(ElidedLabel, ANarrowLabelPaintsTheTextCutWithAnEllipsisAndKeepsTheWholeTextAsToolTip)
{
    ElidedLabel label;
    label.setTextFormat(Qt::PlainText);
    label.resize(cFormNarrow);
    label.setText(cFormLongName);
    EXPECT_EQ(formShownToolTip(label), cFormLongName);
    EXPECT_EQ(label.text(), cFormLongName);

    const QString shown = formElided(cFormLongName, label.font(), cFormNarrow.width());
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    const FormPaints first = formPaint(label);
    EXPECT_EQ(first.image, formPlainLabel(shown, cFormNarrow));
    EXPECT_NE(first.image, formPlainLabel(cFormLongName, cFormNarrow));
    EXPECT_EQ(first.elided, 1);
    EXPECT_EQ(formPaint(label).elided, 1) << "after each such paint";

    // wide enough: the whole text, as a plain label paints it, and no signal
    label.resize(cFormWide);
    const FormPaints wide = formPaint(label);
    EXPECT_EQ(wide.image, formPlainLabel(cFormLongName, cFormWide));
    EXPECT_EQ(wide.elided, 0);

    // narrow again: shortened anew from the new width before the paint
    label.resize(cFormNarrow);
    const FormPaints again = formPaint(label);
    EXPECT_EQ(again.image, first.image);
    EXPECT_EQ(again.elided, 1);
}

// A style sheet or font given after the text, as a dialog's sheet applied later gives it, is
// measured anew: the text shows cut to the width in the new font, not in the one it was set in.
TEST(ElidedLabel, ALaterFontOrStyleSheetShortensTheTextAnewInTheNewFont)
{
    const struct {
        const char* name;
        std::function<void(QLabel&)> restyle;
    } cases[] = {
        {"a style sheet", [](QLabel& label) { label.setStyleSheet("font-size: 22px"); }},
        {"a font", [](QLabel& label) {
             QFont larger = label.font();
             larger.setPixelSize(22);
             label.setFont(larger);
         }},
    };
    const QSize size(300, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElidedLabel label;
        label.setTextFormat(Qt::PlainText);
        label.resize(size);
        label.show(); // a hidden label gets its first resize event only at the grab
        label.setText(cFormLongName);
        const int heightBefore = label.sizeHint().height(); // as a layout asks before the sheet comes
        c.restyle(label);
        label.ensurePolished();
        const QString shown = formElided(cFormLongName, label.font(), size.width());
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();

        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.resize(size);
        c.restyle(plain);
        plain.setText(shown);
        EXPECT_EQ(formPaint(label).image, plain.grab().toImage());
        // and its layout makes room for the new font's height
        EXPECT_GT(label.sizeHint().height(), heightBefore);
        EXPECT_EQ(label.sizeHint().height(), plain.sizeHint().height());
    }
}

// The names come from the server and from stored records: the tip shows them word for word,
// never as markup, links, pictures or tables of their own.
TEST(ElidedLabel, TheToolTipShowsTheWholeTextAsWrittenWhateverMarkupItHolds)
{
    const QString names[] = {
        "Anna & Co",
        "Anna &amp; Co",
        "<b>Anna</b>",
        "<a href='https://example.invalid/'>Klicken Sie hier</a><table width=3000><tr><td>x</td></tr></table>",
        "<img src=\"/usr/share/pixmaps/debian-logo.png\">",
    };
    for (const QString& name : names) {
        ElidedLabel label;
        label.setTextFormat(Qt::PlainText);
        label.setText(name);
        EXPECT_EQ(formShownToolTip(label).toStdString(), name.toStdString());
        EXPECT_EQ(label.text(), name);
        // A screen reader hears the tip's words as the label's description, not its markup.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Description).toStdString(),
                  name.toStdString());
    }
    ElidedLabel label;
    label.setText("Anna");
    label.setText(QString());
    EXPECT_TRUE(label.toolTip().isEmpty()) << "an empty text has no tool tip";
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Description).isEmpty());
}

// Whether a text fits is decided by what the label draws: every "&" of a company's name (the
// label has no buddy, so none is a mnemonic marker), and the room a margin or the contents'
// margins leave. A label a few pixels narrower than that never shows its text clipped at the
// edge: the text shows cut with an ellipsis that fits, or, where only a margin was too much,
// whole over the margin.
TEST(ElidedLabel, WhatTheLabelDrawsDecidesWhetherTheTextFits)
{
    const struct {
        const char* name;
        QString text;
        int margin;
        int contentsRight; // the contents' right margin
        int wider;         // the label's width beyond the text's drawn width
        bool cut;
    } cases[] = {
        {"an ampersand before a letter", "Mueller&Soehne Fernwartung GmbH", 0, 0, -3, true},
        {"an ampersand before a blank", "Meier & Co. Fernwartung", 0, 0, -3, true},
        {"many ampersands", "A&B&C&D&E&F&G&H&I&J&K&L&M&N&O&P&Q&R", 0, 0, -250, true},
        {"a margin", "Anna Beispiel-Musterfrau", 3, 0, 3, false},
        {"contents margins", "Anna Beispiel-Musterfrau", 0, 6, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElidedLabel label;
        label.setTextFormat(Qt::PlainText);
        label.setMargin(c.margin);
        label.setContentsMargins(0, 0, c.contentsRight, 0);
        const QFontMetrics metrics(label.font());
        const QSize size(metrics.horizontalAdvance(c.text) + c.wider, 20);
        label.resize(size);
        label.setText(c.text);
        const QString shown = c.cut ? metrics.elidedText(c.text, Qt::ElideRight, size.width()) : c.text;
        ASSERT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << shown.toStdString();
        const FormPaints paints = formPaint(label);
        EXPECT_EQ(paints.image, formPlainLabel(shown, size)) << shown.toStdString();
        EXPECT_EQ(paints.elided, c.cut ? 1 : 0);
    }
}

// A selectable text that fits, such as a company's e-mail address, shows what is selected of it.
TEST(ElidedLabel, AWholeTextShowsItsSelection)
{
    ElidedLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label.resize(cFormWide);
    label.setText(cFormLongName);
    const QImage unselected = formPaint(label).image;
    label.setSelection(0, 4);
    EXPECT_NE(formPaint(label).image, unselected);
}

TEST(ElidedLabel, WithoutEllipsisModeItPaintsExactlyAsAPlainLabel)
{
    ElidedLabel label(cFormLongName, Qt::ElideNone);
    label.setTextFormat(Qt::PlainText);
    label.resize(cFormNarrow);
    const FormPaints paints = formPaint(label);
    EXPECT_EQ(paints.image, formPlainLabel(cFormLongName, cFormNarrow));
    EXPECT_EQ(paints.elided, 0);
    EXPECT_TRUE(label.toolTip().isEmpty()) << "a constructor's text is a plain label's";
}

namespace {

// A shown, active window, so that the input can really have and lose the focus.
class MultiLineInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        input.resize(200, 80);
        input.show();
        QApplication::setActiveWindow(&input);
        input.clearFocus(); // an activated window gives its editor the focus
    }
    // A paint, as the window system asks for one.
    void paint() { input.grab(); }

    MultiLineInput input;
};

} // namespace

TEST_F(MultiLineInputTest, ThePlaceholderShowsInDimmedItalicsOnlyWhileEmptyAndUnfocused)
{
    const QColor text = input.palette().color(QPalette::Text);
    paint();
    EXPECT_FALSE(input.isPlaceHolderTextCurrentlyShown()) << "no placeholder set";
    EXPECT_TRUE(input.toPlainText().isEmpty());

    input.setPlaceHolderText("Nachricht eingeben");
    EXPECT_FALSE(input.isPlaceHolderTextCurrentlyShown()) << "only at the next paint";
    paint();
    EXPECT_TRUE(input.isPlaceHolderTextCurrentlyShown());
    EXPECT_EQ(input.toPlainText(), "Nachricht eingeben");
    EXPECT_EQ(input.font().style(), QFont::StyleItalic);
    EXPECT_EQ(input.palette().color(QPalette::Text).alpha(), 128);

    // clicking in clears the document and returns to the upright, opaque text
    input.setFocus();
    ASSERT_TRUE(input.hasFocus());
    EXPECT_FALSE(input.isPlaceHolderTextCurrentlyShown());
    EXPECT_TRUE(input.toPlainText().isEmpty());
    EXPECT_EQ(input.font().style(), QFont::StyleNormal);
    EXPECT_EQ(input.palette().color(QPalette::Text), text);
    paint();
    EXPECT_FALSE(input.isPlaceHolderTextCurrentlyShown()) << "focused";

    // left empty: back at the next paint
    input.clearFocus();
    paint();
    EXPECT_TRUE(input.isPlaceHolderTextCurrentlyShown());
}

TEST_F(MultiLineInputTest, TypedTextNeverGivesWayToThePlaceholder)
{
    input.setPlaceHolderText("Nachricht eingeben");
    input.setFocus();
    input.insertPlainText("Hallo");
    paint();
    input.clearFocus();
    paint();
    EXPECT_FALSE(input.isPlaceHolderTextCurrentlyShown());
    EXPECT_EQ(input.toPlainText(), "Hallo");
}

TEST_F(MultiLineInputTest, AnEmptiedPlaceholderStaysInTheDocumentUntilTheFocusComes)
{
    input.setPlaceHolderText("Nachricht eingeben");
    paint();
    ASSERT_TRUE(input.isPlaceHolderTextCurrentlyShown());
    input.setPlaceHolderText("");
    paint();
    EXPECT_EQ(input.toPlainText(), "Nachricht eingeben");
    input.setFocus();
    EXPECT_TRUE(input.toPlainText().isEmpty());
    input.clearFocus();
    paint();
    EXPECT_FALSE(input.isPlaceHolderTextCurrentlyShown());
}

namespace {

// A text dragged from another window and dropped on the input, which gives it no focus.
void dropOnto(MultiLineInput& input, const QString& text)
{
    QMimeData mime;
    mime.setText(text);
    const QPoint at(input.viewport()->width() - 20, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input.viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input.viewport(), &drop);
}

} // namespace

TEST_F(MultiLineInputTest, ADroppedTextReplacesThePlaceholderAndStaysWhenTheFocusComes)
{
    const struct {
        const char* name;
        std::function<void(MultiLineInput&)> leave;
    } cases[] = {
        {"never focused", [](MultiLineInput&) {}},
        // the person worked in the input, then went to the program he drags from
        {"its window gone inactive",
         [](MultiLineInput& input) {
             input.setFocus();
             QApplication::setActiveWindow(nullptr);
         }},
    };
    const QColor text = input.palette().color(QPalette::Text);
    input.setPlaceHolderText("Nachricht eingeben");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setActiveWindow(&input);
        input.clearFocus();
        input.clear();
        paint();
        c.leave(input);
        paint();
        ASSERT_TRUE(input.isPlaceHolderTextCurrentlyShown());
        dropOnto(input, "abc");
        paint();
        EXPECT_FALSE(input.isPlaceHolderTextCurrentlyShown());
        EXPECT_EQ(input.toPlainText().toStdString(), "abc");
        EXPECT_EQ(input.font().style(), QFont::StyleNormal);
        EXPECT_EQ(input.palette().color(QPalette::Text), text);
        QApplication::setActiveWindow(&input);
        input.setFocus();
        EXPECT_EQ(input.toPlainText().toStdString(), "abc") << "the focus keeps it";
    }
}

namespace {

// A click into the input of a window that is not active, as a window that was frozen or in the
// background gets it: the input becomes the window's focus widget, but its focus-in comes only
// when the window is activated, after the events delivered with the click.
void clickWithoutFocusIn(MultiLineInput& input)
{
    QApplication::setActiveWindow(nullptr);
    QTest::mouseClick(input.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(input.viewport()->width() / 2, 10));
}

} // namespace

TEST_F(MultiLineInputTest, WhatReachesTheInputBeforeItsFocusInReplacesThePlaceholder)
{
    const struct {
        const char* name;
        std::function<void(MultiLineInput&)> edit;
    } edits[] = {
        {"keys", [](MultiLineInput& input) { QTest::keyClicks(&input, "Zeile"); }},
        {"an input method's text",
         [](MultiLineInput& input) {
             QInputMethodEvent commit;
             commit.setCommitString("Zeile");
             QApplication::sendEvent(&input, &commit);
         }},
        {"a paste",
         [](MultiLineInput& input) {
             QApplication::clipboard()->setText("Zeile");
             input.paste();
         }},
    };
    const QColor text = input.palette().color(QPalette::Text);
    input.setPlaceHolderText("Nachricht eingeben");
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        QApplication::setActiveWindow(&input);
        input.clearFocus();
        input.clear();
        paint();
        ASSERT_TRUE(input.isPlaceHolderTextCurrentlyShown());
        clickWithoutFocusIn(input);
        ASSERT_FALSE(input.hasFocus());
        e.edit(input);
        EXPECT_FALSE(input.isPlaceHolderTextCurrentlyShown());
        EXPECT_EQ(input.toPlainText().toStdString(), "Zeile");
        EXPECT_EQ(input.font().style(), QFont::StyleNormal);
        EXPECT_EQ(input.palette().color(QPalette::Text), text);
        QApplication::setActiveWindow(&input);
        ASSERT_TRUE(input.hasFocus());
        EXPECT_EQ(input.toPlainText().toStdString(), "Zeile") << "the late focus-in keeps it";
    }
}

// The chat empties its input when it is bound to another chat, also while the placeholder shows.
TEST_F(MultiLineInputTest, ThePlaceholderEmptiedByTheProgramComesBackAtTheNextPaint)
{
    input.setPlaceHolderText("Nachricht eingeben");
    paint();
    input.clear();
    paint();
    EXPECT_TRUE(input.isPlaceHolderTextCurrentlyShown());
    EXPECT_EQ(input.toPlainText().toStdString(), "Nachricht eingeben");
    input.setFocus();
    EXPECT_TRUE(input.toPlainText().isEmpty());
    EXPECT_FALSE(input.isPlaceHolderTextCurrentlyShown());
}

TEST_F(MultiLineInputTest, ListenersOfTheTextSeeWhetherItIsThePlaceholder)
{
    input.setPlaceHolderText("Nachricht eingeben");
    std::string seen;
    QObject::connect(&input, &QPlainTextEdit::textChanged, [&] {
        seen += input.isPlaceHolderTextCurrentlyShown() ? "placeholder;" : "text;";
    });
    paint();
    input.setFocus();
    EXPECT_EQ(seen, "placeholder;text;");
}
