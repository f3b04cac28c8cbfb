#include "presentation/UI/StandardPalette.h"

#include <QApplication>
#include <QStyle>

namespace presentation {

namespace {

void setStandardPalette(QApplication& application)
{
    const QPalette standard = application.style()->standardPalette();
    // Setting it changes the palette once more; that time nothing differs.
    if (QApplication::palette() != standard)
        QApplication::setPalette(standard);
}

} // namespace

void useStandardPalette(QApplication& application)
{
    setStandardPalette(application);
    // A desktop whose colour scheme changes while the application runs sets its new palette on
    // the application, as it gave one at the start.
    QObject::connect(&application, &QGuiApplication::paletteChanged, &application,
                     [&application] { setStandardPalette(application); });
}

} // namespace presentation
