#pragma once
// Geometry trace for debugging layouts: one line per call in the log at its most detailed level
// (no file of its own, so nothing lands in whatever folder the process was started in).

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace tools {

void printText(const QString& text);
// "<label> : x=<left> y=<top> w=<width> h=<height>"; nothing for a missing rectangle
void printRect(const QString& label, const QRect* rect);
// "<label> w=<width> h=<height>"
void printSize(const QString& label, const QSize& size);
// "<label> x=<x> y=<y>"
void printPos(const QString& label, const QPoint& pos);
// The label, then the widget's position, minimum, maximum, hinted and actual size, a line each.
void printWidgetGeom(const QString& label, const QWidget* widget);

} // namespace tools
