// The closing of a session: "close" stops the meter and the recorder, then the owning copy's
// reaction to its own changes carries it through the closing states, one check after the other,
// until it is closed; an observer of the session then erases it from its support case and only
// then answers the caller of "close".

#include "domainmodel/session/SessionImpl.h"

#include "domainmodel/DO_Observer.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"
#include "service/DO_Repository.h"

namespace application::dm {

void SessionImpl::close(const ResultCallback& result, const FailureCallback& failure)
{
    // The state stays open until the recorder has stopped, so a close among the queued calls
    // of that wait is refused by the flag.
    if (!isOpen() || mClosing) {
        notifyFailure(failure, hx::sl_WrongState);
        notifyChange();
        return;
    }
    // The repository may end and release the session among those queued calls.
    const SmartPtr<SessionImpl> self(this);
    mClosing = true;
    logUserEvent(mSessionOwner, LOG_SESSION_CLOSE);
    removeAllUserAtSessionClose();
    stopTaxameter();
    finallyStopRecorderAndWait();
    mClosing = false;
    // A shutdown among the queued calls has ended the session: nothing is left to close.
    if (shutdownBegun())
        return;
    setState(SESSION_STOPPING_RECORD);
    // The step chain was connected first, so for each announcement the watch sees the state
    // that the chain left. The observer holds itself until the watch is done.
    SmartPtr<DO_Observer> watch(
        new DO_Observer(SmartPtr<DomainObject>(this), [this, result, failure](bool* done) {
            awaitAndSignalizeClosedSession(done, result, failure);
        }));
}

void SessionImpl::removeAllUserAtSessionClose()
{
    if (!mInquiry)
        return;
    // Clients who were in the case before the session began stay in it.
    const ClientInInquiryDescriptions clients = participants();
    for (const auto& client : clients.entries())
        if (client && !(client->initialJoinDateTime() < mCreationTime))
            mInquiry->kickedBySupporter(client, Inquiry::Done(), Inquiry::Failure());
}

void SessionImpl::awaitAndSignalizeClosedSession(bool* done, const ResultCallback& result,
                                                 const FailureCallback& failure)
{
    if (!isClosed()) {
        *done = false;
        return;
    }
    *done = true;
    if (!mInquiry) {
        notifySuccess(result);
        return;
    }
    mInquiry->eraseSession(hx::NoError, SessionIdentity(getAddr()), [result] { notifySuccess(result); },
                           [failure](hx::ErrorID error) { notifyFailure(failure, error); });
}

// The step chain ----------------------------------------------------------------------------------

void SessionImpl::onSessionChanged()
{
    checkForSessionRecordStopped();
    checkForStartCollectingComments();
    checkForSessionEndComments();
    checkForGenerateReport();
}

void SessionImpl::checkForSessionRecordStopped()
{
    if (is(SESSION_STOPPING_RECORD) && !isRecording() && !isPauseRecording())
        setState(SESSION_START_COLLECTING_COMMENTS);
}

void SessionImpl::checkForStartCollectingComments()
{
    if (!is(SESSION_START_COLLECTING_COMMENTS))
        return;
    setState(SESSION_COLLECTING_INQUIRY_COMMENTS);
    completeComments();
}

void SessionImpl::checkForSessionEndComments()
{
    if (!is(SESSION_COLLECTING_COMMENTS))
        return;
    configureSessionEndComments();
    if (mActiveComments.empty())
        setState(SESSION_GENERATE_REPORT);
}

void SessionImpl::checkForGenerateReport()
{
    if (!is(SESSION_GENERATE_REPORT))
        return;
    if (!mConfiguration->generateReport) {
        setState(SESSION_CLOSED);
        return;
    }
    setState(SESSION_GENERATING_REPORT);
    startGenerateReport();
}

void SessionImpl::completeComments()
{
    if (!mInquiry || !mInquiry->reasonOfCreationIsAnSupportCase() || !objectRepository()) {
        finishCollectingComments();
        return;
    }
    const Identity description(mInquiry->descriptionIdentity());
    SmartPtr<SessionImpl> self(this);
    const SmartPtr<Inquiry> inquiry = mInquiry;
    // A failed look-up only loses the standard comments of the case; closing goes on.
    objectRepository()->findOnServer(
        description,
        [self, inquiry](const SmartPtr<DomainObject>& found) {
            self->onInquiryDescriptionForLogFound(SmartPtr<InquiryDescription>(dynamic_cast<InquiryDescription*>(found.get())),
                                                  inquiry);
        },
        bindLogWarning(description, "findOnServer->onInquiryDescriptionForLogFound",
                       [self](hx::ErrorID) { self->finishCollectingComments(); }));
}

void SessionImpl::finishCollectingComments()
{
    if (is(SESSION_COLLECTING_INQUIRY_COMMENTS))
        setState(SESSION_COLLECTING_COMMENTS);
}

void SessionImpl::startGenerateReport()
{
    const SmartPtr<TaskList> taskList = tasks();
    // Without a task list no report can be started, which counts as a finished report.
    if (!taskList || !mLogPaths) {
        onReportCreationDone();
        return;
    }
    SmartPtr<SessionImpl> self(this);
    taskList->createAndStartCreateReportTask(mLogPaths->logFile(), [self] { self->onReportCreationDone(); });
}

void SessionImpl::onReportCreationDone()
{
    setState(SESSION_CLOSED);
}

} // namespace application::dm
