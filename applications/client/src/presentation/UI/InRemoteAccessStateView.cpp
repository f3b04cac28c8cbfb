// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "presentation/UI/InRemoteAccessStateView.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/UI/InRemoteAccessStateViewForm.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "remote_access/VncServerService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "tools/Fonts.h"
#include "unix/basic_service_unix.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

using application::dm::SessionImpl;

namespace {

void showStateIcon(QLabel* label, const char* picture, const char* tip)
{
    label->setPixmap(QPixmap(picture));
    label->setToolTip(InRemoteAccessStateView::tr(tip));
    label->setAccessibleName(label->toolTip());
}

} // namespace

InRemoteAccessStateView::InRemoteAccessStateView(QWidget* parent) : QWidget(parent), EventBusEndpoint(20) {}

InRemoteAccessStateView::~InRemoteAccessStateView()
{
    disconnect_all();
}

void InRemoteAccessStateView::setup(application::service::DO_Repository& repository, application::EventBus& bus,
                                    const SmartPtr<application::dm::LoggedOnUser>& user,
                                    const SmartPtr<application::dm::InquiryRdModelProjection>& projection)
{
    DM_AccessTools::setup(&repository);
    EventBusEndpoint::setup(&bus);
    mLoggedOnUser = user;
    mInquiryProjection = projection;
    mUi.reset(new Ui_InRemoteAccessStateView);
    mUi->setupUi(this);
    tools::setPixelSizeTo(mUi->pushButtonEmergencyStop, 14);
    mUi->pushButtonEmergencyStop->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    QObject::connect(mUi->pushButtonEmergencyStop, &QPushButton::clicked, this, &InRemoteAccessStateView::onEmergencyStop);
    if (mInquiryProjection) {
        if (mInquiryProjection->sessionChangedEvent().connect(this, &InRemoteAccessStateView::onSessionChanged))
            onSessionChanged(mInquiryProjection->assignedSession());
    } else {
        onSessionChanged({});
    }
    exchangeAndSubscribeDO(repository.instance<application::dm::LocalComputer>(), &mLocalComputer, this,
                           &InRemoteAccessStateView::updateFileTransferIcon);
    exchangeAndSubscribeDO(mLocalComputer ? mLocalComputer->computer() : SmartPtr<application::dm::Computer>(),
                           &mComputer, this, &InRemoteAccessStateView::updateButton);
    // Connected with the owner thread, a key pressed on another thread arrives through its queue.
    if (mLocalComputer)
        mLocalComputer->hotKeyEvent().connect(this, &InRemoteAccessStateView::onHotKey,
                                              hx::threading::currentThreadInfo());
    followVncServer();
}

void InRemoteAccessStateView::followVncServer()
{
    // Looked up, never made: making it would start a program the client did not start.
    ::service::ServiceRepository* repository = services();
    mVncServer = SmartPtr<::service::VncServerService>(
        repository ? dynamic_cast<::service::VncServerService*>(repository->get(::service::VncServerService::cTypeName).get())
                   : nullptr);
    if (!mVncServer)
        return;
    mScreenServed = !mVncServer->localUrl().getServer().empty();
    mVncServer->getChangeEvent().connect(this, &InRemoteAccessStateView::onVncServerChanged,
                                         hx::threading::currentThreadInfo());
}

// The program is not started again, so the supporter would go on looking at nothing while both
// sides were told the screen is shared.
void InRemoteAccessStateView::onVncServerChanged()
{
    const bool served = !mVncServer->localUrl().getServer().empty();
    const bool lost = mScreenServed && !served && mVncServer->lastError() != hx::NoError;
    mScreenServed = served;
    if (!lost || !meShowsScreen())
        return;
    hx::FullLog(hx::LogError) << "The screen can no longer be shared (" << mVncServer->lastError()
                              << "): the presenting ends";
    activeSession()->invoke(
        "stopPresentScreen", &SessionImpl::stopPresentScreen, mLoggedOnUser->userIdentity(), hx::delegate::signal0<>(),
        bindLogError(mInquiryProjection->assignedSessionIdentity(), "Session::stopPresentScreen", {}));
}

bool InRemoteAccessStateView::isWithActiveRemoteAccess() const
{
    return mInquiryProjection && mInquiryProjection->isWithActiveRemoteAccess();
}

QString InRemoteAccessStateView::supporterName() const
{
    if (mInquiryProjection && mInquiryProjection->hasAssignedSupporter()) {
        SmartPtr<application::dm::Supporter> supporter = mInquiryProjection->assignedSupporter();
        const std::string name = supporter ? supporter->displayName() : std::string();
        if (!name.empty())
            return QString::fromStdString(name);
    }
    return QObject::tr("Ihr Supporter");
}

SmartPtr<SessionImpl> InRemoteAccessStateView::activeSession() const
{
    if (!isWithActiveRemoteAccess())
        return {};
    return SmartPtr<SessionImpl>(dynamic_cast<SessionImpl*>(mInquiryProjection->assignedSession().get()));
}

