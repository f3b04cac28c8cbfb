#include "desktopsharing_views/RemoteAccessEndpointView.h"

#include "desktopsharing_views/QTmWidget.h"

#include <QScrollArea>

namespace app_elements::window {

RemoteAccessEndpointView::RemoteAccessEndpointView(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint,
                                                   service::ServiceSelector services, QWidget* parent)
    : surface(endpoint), scroller(new QScrollArea(parent))
{
    view = new QTmWidget(endpoint, services, scroller);
    scroller->setObjectName("RemoteAccessEndpointViewScroller");
    scroller->setStyleSheet("#RemoteAccessEndpointViewScroller{background-color: grey;}");
    scroller->setWidgetResizable(true);
    scroller->setWidget(view);
}

RemoteAccessEndpointView::~RemoteAccessEndpointView()
{
    delete scroller.data();
}

QWidget* RemoteAccessEndpointView::getWidget() const
{
    return scroller.data();
}

QWidget* RemoteAccessEndpointView::getViewPort() const
{
    return scroller ? scroller->viewport() : nullptr;
}

void RemoteAccessEndpointView::scaleContent(bool on)
{
    if (view)
        view->scaleContent(on);
}

bool RemoteAccessEndpointView::isScalingContent() const
{
    return view && view->isScalingContent();
}

void RemoteAccessEndpointView::setViewSrc(const QRect& r)
{
    if (view)
        view->setViewSrc(r);
}

void RemoteAccessEndpointView::addShadow()
{
    if (view)
        view->addShadow();
}

void RemoteAccessEndpointView::removeShadow()
{
    if (view)
        view->removeShadow();
}

void RemoteAccessEndpointView::enableRemoteControl()
{
    if (view)
        view->enableRemoteControl();
}

void RemoteAccessEndpointView::enablePointerMouse()
{
    if (view)
        view->enablePointerMouse();
}

void RemoteAccessEndpointView::disableInteraction()
{
    if (view)
        view->disableInteraction();
}

hx::delegate::signal1<QTmPointerEvent*, void>& RemoteAccessEndpointView::pointerEvent()
{
    return view ? view->pointerEvent() : noPointerEvents;
}

hx::delegate::signal1<const service::remote_control::KeyboardAction&, void>& RemoteAccessEndpointView::keyEvent()
{
    return view ? view->keyEvent() : noKeyEvents;
}

} // namespace app_elements::window
