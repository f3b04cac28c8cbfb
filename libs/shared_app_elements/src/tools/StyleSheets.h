#pragma once
// The system's look through Qt style sheets: the context-menu style, colour declarations in a
// widget's own style sheet (a plain declaration list such as "background-color:#393a42;color:#eaeaea;",
// without selectors or braces), and the style resources of scroll bars, check boxes and radio
// buttons under ":/Stysheet-Files/". On the Qt main thread only.
#include <QColor>
#include <QString>

#include <string>

class QCheckBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QWidget;

namespace tools {

// One line of rules for QMenu and its separator, items and indicators; views append it to their
// own style sheet. Its font family is the interface's light face (interfaceFontFamilies), named only while
// that is added.
std::string getContextMenuStyle();

// Replace the value of the widget's first "background-color:" or "color:" declaration, up to its
// ";" (or the end of the style sheet), by the value as given ("#393a42"). "color:" is found only
// at the start of a declaration, never as the end of "background-color:". Without the declaration
// the style sheet stays as it is.
void replaceBGColorInStyleSheet(QWidget* widget, const QString& value);
void replaceColorInStyleSheet(QWidget* widget, const QString& value);
// Whether the text is exactly "#RRGGBB" (hex digits of either case): the one colour form that
// may be put into a style sheet from outside data.
bool isHexColour(const QString& text);

// Set the first "color:", "background-color:" or "border-color:" declaration to "rgb(r,g,b)", or
// put a new declaration in front of all others when there is none.
void setTextColorByPalette(QWidget* widget, const QColor& colour);
void setBackgroundColorByPalette(QWidget* widget, const QColor& colour);
void setBorderColorByPalette(QWidget* widget, const QColor& colour);

// The colour of the first "background-color:" declaration written as rgb(r, g, b) (a fourth
// component is ignored, alpha is 255); an invalid colour when there is none or it is written
// otherwise.
QColor getBackgroundColorFromStyleSheet(const QWidget* widget);

// Name the bar and give it the chat's (or the text input's) scroll-bar style, its rules bound to
// that name. The name is set even when the style resource cannot be read.
void setStylesheetForScrollbar(QScrollBar* bar, const QString& objectName);
void setStylesheetForScrollbarInTextInput(QScrollBar* bar, const QString& objectName);
// The context-menu style resource where there is one, and always a font of 14 pixels.
void setStylesheetForMenu(QMenu* menu);
void setStylesheetForCheckBox(QCheckBox* checkBox);
void setStylesheetForRadioButton(QRadioButton* radioButton);

// A button drawn by its own style sheet shows no keyboard focus: this one, while it has the
// focus, which Return and a blank press, gets a dark 1-pixel edge (the text's colour,
// rgb(57,58,66)) in place of its own, the same size, its other states as they were. Call after
// its style sheet is set.
void markKeyboardFocus(QPushButton* button);

} // namespace tools
