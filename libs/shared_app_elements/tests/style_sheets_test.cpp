// The system's look through style sheets: colour declarations set, replaced and read in a widget's
// own style sheet, the style resources of scroll bars, check boxes and radio buttons, the context
// menu's style and font sizes. The styles are also drawn, offscreen, where a wrong rule would
// only show on the screen.
#include "app_elements/SharedAppElements.h"
#include "support/OffscreenQt.h"
#include "tools/Fonts.h"
#include "tools/StyleSheets.h"

#include <QCheckBox>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QRawFont>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

namespace {

class UiStyleSheets : public testing::Test {
protected:
    void SetUp() override { test_support::offscreenApplication(); }

    // The widget's style sheet after the change.
    static QString changed(const QString& sheet, const std::function<void(QWidget*)>& change)
    {
        QLabel label;
        label.setStyleSheet(sheet);
        change(&label);
        return label.styleSheet();
    }
};

QColor styleSheetsPixel(QWidget& widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at);
}

TEST_F(UiStyleSheets, ColourDeclarationsAreSetInPlaceOrPutInFrontOfAllOthers)
{
    const QColor colour(1, 2, 3);
    const auto text = [&](QWidget* w) { tools::setTextColorByPalette(w, colour); };
    const auto background = [&](QWidget* w) { tools::setBackgroundColorByPalette(w, colour); };
    const auto border = [&](QWidget* w) { tools::setBorderColorByPalette(w, colour); };
    const struct {
        std::function<void(QWidget*)> change;
        QString sheet;
        QString expected;
    } rows[] = {
        {text, "background-color:red;color:blue;", "background-color:red;color:rgb(1,2,3);"},
        {text, "background-color:red", "color:rgb(1,2,3);;background-color:red"},
        {text, "", "color:rgb(1,2,3);;"},
        {text, "border: none;  color: #000;color:blue", "border: none;  color:rgb(1,2,3);color:blue"},
        {background, "color:#000;background-color:#fff;", "color:#000;background-color:rgb(1,2,3);"},
        {background, "color:#000;", "background-color:rgb(1,2,3);;color:#000;"},
        {border, "border: 1px solid; border-color: #c92f06;", "border: 1px solid; border-color:rgb(1,2,3);"},
        {border, "border: 1px solid;", "border-color:rgb(1,2,3);;border: 1px solid;"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(changed(row.sheet, row.change), row.expected) << row.sheet.toStdString();

    // a second colour replaces the first instead of adding a declaration
    const QString twice = changed("border: 1px solid;", [](QWidget* w) {
        tools::setBorderColorByPalette(w, QColor(10, 20, 30));
        tools::setBorderColorByPalette(w, QColor(255, 0, 0));
    });
    EXPECT_EQ(twice, "border-color:rgb(255,0,0);;border: 1px solid;");
}

TEST_F(UiStyleSheets, AValueIsReplacedOnlyInADeclarationThatBeginsWithItsKey)
{
    const auto textColour = [](QWidget* w) { tools::replaceColorInStyleSheet(w, "#eaeaea"); };
    const auto backgroundColour = [](QWidget* w) { tools::replaceBGColorInStyleSheet(w, "#393a42"); };
    const struct {
        std::function<void(QWidget*)> change;
        QString sheet;
        QString expected;
    } rows[] = {
        // "background-color:" ends with "color:", but it is not the text colour
        {textColour, "background-color:#ffffff;color:#000000", "background-color:#ffffff;color:#eaeaea"},
        {textColour, "background-color:#ffffff;", "background-color:#ffffff;"},
        {textColour, "border:none; color: #000; color:#111;", "border:none; color:#eaeaea; color:#111;"},
        {textColour, "", ""},
        {backgroundColour, "background-color:#ffffff;color:#000000", "background-color:#393a42;color:#000000"},
        {backgroundColour, "color:#000;background-color:#fff", "color:#000;background-color:#393a42"},
        {backgroundColour, "color:#000;", "color:#000;"},
        // a sheet with selectors: the first rule's declaration, the hover rule keeps its own
        {textColour, "QPushButton { border: none; color: rgb(234, 234, 234); }\nQPushButton:hover { color: #f0aa00; }",
         "QPushButton { border: none; color:#eaeaea; }\nQPushButton:hover { color: #f0aa00; }"},
        {backgroundColour, "#HeaderFrame { background-color: rgb(57,58,66) }", "#HeaderFrame { background-color:#393a42}"},
        {textColour, "color:hover { border: none }", "color:hover { border: none }"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(changed(row.sheet, row.change), row.expected) << row.sheet.toStdString();
}

TEST_F(UiStyleSheets, TheBackgroundColourIsReadFromItsRgbDeclaration)
{
    const struct {
        QString sheet;
        QColor expected; // invalid where none can be read
    } rows[] = {
        {"background-color: rgb(57, 58, 66);", QColor(57, 58, 66)},
        {"color: rgb(1,2,3); background-color:rgb(4,5,6)", QColor(4, 5, 6)},
        {"background-color: rgb(202, 202, 202,40);", QColor(202, 202, 202)}, // alpha stays 255
        {"color: rgb(1,2,3);", QColor()},
        {"", QColor()},
        {"background-color:#393a42;", QColor()},
        {"background-color: rgb(1,2);", QColor()},
        {"background-color: rgb(300,0,0);", QColor()},
        {"background-color: rgb(a,b,c);", QColor()},
    };
    for (const auto& row : rows) {
        QLabel label;
        label.setStyleSheet(row.sheet);
        const QColor read = tools::getBackgroundColorFromStyleSheet(&label);
        EXPECT_EQ(read.isValid(), row.expected.isValid()) << row.sheet.toStdString();
        if (row.expected.isValid()) {
            EXPECT_EQ(read.rgba(), row.expected.rgba()) << row.sheet.toStdString();
        }
    }
}

TEST_F(UiStyleSheets, ScrollBarStylesAreBoundToTheBarsNameAndDrawTheSlimBar)
{
    QScrollBar chat(Qt::Vertical);
    tools::setStylesheetForScrollbar(&chat, "chatBar");
    EXPECT_EQ(chat.objectName(), "chatBar");
    const QString chatSheet = chat.styleSheet();
    EXPECT_TRUE(chatSheet.contains("#chatBar::handle:vertical")) << chatSheet.toStdString();
    EXPECT_FALSE(chatSheet.contains("chatRecordVerticalScrollBar"));
    // these two rules of the chat's style reach every scroll bar below the styled widget
    EXPECT_TRUE(chatSheet.contains(", QScrollBar::down-arrow:vertical {"));
    EXPECT_TRUE(chatSheet.contains(", QScrollBar::sub-page:vertical {"));

    QScrollBar input(Qt::Vertical);
    tools::setStylesheetForScrollbarInTextInput(&input, "inputBar");
    EXPECT_EQ(input.objectName(), "inputBar");
    EXPECT_TRUE(input.styleSheet().contains("#inputBar::down-arrow:vertical"));
    EXPECT_TRUE(input.styleSheet().contains("border-left: 1px solid rgb(199, 196, 196);"));
    EXPECT_FALSE(input.styleSheet().contains("QScrollBar::"));

    // drawn: 10 pixels wide, the handle in its grey at the top, a border in the chat's style only
    for (QScrollBar* bar : {&chat, &input}) {
        bar->setRange(0, 100);
        bar->setPageStep(10);
        EXPECT_EQ(bar->sizeHint().width(), 10);
        bar->resize(10, 200);
        EXPECT_EQ(styleSheetsPixel(*bar, {5, 5}), QColor(200, 200, 200));
    }
    EXPECT_EQ(styleSheetsPixel(chat, {9, 5}), QColor(199, 196, 196));
    EXPECT_EQ(styleSheetsPixel(input, {0, 5}), QColor(199, 196, 196));
    EXPECT_EQ(styleSheetsPixel(input, {9, 5}), QColor(200, 200, 200));
}

TEST_F(UiStyleSheets, CheckBoxesRadioButtonsAndMenusTakeTheirStyles)
{
    QCheckBox checkBox("Fernzugriff erlauben");
    tools::setStylesheetForCheckBox(&checkBox);
    EXPECT_TRUE(checkBox.styleSheet().contains("image: url(:/shared/haken_up.png);"));
    QRadioButton radioButton("Immer");
    tools::setStylesheetForRadioButton(&radioButton);
    EXPECT_TRUE(radioButton.styleSheet().contains("border-image: url(:/shared/circle_outline_down.png);"));

    // no menu style resource ships: the menu keeps its style sheet and only its font changes
    QMenu menu;
    menu.setStyleSheet("QMenu { color: red; }");
    tools::setStylesheetForMenu(&menu);
    EXPECT_EQ(menu.styleSheet(), "QMenu { color: red; }");
    EXPECT_EQ(menu.font().pixelSize(), 14);
}

// Pixels of the colour in the indicator at the widget's left end. Nearly exact: the edges that
// smoothing blends into the background never hit another mark's colour.
int styleSheetsIndicatorPixels(QWidget& widget, const QColor& colour)
{
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 20 && x < image.width(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            count += std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
                         std::abs(seen.blue() - colour.blue()) <=
                     3;
        }
    return count;
}

// The pictures the styles name are there and drawn: dark when checked, orange while pressed,
// pale when disabled, none when unchecked.
TEST_F(UiStyleSheets, CheckBoxesAndRadioButtonsDrawTheIndicatorsTheirStylesName)
{
    const QColor dark(57, 58, 66), accent(240, 170, 0), pale(170, 170, 170);
    const struct {
        const char* name;
        bool checked;
        bool down;
        bool enabled;
        QColor mark; // invalid: no mark
    } rows[] = {
        {"checked", true, false, true, dark},     {"pressed", true, true, true, accent},
        {"disabled", true, false, false, pale},   {"unchecked", false, false, true, QColor()},
        {"unchecked, disabled", false, false, false, QColor()},
    };
    for (const auto& row : rows) {
        QCheckBox checkBox("Fernzugriff erlauben");
        tools::setStylesheetForCheckBox(&checkBox);
        QRadioButton radioButton("Immer");
        tools::setStylesheetForRadioButton(&radioButton);
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(&checkBox),
                                        static_cast<QAbstractButton*>(&radioButton)}) {
            button->setChecked(row.checked);
            button->setDown(row.down);
            button->setEnabled(row.enabled);
            button->resize(button->sizeHint());
            const std::string what = std::string(button->metaObject()->className()) + " " + row.name;
            for (const QColor& colour : {dark, accent, pale}) {
                if (colour == row.mark)
                    EXPECT_GE(styleSheetsIndicatorPixels(*button, colour), 5) << what;
                else
                    EXPECT_EQ(styleSheetsIndicatorPixels(*button, colour), 0) << what;
            }
        }
    }
    // the radio button's ring, drawn as the indicator's border image, is all there is of an
    // unchecked one
    QRadioButton ring("Nie");
    tools::setStylesheetForRadioButton(&ring);
    ring.resize(ring.sizeHint());
    const QImage unchecked = ring.grab().toImage();
    int ringPixels = 0;
    for (int y = 0; y < unchecked.height(); ++y)
        for (int x = 0; x < 20; ++x)
            ringPixels += unchecked.pixelColor(x, y).lightness() < 225;
    EXPECT_GE(ringPixels, 20);
}

TEST_F(UiStyleSheets, TheContextMenuStyleIsOneLineThatDrawsTheDarkMenu)
{
    const QString style = QString::fromStdString(tools::getContextMenuStyle());
    EXPECT_FALSE(style.contains('\n'));
    int at = 0;
    for (const char* selector : {"QMenu {", "QMenu::separator {", "QMenu::item {", "QMenu::item:selected {",
                                 "QMenu::indicator {"}) {
        const int found = style.indexOf(selector, at);
        EXPECT_GE(found, at) << selector;
        at = std::max(at, found);
    }
    EXPECT_TRUE(style.contains("color: rgb(234,234,234);\t}"));

    // drawn: the dark menu, and a selected item lightened by the translucent highlight
    QMenu menu;
    menu.addAction("Kopieren");
    QAction* selected = menu.addAction("Einfügen");
    menu.setStyleSheet(style);
    menu.resize(menu.sizeHint());
    const QRect second = menu.actionGeometry(selected);
    EXPECT_EQ(styleSheetsPixel(menu, {second.right() - 2, second.center().y()}), QColor(57, 58, 66));
    menu.setActiveAction(selected);
    // rgb(202,202,202) at an alpha of 40 over rgb(57,58,66)
    const QColor highlighted = styleSheetsPixel(menu, {second.right() - 2, second.center().y()});
    EXPECT_NEAR(highlighted.red(), 57 + (202 - 57) * 40 / 255, 2) << highlighted.name().toStdString();
    EXPECT_NEAR(highlighted.blue(), 66 + (202 - 66) * 40 / 255, 2) << highlighted.name().toStdString();
}

QRawFont styleSheetsBundledFont(const char* path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QRawFont(file.readAll(), 12) : QRawFont();
}

// The typefaces added as the start-up adds them: the menu's style names the family the font
// database reports for the bundled file, and the letters are drawn from that file.
TEST_F(UiStyleSheets, TheContextMenuWritesWithTheBundledLightTypefaceOnceItIsAdded)
{
    ASSERT_TRUE(tools::interfaceFontFamilies().light.isEmpty());
    EXPECT_FALSE(QString::fromStdString(tools::getContextMenuStyle()).contains("font-family"));

    app_elements::InitializeSharedAppElements();
    ASSERT_TRUE(tools::addInterfaceFonts());
    const tools::InterfaceFontFamilies families = tools::interfaceFontFamilies();
    const QRawFont light = styleSheetsBundledFont(":/fonts/Interstate-Light2.ttf");
    const QRawFont bold = styleSheetsBundledFont(":/fonts/Interstate-Bold2.ttf");
    ASSERT_TRUE(light.isValid() && bold.isValid());
    EXPECT_EQ(families.light, light.familyName());
    EXPECT_EQ(families.bold, bold.familyName());

    QMenu menu;
    menu.addAction("Kopieren");
    menu.setStyleSheet(QString::fromStdString(tools::getContextMenuStyle()));
    menu.ensurePolished();
    EXPECT_EQ(menu.font().family(), families.light);
    const QFontInfo shown(menu.font());
    EXPECT_EQ(shown.family(), families.light);
    EXPECT_FALSE(shown.bold());
    const QRawFont drawn = QRawFont::fromFont(menu.font());
    EXPECT_EQ(drawn.fontTable("head"), light.fontTable("head")) << "not the bundled light file";

    QFont heading(families.bold);
    heading.setBold(true);
    EXPECT_TRUE(QFontInfo(heading).bold());
    EXPECT_EQ(QRawFont::fromFont(heading).fontTable("head"), bold.fontTable("head")) << "not the bundled bold file";

    tools::removeInterfaceFonts();
    app_elements::ReleaseSharedAppElements();
    EXPECT_TRUE(tools::interfaceFontFamilies().bold.isEmpty());
}

TEST_F(UiStyleSheets, APixelSizeChangesOnlyTheSizeOfTheWidgetsFont)
{
    QLabel label;
    QFont font = label.font();
    font.setBold(true);
    label.setFont(font);
    tools::setPixelSizeTo(&label, 16);
    EXPECT_EQ(label.font().pixelSize(), 16);
    EXPECT_TRUE(label.font().bold());
    EXPECT_EQ(label.font().family(), font.family());
}

TEST(UiStyleSheetColours, OnlySixHexDigitsAfterAHashAreAColourFromOutside)
{
    for (const char* good : {"#393a42", "#EAEAEA", "#000000"})
        EXPECT_TRUE(tools::isHexColour(good)) << good;
    for (const char* bad : {"", "#fff", "393a42", "#393a4g", "#393a42 ", "#393a42\n", "red", "#393a42; image: url(x)"})
        EXPECT_FALSE(tools::isHexColour(bad)) << bad;
}

} // namespace
