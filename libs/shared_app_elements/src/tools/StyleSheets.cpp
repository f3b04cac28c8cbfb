#include "tools/StyleSheets.h"

#include <QRegularExpression>

#include "tools/Fonts.h"

#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>

#include <optional>

// The style resources are compiled into this library; asking for them by name also keeps them
// in a program that links the library statically.
static void styleSheetsRegisterResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(style_sheets);
        return true;
    }();
    (void)registered;
}

namespace tools {

namespace {

const char* const styleSheetsScrollBarPlaceholder = "chatRecordVerticalScrollBar";

// The text of a style resource up to its first zero byte, or nothing when it cannot be read.
std::optional<QString> styleSheetsResource(const char* path)
{
    styleSheetsRegisterResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return QString::fromUtf8(bytes.constData(), static_cast<int>(qstrnlen(bytes.constData(), bytes.size())));
}

// Setting a sheet repolishes the widget and all its children even when the text is the same,
// which the colour updates of a window would otherwise repeat on every model change.
void styleSheetsSet(QWidget* widget, const QString& sheet)
{
    if (sheet == widget->styleSheet())
        return;
    widget->setStyleSheet(sheet);
    widget->update();
}

// Where the value of the first declaration that begins with the key stands in the sheet:
// from just after the key to its ";" or the end.
struct StyleSheetsValueRange {
    int start;
    int end;
};

// Declarations are separated by ";" and, in a sheet with selectors, begin after "{" and end at
// "}" as well.
int styleSheetsDeclarationEnd(const QString& sheet, int from)
{
    int end = from;
    while (end < sheet.size() && sheet.at(end) != ';' && sheet.at(end) != '{' && sheet.at(end) != '}')
        ++end;
    return end;
}

std::optional<StyleSheetsValueRange> styleSheetsFindValue(const QString& sheet, const QString& key)
{
    int declaration = 0;
    while (declaration <= sheet.size()) {
        const int end = styleSheetsDeclarationEnd(sheet, declaration);
        int first = declaration;
        while (first < end && sheet.at(first).isSpace())
            ++first;
        if (sheet.midRef(first, end - first).startsWith(key) && (end == sheet.size() || sheet.at(end) != '{'))
            return StyleSheetsValueRange{first + key.size(), end};
        declaration = end + 1;
    }
    return std::nullopt;
}

void styleSheetsReplaceValue(QWidget* widget, const QString& key, const QString& value)
{
    if (!widget)
        return;
    QString sheet = widget->styleSheet();
    if (const auto range = styleSheetsFindValue(sheet, key))
        sheet.replace(range->start, range->end - range->start, value);
    styleSheetsSet(widget, sheet);
}

QString styleSheetsRgb(const QColor& colour)
{
    return QString("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

void styleSheetsSetDeclaration(QWidget* widget, const QString& key, const QColor& colour)
{
    if (!widget)
        return;
    QStringList parts = widget->styleSheet().split(';');
    bool found = false;
    for (QString& part : parts) {
        if (part.trimmed().startsWith(key)) {
            part = part.left(part.indexOf(':') + 1) + styleSheetsRgb(colour);
            found = true;
            break;
        }
    }
    // The new declaration carries its own ";", so the joined sheet holds ";;" after it.
    if (!found)
        parts.prepend(key + styleSheetsRgb(colour) + ';');
    styleSheetsSet(widget, parts.join(';'));
}

void styleSheetsForScrollBar(QScrollBar* bar, const QString& objectName, const char* resource)
{
    if (!bar)
        return;
    bar->setObjectName(objectName);
    if (auto sheet = styleSheetsResource(resource))
        bar->setStyleSheet(sheet->replace(styleSheetsScrollBarPlaceholder, objectName));
}

void styleSheetsFromResource(QWidget* widget, const char* resource)
{
    if (!widget)
        return;
    if (const auto sheet = styleSheetsResource(resource))
        widget->setStyleSheet(*sheet);
}

} // namespace

std::string getContextMenuStyle()
{
    // Before the typefaces are added the menu keeps the application's font.
    const QString light = interfaceFontFamilies().light;
    const std::string family = light.isEmpty() ? "" : "font-family: \"" + light.toStdString() + "\"; ";
    return "QMenu { font-size: 10pt; background-color: rgb(57,58,66); border: none; " + family +
           "color: rgb(234,234,234);\t}"
           "QMenu::separator { height: 1px; background: rgb(202, 202, 202); }"
           "QMenu::item { padding: 10px 25px 10px 20px; border: 1px solid transparent; " +
           family +
           "color: rgb(202, 202, 202); }"
           "QMenu::item:selected { background-color: rgb(202, 202, 202,40); }"
           "QMenu::indicator { width: 13px; height: 13px; }";
}

void replaceBGColorInStyleSheet(QWidget* widget, const QString& value)
{
    styleSheetsReplaceValue(widget, "background-color:", value);
}

void replaceColorInStyleSheet(QWidget* widget, const QString& value)
{
    styleSheetsReplaceValue(widget, "color:", value);
}

bool isHexColour(const QString& text)
{
    static const QRegularExpression hexColour(QRegularExpression::anchoredPattern("#[0-9A-Fa-f]{6}"));
    return hexColour.match(text).hasMatch();
}

void setTextColorByPalette(QWidget* widget, const QColor& colour)
{
    styleSheetsSetDeclaration(widget, "color:", colour);
}

void setBackgroundColorByPalette(QWidget* widget, const QColor& colour)
{
    styleSheetsSetDeclaration(widget, "background-color:", colour);
}

void setBorderColorByPalette(QWidget* widget, const QColor& colour)
{
    styleSheetsSetDeclaration(widget, "border-color:", colour);
}

QColor getBackgroundColorFromStyleSheet(const QWidget* widget)
{
    if (!widget)
        return QColor();
    const QString sheet = widget->styleSheet();
    const auto range = styleSheetsFindValue(sheet, "background-color:");
    if (!range)
        return QColor();
    const QString value = sheet.mid(range->start, range->end - range->start);
    const int open = value.indexOf("rgb(");
    const int close = open < 0 ? -1 : value.indexOf(')', open);
    if (close < 0)
        return QColor();
    const QStringList pieces = value.mid(open + 4, close - open - 4).split(',');
    if (pieces.size() < 3)
        return QColor();
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        channels[i] = pieces[i].trimmed().toInt(&ok, 10);
        if (!ok || channels[i] < 0 || channels[i] > 255)
            return QColor();
    }
    return QColor(channels[0], channels[1], channels[2]);
}

void setStylesheetForScrollbar(QScrollBar* bar, const QString& objectName)
{
    styleSheetsForScrollBar(bar, objectName, ":/Stysheet-Files/chatRecordVerticalScrollBar.qss");
}

void setStylesheetForScrollbarInTextInput(QScrollBar* bar, const QString& objectName)
{
    styleSheetsForScrollBar(bar, objectName, ":/Stysheet-Files/inputBoxVerticalScrollBar.qss");
}

void setStylesheetForMenu(QMenu* menu)
{
    if (!menu)
        return;
    // No such resource ships: context menus take their look from getContextMenuStyle, which the
    // views append to their own style sheets.
    styleSheetsFromResource(menu, ":/Stysheet-Files/context_menu.qss");
    setPixelSizeTo(menu, 14);
}

void setStylesheetForCheckBox(QCheckBox* checkBox)
{
    styleSheetsFromResource(checkBox, ":/Stysheet-Files/QCheckBox.qss");
}

void setStylesheetForRadioButton(QRadioButton* radioButton)
{
    styleSheetsFromResource(radioButton, ":/Stysheet-Files/QRadioButton.qss");
}

void markKeyboardFocus(QPushButton* button)
{
    // Last in the sheet, so that it wins over the hover state's edge while both apply.
    button->setStyleSheet(button->styleSheet() +
                          "\n\nQPushButton:focus {\nborder: 1px solid;\nborder-color: rgb(57,58,66);\n}");
}

} // namespace tools
