#pragma once
// The top-level window in which the customer watches the screen a supporter presents: the
// remote screen view of the presentation's endpoint, scaled to fit or pixel for pixel, in a
// normal window or full screen, with remote control or a mere pointer as the session grants,
// titled after the presentation. It has no close button: its owner ends it by dropping it.
// Files dropped onto the window go to the case's supporter through the window's drop handler.
// Main thread.

#include "delegate/CallBack.h"
#include "policies/LifecyclePolicy.h"
#include "remote_access/IRemoteAccessEndpoint.h"
#include "smart_ptr/SmartPtr.h"

#include <QMainWindow>

#include <boost/shared_ptr.hpp>

class DropEventHandler;
class Ui_ClientRemoteViewer;

namespace app_elements::window {
class RemoteAccessEndpointView;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
class RemoteAccess;
} // namespace application::dm

class ClientRemoteViewer : public QMainWindow,
                           public hx::delegate::CallBack,
                           public hx::LifecyclePolicy<ClientRemoteViewer> {
    Q_OBJECT
public:
    // The resource must not be null; its endpoint is shown for the window's whole life.
    ClientRemoteViewer(application::service::DO_Repository* repository,
                       const SmartPtr<application::dm::InquiryRdModelProjection>& projection,
                       const SmartPtr<application::dm::LoggedOnUser>& user,
                       const SmartPtr<application::dm::RemoteAccess>& resource);
    ~ClientRemoteViewer() override;

    void showMainWindow();
    void hideMainWindow();

    // Follows another remote-access object; the view keeps the endpoint it was built with.
    void set(const SmartPtr<application::dm::RemoteAccess>& resource);
    const SmartPtr<application::dm::RemoteAccess>& resource() const { return mResource; }
    QString title() const;
    // Null until the central widget is set up.
    app_elements::window::RemoteAccessEndpointView* view() const { return mView.get(); }

    void updateScaleToFitWindowSize();
    void toggleFullscreen();
    void copyView();
    void copyViewIntoNewWindow();
    void moveViewIntoNewWindow();
    void syncSessionViews();
    void onShowingResourceChanged();
    void updateTitle();

Q_SIGNALS:
    void quitRequest();
    void closeRequest();
    void copyViewIntoAnotherTabRequest(ClientRemoteViewer* viewer);
    void copyViewIntoAnotherWindowRequest(ClientRemoteViewer* viewer);
    void moveViewIntoAnotherWindowRequest(ClientRemoteViewer* viewer);
    void toggleFullscreenRequest(ClientRemoteViewer* viewer);
    void syncSessionViewsRequest(ClientRemoteViewer* viewer);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void follow(const SmartPtr<application::dm::RemoteAccess>& resource);
    void setupActions();
    void setupCentralWidget();

    SmartPtr<application::dm::RemoteAccess> mResource;
    boost::shared_ptr<DropEventHandler> mDropHandler;
    Ui_ClientRemoteViewer* mForm;
    boost::shared_ptr<app_elements::window::RemoteAccessEndpointView> mView;
    boost::shared_ptr<service::IRemoteAccessEndpoint> mEndpoint;
};
