// The live read model's update: re-binds the objects the case names and refreshes the copies
// of its values. A lookup starts only when the case names another object than the reference
// holds, so the frequent small changes of a case cost comparisons of identity texts only. A
// failed lookup empties its reference; because an empty reference never matches what the case
// names, the next change of the case looks again; one the store timed out on, or answered with a
// record that could not be read, also goes again by itself after a pause. Answers are applied as
// they come while the case still names what was looked up.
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

std::string namedSession(const Inquiry& inquiry)
{
    return inquiry.assignedSession();
}

std::string namedSupporter(const Inquiry& inquiry)
{
    return inquiry.isAssigned() ? std::string(inquiry.assignedSupporter()->userIdentity()) : std::string();
}

std::string namedLastSupporter(const Inquiry& inquiry)
{
    const Inquiry::Owner last = inquiry.lastAssignedSupporter();
    return last ? std::string(last->userIdentity()) : std::string();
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

// The store answers each lookup in its own time: the record of a supporter or session the case
// has gone on from, or of that session's chat, or the time-out of its lookup, may come after the
// one it names now was bound, and would take the customer's window, and his postings, to the one
// he left, or leave him without any.
template <class T>
boost::function<void(const SmartPtr<T>&)> InquiryRdModelProjectionActive::whileNamed(
    Naming naming, const std::string& named, const boost::function<void(const SmartPtr<T>&)>& take)
{
    const auto run = service::threadAffineCall(this, &InquiryRdModelProjectionActive::runWhileNamed);
    return [run, naming, named, take](const SmartPtr<T>& found) { run(naming, named, [take, found] { take(found); }); };
}

DO_Binder::FailureCallback InquiryRdModelProjectionActive::whileNamed(Naming naming, const std::string& named,
                                                                      const FailureCallback& drop)
{
    const auto run = service::threadAffineCall(this, &InquiryRdModelProjectionActive::runWhileNamed);
    return [run, naming, named, drop](hx::ErrorID error) { run(naming, named, [drop, error] { drop(error); }); };
}

void InquiryRdModelProjectionActive::runWhileNamed(Naming naming, const std::string& named,
                                                   const boost::function<void()>& answer)
{
    if (mInquiry && naming(*mInquiry) == named)
        answer();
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
    const std::string named = namedSupporter(inquiry);
    objectRepository()->findDistributed(
        named,
        DO_Repository::typed(whileNamed<Supporter>(&namedSupporter, named,
                                                   bindExchangeAndSubscribeDO(&mAssignedSupporter, this, handler))),
        whileNamed(&namedSupporter, named, retriedLater(bindClearAndUnsubscribeDO(&mAssignedSupporter, this, handler))));
}

void InquiryRdModelProjectionActive::followLastAssignedSupporter(const Inquiry& inquiry)
{
    const Inquiry::Owner last = inquiry.lastAssignedSupporter();
    if (!last || isBoundTo(mLastAssignedSupporter, last))
        return;
    const auto handler = &InquiryRdModelProjectionActive::onDummyChanger;
    const std::string named = namedLastSupporter(inquiry);
    objectRepository()->findDistributed(
        named,
        DO_Repository::typed(whileNamed<Supporter>(&namedLastSupporter, named,
                                                   bindSetDO(&mLastAssignedSupporter, this, handler))),
        whileNamed(&namedLastSupporter, named, retriedLater(bindClearDO(&mLastAssignedSupporter, this, handler))));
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
    objectRepository()->findSessionByInquiry(
        mInquiry, whileNamed<Session>(&namedSession, address, bindExchangeAndSubscribeDO(&mAssignedSession, this, handler)),
        whileNamed(&namedSession, address, retriedLater(bindClearAndUnsubscribeDO(&mAssignedSession, this, handler))));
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
    // The chat belongs to the session it was asked for; once the case names another, its late
    // answer would take the place of that one's chat.
    const std::string session = mAssignedSession->getAddr();
    objectRepository()->findChat(
        mAssignedSession->sessionChatIdentity(),
        DO_Repository::typed(whileNamed<Chat>(&namedSession, session, bindSetDO(&mAssignedSessionChat, this, handler))),
        whileNamed(&namedSession, session, retriedLater(bindClearDO(&mAssignedSessionChat, this, handler))));
}

} // namespace application::dm
