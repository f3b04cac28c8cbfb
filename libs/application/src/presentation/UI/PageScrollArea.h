#pragma once
// A window's one child: a frameless area that scrolls the window's page only where the window
// cannot show it whole (on a small or scaled screen), and otherwise shows it as if it were the
// window's own: no frame, no horizontal scroll bar until the window asks for one, no Tab stop of
// its own, and the window's ground showing through. Main thread.

class QScrollArea;
class QWidget;

namespace presentation {

struct PageScrollArea {
    QScrollArea* area;
    QWidget* page;
};

// Lays the area out as the window's whole content ("pageScrollArea" holding "page").
PageScrollArea addPageScrollArea(QWidget* window);

} // namespace presentation
