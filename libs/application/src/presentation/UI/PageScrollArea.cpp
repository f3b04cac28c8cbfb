#include "presentation/UI/PageScrollArea.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace presentation {

PageScrollArea addPageScrollArea(QWidget* window)
{
    auto* windowLayout = new QVBoxLayout(window);
    windowLayout->setSpacing(0);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(window);
    area->setObjectName("pageScrollArea");
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus); // the tab chain stays the page's
    area->setWidgetResizable(true);
    windowLayout->addWidget(area);
    auto* page = new QWidget;
    page->setObjectName("page");
    area->setWidget(page);
    page->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    return {area, page};
}

} // namespace presentation
