#pragma once
// The main window as it stands when a case moves it on to the next view: it was shown on a page
// whose default button went with that page, as "Starten" goes with the start view, so no button
// of the window is its default any more.
#include "presentation/UI/MainView.h"

#include <QApplication>
#include <QPushButton>

#include <memory>

namespace test_support {

inline void showThenMoveOnTo(MainView& window, QWidget& view)
{
    std::unique_ptr<QWidget> before(new QWidget);
    auto* start = new QPushButton("Starten", before.get());
    window.addContentWidget(before.get());
    start->setDefault(true);
    window.show();
    QApplication::setActiveWindow(&window);
    window.addContentWidget(&view);
}

} // namespace test_support
