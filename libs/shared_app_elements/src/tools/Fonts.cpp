#include "tools/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <QWidget>

namespace tools {

namespace {

constexpr const char* cFontsLightFile = ":/fonts/Interstate-Light2.ttf";
constexpr const char* cFontsBoldFile = ":/fonts/Interstate-Bold2.ttf";

// The ids the font database gave the two files; -1 while one is not added.
struct FontsAdded {
    int light = -1;
    int bold = -1;
};

FontsAdded& fontsAdded()
{
    static FontsAdded added;
    return added;
}

bool fontsHaveApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

int fontsAdd(const char* file, int id)
{
    return id >= 0 ? id : QFontDatabase::addApplicationFont(file);
}

// Without the application the database is not touched: removing a font reaches the platform's
// font database, which lives only as long as the application.
void fontsRemove(int& id)
{
    if (id >= 0 && fontsHaveApplication())
        QFontDatabase::removeApplicationFont(id);
    id = -1;
}

QString fontsFamilyOf(int id)
{
    return id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString();
}

} // namespace

void setPixelSizeTo(QWidget* widget, int pixels)
{
    if (!widget || pixels <= 0)
        return;
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

bool addInterfaceFonts()
{
    if (!fontsHaveApplication())
        return false;
    FontsAdded& added = fontsAdded();
    added.light = fontsAdd(cFontsLightFile, added.light);
    added.bold = fontsAdd(cFontsBoldFile, added.bold);
    return added.light >= 0 && added.bold >= 0;
}

void removeInterfaceFonts()
{
    FontsAdded& added = fontsAdded();
    fontsRemove(added.light);
    fontsRemove(added.bold);
}

InterfaceFontFamilies interfaceFontFamilies()
{
    const FontsAdded& added = fontsAdded();
    return {fontsFamilyOf(added.light), fontsFamilyOf(added.bold)};
}

} // namespace tools
