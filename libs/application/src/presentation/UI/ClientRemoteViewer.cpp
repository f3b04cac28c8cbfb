#include "presentation/UI/ClientRemoteViewer.h"

#include "desktopsharing_views/QTmWidget.h"
#include "desktopsharing_views/RemoteAccessEndpointView.h"
#include "domainmodel/session/RemoteAccess.h"
#include "presentation/UI/ClientRemoteViewerForm.h"
#include "presentation/UI/DropEventHandler.h"
#include "tools/PeerTexts.h"

#include <QIcon>

ClientRemoteViewer::ClientRemoteViewer(application::service::DO_Repository* repository,
                                       const SmartPtr<application::dm::InquiryRdModelProjection>& projection,
                                       const SmartPtr<application::dm::LoggedOnUser>& user,
                                       const SmartPtr<application::dm::RemoteAccess>& resource)
    : QMainWindow(nullptr, Qt::WindowFlags()), LifecyclePolicy(LOG_ERROR_ON_ACTIVE),
      mDropHandler(new DropEventHandler(repository, projection, user)), mForm(new Ui_ClientRemoteViewer)
{
    mForm->setupUi(this);
    setAcceptDrops(true);
    follow(resource);
    setWindowIcon(QIcon(":/shared/mirzo.ico"));
    setupActions();
    setupCentralWidget();
    updateTitle();
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
}

ClientRemoteViewer::~ClientRemoteViewer()
{
    disconnect_all();
    delete mForm;
    mEndpoint.reset();
    // Deletes the view's widgets while this window, their Qt parent, still exists.
    mView.reset();
    mDropHandler.reset();
    mResource = nullptr;
}

void ClientRemoteViewer::showMainWindow()
{
    show();
}

void ClientRemoteViewer::hideMainWindow()
{
    hide();
}

void ClientRemoteViewer::set(const SmartPtr<application::dm::RemoteAccess>& resource)
{
    follow(resource);
}

void ClientRemoteViewer::follow(const SmartPtr<application::dm::RemoteAccess>& resource)
{
    // The object given up no longer decides control or title.
    if (mResource)
        mResource->getChangeEvent().disconnect(this);
    mResource = resource;
    if (mResource)
        mResource->getChangeEvent().connect(this, &ClientRemoteViewer::onShowingResourceChanged);
    onShowingResourceChanged();
}

// The presenter's name, as the window manager draws it: a control in it that turns the text
// after it around shows as such.
QString ClientRemoteViewer::title() const
{
    return mResource ? tools::withDirectionControlsVisible(QString::fromStdString(mResource->info())) : QString();
}

void ClientRemoteViewer::setupActions()
{
    QObject::connect(mForm->actionScaleToFitWindowSize, &QAction::triggered, this,
            [this](bool) { updateScaleToFitWindowSize(); }, Qt::DirectConnection);
    QObject::connect(mForm->actionFullscreen, &QAction::triggered, this, [this](bool) { toggleFullscreen(); },
            Qt::DirectConnection);
    mForm->actionScaleToFitWindowSize->activate(QAction::Trigger);
}

void ClientRemoteViewer::setupCentralWidget()
{
    mEndpoint = mResource->remoteAccessEndpoint();
    mView.reset(new app_elements::window::RemoteAccessEndpointView(mEndpoint, ~service::ServiceSelector(0), this));
    mView->scaleContent(true);
    // Replaces the form's placeholder, which the window deletes.
    setCentralWidget(mView->getWidget());
    onShowingResourceChanged();
}

void ClientRemoteViewer::updateScaleToFitWindowSize()
{
    if (mView)
        mView->scaleContent(mForm->actionScaleToFitWindowSize->isChecked());
}

void ClientRemoteViewer::toggleFullscreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
    Q_EMIT toggleFullscreenRequest(this);
}

void ClientRemoteViewer::copyView()
{
    Q_EMIT copyViewIntoAnotherTabRequest(this);
}

void ClientRemoteViewer::copyViewIntoNewWindow()
{
    Q_EMIT copyViewIntoAnotherWindowRequest(this);
}

void ClientRemoteViewer::moveViewIntoNewWindow()
{
    Q_EMIT moveViewIntoAnotherWindowRequest(this);
}

void ClientRemoteViewer::syncSessionViews()
{
    Q_EMIT syncSessionViewsRequest(this);
}

void ClientRemoteViewer::onShowingResourceChanged()
{
    if (!mView)
        return;
    if (mResource && mResource->iAmControler())
        mView->enableRemoteControl();
    else
        mView->enablePointerMouse();
    updateTitle();
}

void ClientRemoteViewer::updateTitle()
{
    setWindowTitle(title());
    // The picture is painted only and takes the keyboard: a screen reader names it as the window.
    if (mView)
        mView->getWidget()->setAccessibleName(title());
}

void ClientRemoteViewer::focusInEvent(QFocusEvent*)
{
    // The view decides about remote control when it gets the focus itself.
}

void ClientRemoteViewer::focusOutEvent(QFocusEvent*)
{
    // Keys and buttons still held on the remote side would stay pressed there.
    if (mEndpoint)
        mEndpoint->flushState();
}

void ClientRemoteViewer::dragEnterEvent(QDragEnterEvent* e)
{
    mDropHandler->dragEnterEvent(e);
}

void ClientRemoteViewer::dropEvent(QDropEvent* e)
{
    mDropHandler->dropEvent(e);
}
