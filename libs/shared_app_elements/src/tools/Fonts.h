#pragma once
// Fonts of widgets: sizes, and the interface's two typefaces from the resource bundle
// "shared_app_elements". The typefaces are named by the family the font database reports for
// the bundled files, never by a name written in the code, so that a style sheet or a painter
// gets exactly the bundled letters. On the Qt main thread only.
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace tools {

// The widget keeps its font with the given size in pixels (16, 14, 12 in the views).
void setPixelSizeTo(QWidget* widget, int pixels);
// The field shows its text at the given size in pixels, or at the largest smaller one at which
// the whole text fits between its borders, now and after every change of the text: a fixed-width
// field would otherwise scroll a long text and cut it at its left edge.
void keepWholeTextShown(QLineEdit* field, int largestPixels);
// The word-wrapped label shows its text at the given size in pixels, or at the largest smaller
// one at which all its lines fit the height at its present width: a label of fixed height would
// otherwise cut its last lines. Call it again when the text or the width changes.
void fitWrappedTextToHeight(QLabel* label, int largestPixels, int height);

struct InterfaceFontFamilies {
    QString light; // the text face
    QString bold;  // the heading face
};

// Reads the system's font configuration (its rule files and font caches) on a thread of its own,
// once per process: that takes several milliseconds, which a start-up can spend making its
// application meanwhile instead of at its first text. addInterfaceFonts waits for it, and so
// does the end of the process; any thread may start it.
void startReadingFontConfiguration();
// Adds ":/fonts/Interstate-Light2.ttf" and ":/fonts/Interstate-Bold2.ttf" to the application's
// fonts; needs a QGuiApplication and the registered bundle. True when both could be added. A
// second call while they are added changes nothing. Waits for a font configuration read
// started before, so that the database does not read it a second time beside it.
bool addInterfaceFonts();
// Takes them out of the application's fonts again.
void removeInterfaceFonts();
// The families the font database reports for the two files while they are added; empty before
// that, when the widget's own font is the one to keep.
InterfaceFontFamilies interfaceFontFamilies();

} // namespace tools
