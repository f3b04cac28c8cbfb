#include "presentation/chat/StyledBackground.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace chat_display {

void paintStyledBackground(QWidget* widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

} // namespace chat_display
