#pragma once
// The facade through which windows show a remote screen: a QTmWidget for one endpoint inside a
// scroll area, handed out as the widget to embed. The widgets have one owner, the Qt parent
// chain; the facade only watches them. Destroying the facade deletes the scroll area (and the
// view in it) when it still exists, so either may go first: the window that embeds it, or the
// facade.

#include "delegate/Signals.h"
#include "remote_access/IRemoteAccessEndpoint.h"

#include <QPointer>

#include <boost/shared_ptr.hpp>

class QScrollArea;
class QRect;
class QTmPointerEvent;
class QTmWidget;
class QWidget;

namespace app_elements::window {

class RemoteAccessEndpointView {
public:
    // The endpoint must not be null. The view starts unscaled and without interaction.
    RemoteAccessEndpointView(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint,
                             service::ServiceSelector services, QWidget* parent);
    virtual ~RemoteAccessEndpointView();
    RemoteAccessEndpointView(const RemoteAccessEndpointView&) = delete;
    RemoteAccessEndpointView& operator=(const RemoteAccessEndpointView&) = delete;

    // Null once the widgets' Qt parent has deleted them.
    QWidget* getWidget() const;
    QWidget* getViewPort() const;
    service::IRemoteAccessEndpoint* getSurface() const { return surface.get(); }
    QTmWidget* getView() const { return view; }

    // The calls below do nothing once the widgets are gone.
    void scaleContent(bool on);
    bool isScalingContent() const;
    void setViewSrc(const QRect& r);
    void addShadow();
    void removeShadow();
    void enableRemoteControl();
    void enablePointerMouse();
    void disableInteraction();

    hx::delegate::signal1<QTmPointerEvent*, void>& pointerEvent();
    hx::delegate::signal1<const service::remote_control::KeyboardAction&, void>& keyEvent();

private:
    boost::shared_ptr<service::IRemoteAccessEndpoint> surface;
    QPointer<QScrollArea> scroller;
    QPointer<QTmWidget> view;
    // Stand in for the view's signals once it is gone, so the references stay valid.
    hx::delegate::signal1<QTmPointerEvent*, void> noPointerEvents;
    hx::delegate::signal1<const service::remote_control::KeyboardAction&, void> noKeyEvents;
};

} // namespace app_elements::window
