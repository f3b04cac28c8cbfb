#include "tools/Fonts.h"

#include <QWidget>

namespace tools {

void setPixelSizeTo(QWidget* widget, int pixels)
{
    if (!widget || pixels <= 0)
        return;
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

} // namespace tools
