#pragma once
// The monitors of the local computer, in Qt's screen order, and the windows placed on them.

#include <QRect>
#include <QRegion>

#include <vector>

class QWidget;

namespace tools {

std::vector<QRect> monitors();
QRegion monitorRgn();
// The whole desktop, spanning every monitor; null without a screen.
QRect virtualScreen();
// Index of the monitor showing most of the widget: ties go to the later monitor, a widget on no
// monitor gives the last one, no monitor at all gives 0.
int showingMonitorOf(const QWidget* widget);
// Full screen on monitor `index`; an index naming no monitor leaves the widget where it is.
void showFullScreenOn(int index, QWidget* widget);
// Restores, raises and activates the widget's window.
void bringToFront(QWidget* widget);

} // namespace tools
