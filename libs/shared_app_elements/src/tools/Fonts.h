#pragma once
// Font sizes of widgets. On the Qt main thread only.
class QWidget;

namespace tools {

// The widget keeps its font with the given size in pixels (16, 14, 12 in the views).
void setPixelSizeTo(QWidget* widget, int pixels);

} // namespace tools
