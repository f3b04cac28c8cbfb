// The live read model's update: re-binds the objects the case names and refreshes the copies
// of its values. A lookup starts only when the case names another object than the reference
// holds, so the frequent small changes of a case cost comparisons of identity texts only. A
// failed lookup empties its reference; because an empty reference never matches what the case
// names, the next change of the case looks again; one the store timed out on, or answered with a
// record that could not be read, also goes again by itself after a pause. Answers are applied as
// they come.
#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"

namespace application::dm {

namespace {

using service::DO_Repository;

// Stores the new value and tells whether it differed.
template <class T> bool refreshed(T& copy, const T& value)
{
    if (copy == value)
        return false;
    copy = value;
    return true;
}

bool isBoundTo(const SmartPtr<Supporter>& reference, const Inquiry::Owner& named)
{
    return reference && reference->userIdentity() == named->userIdentity();
}

} // namespace

void InquiryRdModelProjectionActive::onInquiryChange()
{
    if (!mInquiry)
        return;
    const SmartPtr<Inquiry> inquiry = mInquiry;
    // The change looks up what is missing itself: a retry still armed has nothing left to do,
    // and the next time-out waits the first pause again.
    mLookupRetry.stopAndResetPause();
    followReferences(*inquiry);
    if (refreshCopies(*inquiry))
        notifyChange();
}

void InquiryRdModelProjectionActive::followReferences(const Inquiry& inquiry)
{
    followAssignedSupporter(inquiry);
    followLastAssignedSupporter(inquiry);
    followClient(inquiry);
    followSession(inquiry);
    followDescription();
}

// Nothing else looks a reference up again before the case changes, which may not happen while
// the supporter works in the session: until then the model would lack its session (the
// customer's window shows no remote access), supporter, customer, description or the session's
// chat.
DO_Binder::FailureCallback InquiryRdModelProjectionActive::retriedLater(const FailureCallback& clear)
{
    return clearedThen(clear, service::threadAffineCall(this, &InquiryRdModelProjectionActive::onLookupFailed));
}

// A store that timed out or sent an unreadable record may answer a moment later.
void InquiryRdModelProjectionActive::onLookupFailed(hx::ErrorID error)
{
    if (service::storeMayAnswerLater(error))
        mLookupRetry.arm(service::threadAffineCall(this, &InquiryRdModelProjectionActive::retryLookups));
}

// A retry that the case's change overtook has nothing to do: the change looked up itself.
void InquiryRdModelProjectionActive::retryLookups()
{
    if (!mLookupRetry.fired())
        return;
    if (const SmartPtr<Inquiry> inquiry = mInquiry)
        followReferences(*inquiry);
}

void InquiryRdModelProjectionActive::followAssignedSupporter(const Inquiry& inquiry)
{
    const auto handler = &InquiryRdModelProjectionActive::onSupporterChange;
    if (!inquiry.isAssigned())
        return exchangeAndSubscribeDO(SmartPtr<Supporter>(), &mAssignedSupporter, this, handler);
    if (isBoundTo(mAssignedSupporter, inquiry.assignedSupporter()))
        return;
    objectRepository()->findDistributed(
        inquiry.assignedSupporter()->userIdentity(),
        DO_Repository::typed(bindExchangeAndSubscribeDO(&mAssignedSupporter, this, handler)),
        retriedLater(bindClearAndUnsubscribeDO(&mAssignedSupporter, this, handler)));
}

void InquiryRdModelProjectionActive::followLastAssignedSupporter(const Inquiry& inquiry)
{
    const Inquiry::Owner last = inquiry.lastAssignedSupporter();
    if (!last || isBoundTo(mLastAssignedSupporter, last))
        return;
    const auto handler = &InquiryRdModelProjectionActive::onDummyChanger;
    objectRepository()->findDistributed(last->userIdentity(),
                                        DO_Repository::typed(bindSetDO(&mLastAssignedSupporter, this, handler)),
                                        retriedLater(bindClearDO(&mLastAssignedSupporter, this, handler)));
}

void InquiryRdModelProjectionActive::followClient(const Inquiry& inquiry)
{
    const auto handler = &InquiryRdModelProjectionActive::onClientChange;
    const UserIdentity client = inquiry.assignedClient();
    if (client.empty())
        return exchangeAndSubscribeDO(SmartPtr<LoggedOnUser>(), &mAssignedClient, this, handler);
    if (mAssignedClient && mAssignedClient->userIdentity() == client)
        return;
    objectRepository()->findDistributed(client,
                                        DO_Repository::typed(bindExchangeAndSubscribeDO(&mAssignedClient, this, handler)),
                                        retriedLater(bindClearAndUnsubscribeDO(&mAssignedClient, this, handler)));
}

void InquiryRdModelProjectionActive::followSession(const Inquiry& inquiry)
{
    const auto handler = &InquiryRdModelProjectionActive::onSessionChange;
    const std::string address = inquiry.assignedSession();
    if (address.empty()) {
        if (mAssignedSession)
            mLastAssignedSession = mAssignedSession;
        return exchangeAndSubscribeDO(SmartPtr<Session>(), &mAssignedSession, this, handler);
    }
    // The session's chat is looked up with each change of the session; a quiet session would
    // else keep a chat whose lookup failed missing, and postings would not reach it. Only the
    // session the case names: a chat of the one it leaves could come back after the new one's.
    if (mAssignedSession && mAssignedSession->getAddr() == address) {
        if (!mAssignedSessionChat)
            followSessionChat();
        return;
    }
    objectRepository()->findSessionByInquiry(mInquiry, bindExchangeAndSubscribeDO(&mAssignedSession, this, handler),
                                             retriedLater(bindClearAndUnsubscribeDO(&mAssignedSession, this, handler)));
}

void InquiryRdModelProjectionActive::followDescription()
{
    const auto handler = &InquiryRdModelProjectionActive::notifyChange;
    const std::string named = inquiryDescriptionIdentity();
    if (named.empty())
        return exchangeAndSubscribeDO(SmartPtr<InquiryDescription>(), &mDescription, this, handler);
    if (mDescription && mDescription->getIdentity() == named)
        return;
    objectRepository()->findOnServer(
        Identity(named), DO_Repository::typed(bindExchangeAndSubscribeDO(&mDescription, this, handler)),
        retriedLater(bindClearAndUnsubscribeDO(&mDescription, this, handler)));
}

bool InquiryRdModelProjectionActive::refreshCopies(const Inquiry& inquiry)
{
    bool changed = refreshed(mCreationTime, inquiry.creationTime());
    // A description object whose lookup has just started is not compared in this run: its
    // arrival announces itself, and the copy follows at the next run.
    changed = refreshed(mDescriptionContent, descriptionContent()) || changed;
    changed = refreshed(mTitle, inquiry.descriptionTitle()) || changed;
    changed = refreshClientInformation(inquiry) || changed;
    changed = refreshed(mReasonOfCreation, inquiry.reasonOfCreation()) || changed;
    changed = refreshed(mLastAssignedSessionEndTime, inquiry.lastAssignedSessionTime()) || changed;
    changed = refreshed(mExplicitState, static_cast<int32_t>(inquiry.explicitState())) || changed;
    changed = refreshRecordRemoved(inquiry) || changed;
    return changed;
}

// Only a record that was on the server can be reported removed: a case not yet stored is not
// ended. A lost connection leaves the record's flag alone.
bool InquiryRdModelProjectionActive::refreshRecordRemoved(const Inquiry& inquiry)
{
    if (inquiry.isAliveOnServer()) {
        mSeenOnServer = true;
        return false;
    }
    return mSeenOnServer && refreshed(mRecordRemoved, true);
}

bool InquiryRdModelProjectionActive::refreshClientInformation(const Inquiry& inquiry)
{
    const SmartPtr<Inquiry::InquiryClientInformation> client = inquiry.clientInformation();
    bool changed = refreshed(mClientName, client ? client->name : std::string());
    changed = refreshed(mClientPhone, client ? client->phone : std::string()) || changed;
    changed = refreshed(mClientId, client ? client->customerNumber : std::string()) || changed;
    changed = refreshed(mClientCompanyName, client ? client->companyName : std::string()) || changed;
    return changed;
}

void InquiryRdModelProjectionActive::onSessionChange()
{
    mSessionChanged(mAssignedSession);
    followSessionChat();
    notifyChange();
}

void InquiryRdModelProjectionActive::followSessionChat()
{
    const auto handler = &InquiryRdModelProjectionActive::onDummyChanger;
    if (!mAssignedSession || isFinished() || isErased())
        return clearDO(hx::ErrorID(), &mAssignedSessionChat, this, handler);
    objectRepository()->findChat(mAssignedSession->sessionChatIdentity(),
                                 DO_Repository::typed(bindSetDO(&mAssignedSessionChat, this, handler)),
                                 retriedLater(bindClearDO(&mAssignedSessionChat, this, handler)));
}

} // namespace application::dm
