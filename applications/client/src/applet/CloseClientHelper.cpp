// The domain model's signals come before Qt's headers, whose "emit" keyword would clash.
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"

#include "applet/CloseClientHelper.h"

#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/RequestSingleSessionClose.h"
#include "startup/Applet/AppEvent.h"

using application::AppEvent;
using application::dm::Inquiries;
using application::dm::InquiryIdentity;

namespace {

using CloseHelperQuestion = QUVbasicDialog* (*)(QWidget*, const RequestSingleSessionClose::YesAction&);

// The question for leaving a running session, by active file transfers, the customer's own
// request and a session that was opened for the remote host (which closes the module instead
// of showing the summary).
CloseHelperQuestion closeHelperLeaveQuestion(bool transfers, bool own, bool closeModule)
{
    static const CloseHelperQuestion questions[2][2][2] = {
        {{RequestSingleSessionClose::createAndShowForSessionLeaveToSummary,
          RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule},
         {RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCase,
          RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCase}},
        {{RequestSingleSessionClose::createAndShowForSessionLeaveToSummary_wActiveFileTransfers,
          RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers},
         {RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers,
          RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers}}};
    return questions[transfers][own][closeModule];
}

} // namespace

CloseClientHelper::CloseClientHelper(QWidget* parent, application::service::DO_Repository& objects,
                                     application::EventBus& bus,
                                     const SmartPtr<application::dm::LoggedOnUser>& user,
                                     const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry)
    : DM_AccessTools(&objects), EventBusEndpoint(&bus, cHistory), mUser(user), mInquiry(inquiry), mParent(parent)
{
}

CloseClientHelper::~CloseClientHelper()
{
    disconnect_all();
    if (mQuestion)
        mQuestion->resetInstance();
}

bool CloseClientHelper::isInRemoteAccess() const
{
    return mInquiry && mInquiry->isWithActiveRemoteAccess();
}

bool CloseClientHelper::closesCase(const std::string& identity) const
{
    return mInquiry && mInquiry->identity() == identity;
}

bool CloseClientHelper::hasActiveFileTransfers() const
{
    const SmartPtr<application::dm::LocalComputer> computer = objects()->instance<application::dm::LocalComputer>();
    return computer && computer->hasActiveFileTransfers();
}

bool CloseClientHelper::isOwnSupportCase() const
{
    return mInquiry && mInquiry->isAssignedClient(mUser) && mInquiry->reasonOfCreationIsA_SupportCaseByClient();
}

bool CloseClientHelper::startedForRemoteHost() const
{
    return mInquiry && mInquiry->reasonOfCreation() == application::dm::SessionForRemoteHostAccess;
}

void CloseClientHelper::startClosing()
{
    // Closed again (the window, the tray's "Beenden") while its question is open or its leave
    // has not answered: the first closing goes on alone, or the case would be left twice and the
    // second CLOSE_VIEW_EVENT would reach whatever state the first one led to.
    if (!mInquiry || mLeaving || (mQuestion && mQuestion->isVisible()))
        return;
    if (isInRemoteAccess() || mInquiry->lostAssignedSupporter()) {
        askForSessionLeave();
        return;
    }
    if (!mInquiry->isFinished() && mInquiry->isAssignedClient(mUser)) {
        mQuestion = RequestSingleSessionClose::createAndShowForCloseInquiryByClient(mParent, acceptance());
        return;
    }
    // A finished case, or one whose customer is somebody else, is closed without a question.
    destroyInquiry();
}

void CloseClientHelper::askForSessionLeave()
{
    mQuestion = closeHelperLeaveQuestion(hasActiveFileTransfers(), isOwnSupportCase(),
                                         startedForRemoteHost())(mParent, acceptance());
}

boost::function<void()> CloseClientHelper::acceptance()
{
    hx::delegate::signal<void()> accepted;
    accepted.connect(this, &CloseClientHelper::onRequestBoxAccepted, hx::threading::currentThreadInfo());
    return accepted;
}

void CloseClientHelper::onRequestBoxAccepted()
{
    mClosing = true;
    mLeaving = true;
    // A case that never had a supporter is the customer's alone: leaving it closes it too.
    if (mInquiry->isNew()) {
        if (const SmartPtr<application::dm::Inquiry> inquiry = mInquiry->inquiry())
            inquiry->close();
    }
    leaveInquiry(hx::NoError, mInquiry->identity());
}

void CloseClientHelper::destroyInquiry()
{
    mClosing = true;
    mLeaving = true;
    hx::delegate::signal<void(const SmartPtr<Inquiries>&)> found;
    found.connect(this, &CloseClientHelper::finishInquiry, hx::threading::currentThreadInfo());
    hx::delegate::signal<void(hx::ErrorID)> failed;
    failed.connect(this, &CloseClientHelper::onInquiriesNotFound, hx::threading::currentThreadInfo());
    objects()->findInquiriesFromCompanyAccountNameIdentity(
        mInquiry->companyNameIdentity(), application::service::DO_Repository::typed<Inquiries>(found),
        bindLogError(mInquiry->companyNameIdentity(), "User::findInquiriesFromCompanyAccountNameIdentity->finishInquiry",
                     failed));
}

void CloseClientHelper::finishInquiry(const SmartPtr<Inquiries>& list)
{
    if (list)
        list->closeInquiry(InquiryIdentity(mInquiry->identity()),
                           SmartPtr<application::dm::User>(mUser.get()));
    leaveInquiry(hx::NoError, mInquiry->identity());
}

// The customer leaves the case even when its list could not be found.
void CloseClientHelper::onInquiriesNotFound(hx::ErrorID error)
{
    leaveInquiry(error, mInquiry->identity());
}

// The view moves on only once the server has answered the leave, so that it never shows the
// case left while the customer is still listed in it.
void CloseClientHelper::leaveInquiry(hx::ErrorID, const std::string& identity)
{
    hx::delegate::signal<void()> answered;
    answered.connect(this, &CloseClientHelper::onLeaveAnswered, hx::threading::currentThreadInfo());
    if (!mUser) {
        hx::FullLog(hx::LogError) << "no logged-on user to leave the support case " << identity;
        answered();
        return;
    }
    mUser->leaveInquiry(
        InquiryIdentity(identity), [answered](const std::string&) { answered(); },
        bindLogError(mUser->userIdentity(), "User::leaveInquiry",
                     [answered](hx::ErrorID) { answered(); }));
}

// A view that stays after the answer (a leave the server refused) may be closed again.
void CloseClientHelper::onLeaveAnswered()
{
    mLeaving = false;
    post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
}