bool InRemoteAccessStateView::meShowsScreen() const
{
    SmartPtr<SessionImpl> session = activeSession();
    return session && mLoggedOnUser &&
           session->isCurrentPresentingParticipant(SmartPtr<application::dm::User>(mLoggedOnUser.get()));
}

bool InRemoteAccessStateView::meIsRemoteControlled() const
{
    return meShowsScreen() && activeSession()->currentControlingParticipant();
}

bool InRemoteAccessStateView::recordingIsActive() const
{
    SmartPtr<SessionImpl> session = activeSession();
    return session && session->isRecording() && !session->isRecordingHidden() && !session->isPauseRecording();
}

void InRemoteAccessStateView::onSessionChanged(const SmartPtr<application::dm::Session>&)
{
    updateRemoteAccessIcons();
    updateRecordingIcon();
    updateButton();
}

void InRemoteAccessStateView::updateRemoteAccessIcons()
{
    if (meIsRemoteControlled())
        showStateIcon(mUi->labelRemoteAccessState, ":/client/remote_control_hover.png", "Ihr Supporter hat Fernzugriff");
    else
        showStateIcon(mUi->labelRemoteAccessState, ":/client/remote_control_normal.png",
                      "Ihr Supporter hat keinen Fernzugriff");
    if (meShowsScreen())
        showStateIcon(mUi->labelShowScreenState, ":/client/remote_view_hover.png", "Ihr Bildschirm wird übertragen");
    else
        showStateIcon(mUi->labelShowScreenState, ":/client/remote_view_normal.png",
                      "Ihr Bildschirm wird nicht übertragen");
}

// The customer is told of every recording that is neither hidden from him nor paused.
void InRemoteAccessStateView::updateRecordingIcon()
{
    if (recordingIsActive())
        showStateIcon(mUi->labelRecordingState, ":/shared/record_hover.png", "Die Fernwartung wird aufgezeichnet");
    else
        showStateIcon(mUi->labelRecordingState, ":/shared/record_normal.png",
                      "Die Fernwartung wird nicht aufgezeichnet");
}

void InRemoteAccessStateView::updateFileTransferIcon()
{
    if (!mUi)
        return;
    if (mLocalComputer && mLocalComputer->hasActiveFileTransfers())
        showStateIcon(mUi->labelFileTransferState, ":/shared/file_transfer_hover.png", "Dateien werden übertragen");
    else
        showStateIcon(mUi->labelFileTransferState, ":/shared/file_transfer_normal.png",
                      "Keine Dateien werden übertragen");
}

void InRemoteAccessStateView::updateButton()
{
    if (!mUi)
        return;
    const bool withoutKey = (mComputer && mComputer->isHotKeyDeactivated()) || hx::basic_service::IsMacOsX();
    mUi->pushButtonEmergencyStop->setText(withoutKey ? tr("NOT-AUS") : tr("NOT-AUS (F12)"));
    mUi->pushButtonEmergencyStop->setVisible(meShowsScreen());
}

void InRemoteAccessStateView::onHotKey()
{
    onEmergencyStop();
}

// The session tells that the control is gone only after it has answered: a press meanwhile, a
// double click or F12 after the click, would stop again and stack another warning. A stop of a
// former session holds none of the next back, and its late answer neither ends the next one's
// wait nor warns of it: each answer carries the serial of the session it came from.
void InRemoteAccessStateView::onEmergencyStop()
{
    if (!meIsRemoteControlled())
        return;
    const SmartPtr<SessionImpl> session = activeSession();
    if (session->serial() == mStoppingSerial)
        return;
    mStoppingSerial = session->serial();
    using hx::delegate::guardedCall;
    using hx::delegate::makeABind;
    const auto done = makeABind(guardedCall(this, &InRemoteAccessStateView::onEmergencyStopDone), mStoppingSerial);
    const auto failed = makeABind(guardedCall(this, &InRemoteAccessStateView::onEmergencyStopFailed), mStoppingSerial);
    session->invoke(
        "emergencyRemoteAccessStop", &SessionImpl::emergencyRemoteAccessStop, mLoggedOnUser->userIdentity(), done,
        bindLogError(mInquiryProjection->assignedSessionIdentity(), "Session::emergencyRemoteAccessStop", failed));
}

void InRemoteAccessStateView::onEmergencyStopFailed(hx::ErrorID, int32_t session)
{
    if (session == mStoppingSerial)
        mStoppingSerial = 0;
}

void InRemoteAccessStateView::onEmergencyStopDone(int32_t session)
{
    if (session != mStoppingSerial)
        return;
    mStoppingSerial = 0;
    QUVbasicDialog::showInfoDialog(this, QUVbasicDialog::LabelWarning, tr("Fernzugriff deaktiviert"),
                                   tr("Sie haben den Fernzugriff deaktiviert. Ihr Supporter muss den Zugriff erneut "
                                      "anfordern."),
                                   {});
}
