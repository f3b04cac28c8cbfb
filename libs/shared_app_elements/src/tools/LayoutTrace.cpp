#include "tools/LayoutTrace.h"

#include "log/FullLog.h"

#include <QWidget>

namespace tools {

void printText(const QString& text)
{
    hx::FullLog(hx::LogVerbose) << text.toStdString();
}

void printRect(const QString& label, const QRect* rect)
{
    if (!rect)
        return;
    // the label joined, not substituted: a "%" in it must not take the numbers' places
    printText(label + QStringLiteral(" : x=%1 y=%2 w=%3 h=%4")
                          .arg(rect->left())
                          .arg(rect->top())
                          .arg(rect->width())
                          .arg(rect->height()));
}

void printSize(const QString& label, const QSize& size)
{
    printText(label + QStringLiteral(" w=%1 h=%2").arg(size.width()).arg(size.height()));
}

void printPos(const QString& label, const QPoint& pos)
{
    printText(label + QStringLiteral(" x=%1 y=%2").arg(pos.x()).arg(pos.y()));
}

void printWidgetGeom(const QString& label, const QWidget* widget)
{
    printText(label);
    if (!widget)
        return;
    printPos(QStringLiteral("  Pos:"), widget->pos());
    printSize(QStringLiteral("  Min:"), widget->minimumSize());
    printSize(QStringLiteral("  Max:"), widget->maximumSize());
    printSize(QStringLiteral("  Hin:"), widget->sizeHint());
    printSize(QStringLiteral("  Siz:"), widget->size());
}

} // namespace tools
