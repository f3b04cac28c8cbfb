#include "presentation/UI/StandardPalette.h"

#include <QApplication>
#include <QStyle>

namespace presentation {

void useStandardPalette(QApplication& application)
{
    application.setPalette(application.style()->standardPalette());
}

} // namespace presentation
