#include "domainmodel/session/AccessControlService.h"

#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "log/FullLog.h"
#include "presentation/RefuseUndecodable.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"

namespace application::dm {

namespace {

// The two callbacks of one request: the first answer claims it, every later one is dropped,
// because the asked side may follow its answer with a second one.
class OneAnswer : public hx::smart_ptr::Obj {
public:
    OneAnswer(const AccessControlService::Success& success, const AccessControlService::Failure& failure)
        : mSuccess(success), mFailure(failure)
    {
    }
    bool claim()
    {
        const bool first = !mClaimed;
        mClaimed = true;
        return first;
    }
    void agree() const { AccessControlService::signalizeAccessConfirmedW_Requesting(mSuccess); }
    void refuse(hx::ErrorID error) const
    {
        if (mFailure)
            mFailure(error);
    }

private:
    AccessControlService::Success mSuccess;
    AccessControlService::Failure mFailure;
    bool mClaimed = false;
};

bool isLoggedOnUser(const ClientInInquiryDescription& client)
{
    return client.lastingUserDescription()->userType() == LoggedOnUser::type();
}

} // namespace

AccessControlService::~AccessControlService()
{
    disconnect_all();
}

void AccessControlService::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits<1>::onShutdownBegin();
}

void AccessControlService::set(const SmartPtr<Supporter>& supporter)
{
    mSupporter = supporter;
}

void AccessControlService::set(const SmartPtr<Inquiry>& inquiry)
{
    exchangeAndSubscribeDO(inquiry, &mInquiry, this, &AccessControlService::onInquiryChanged);
}

void AccessControlService::set(const SmartPtr<RemoteAccessConfigurationValue>& configuration)
{
    mConfiguration = configuration;
}

void AccessControlService::requestAccessGranting(const Description& description, const Success& success,
                                                 const Failure& failure)
{
    if (isMyself(description))
        return signalizeAccessConfirmedWoRequesting(success);
    // The session can hear of a joiner before this service's own notice of the case's change
    // has come: without this the first customer's question was refused and never asked again.
    if (!isParticipant(description) && mInquiry && creationDone() && !shutdownBegun())
        syncLocalUserModel();
    if (!isParticipant(description)) {
        // Granting a stranger would record nothing and yet answer yes.
        hx::FullLog(hx::LogWarning) << "access requested for someone who is no participant: refused";
        return DistributedDO::postFailure(failure, hx::sl_WrongState);
    }
    if (hasAccessGranted(description))
        return signalizeAccessConfirmedWoRequesting(success);
    if (wasUserGrantedBeforeJoinSession(description) || !needAskUserForSupportPermission(description)) {
        grantAccess(description);
        return signalizeAccessConfirmedWoRequesting(success);
    }
    if (!objectRepository())
        return DistributedDO::postFailure(failure, hx::sl_ObjectIsFinishing);
    const auto alive = aliveProbe();
    objectRepository()->findUser(
        UserIdentity(description->userIdentity()),
        [this, alive, success, failure](const SmartPtr<User>& user) {
            if (!alive.hasConnectedSlots())
                return DistributedDO::postFailure(failure, hx::sl_ObjectIsFinishing);
            askUserForPermission(user, success, failure);
        },
        failure);
}

bool AccessControlService::isMyself(const Description& description) const
{
    return description && mSupporter && description->userIdentity() == mSupporter->getAddr();
}

bool AccessControlService::hasAccessGranted(const Description& description) const
{
    const UserAccess* entry = entryOf(description);
    if (!entry || !entry->accessGranted)
        return false;
    if (!entry->unavailable)
        return true;
    // Both stamps come from the monotonic process clock.
    const int64_t elapsed = static_cast<int64_t>(hx::time::time_ms()) - static_cast<int64_t>(entry->unavailableSince);
    return elapsed <= static_cast<int64_t>(mUnavailableGracePeriodMs);
}

bool AccessControlService::hasAccessGranted(const UserIdentity& identity) const
{
    return hasAccessGranted(findDescriptionOf(identity));
}

bool AccessControlService::wasUserGrantedBeforeJoinSession(const Description& description) const
{
    if (!description)
        return false;
    if (mGrantedUsers.count(UserIdentity(description->userIdentity())))
        return true;
    return mGrantToEverybody && !isRevoked(description);
}

bool AccessControlService::needAskUserForSupportPermission(const Description& description) const
{
    if (isRevoked(description))
        return true;
    const UserAccess* entry = entryOf(description);
    return !entry || entry->askForPermission;
}

bool AccessControlService::needAskUserForSupportPermission(const UserIdentity& identity) const
{
    return needAskUserForSupportPermission(findDescriptionOf(identity));
}

void AccessControlService::grantAccess(const Description& description)
{
    if (UserAccess* entry = entryOf(description)) {
        entry->accessGranted = true;
        entry->askForPermission = askPermissionByConfiguration();
    }
}

void AccessControlService::grantAccess(const UserIdentity& identity)
{
    mGrantedUsers.insert(identity);
    mRevokedUsers.erase(identity);
    grantAccess(findDescriptionOf(identity));
}

void AccessControlService::revokeAccessOf(const UserIdentity& identity)
{
    mGrantedUsers.erase(identity);
    mRevokedUsers.insert(identity);
    if (UserAccess* entry = entryOf(findDescriptionOf(identity))) {
        entry->accessGranted = false;
        entry->askForPermission = true;
    }
}

AccessControlService::Description AccessControlService::findDescriptionOf(const UserIdentity& identity) const
{
    if (!mInquiry)
        return Description();
    const auto client = mInquiry->clientsWithinInquiry().find(identity);
    return client ? client->lastingUserDescription() : Description();
}

AccessControlService::UserAccess AccessControlService::findUserAccessOf(const UserIdentity& identity) const
{
    if (identity.empty())
        return UserAccess();
    const UserAccess* entry = entryOf(findDescriptionOf(identity));
    return entry ? *entry : UserAccess();
}

void AccessControlService::askUserForPermission(const SmartPtr<User>& user, const Success& success,
                                                const Failure& failure)
{
    if (!user)
        return DistributedDO::postFailure(failure, hx::sl_WrongState);
    if (user->isLoggedOnUser())
        return ask(user, &LoggedOnUser::askForAllowRemoteSupport, success, failure, cCustomerAnswerWaitMs);
    if (user->isSupporter())
        return ask(user, &Supporter::askForAllowRemoteSupport, success, failure);
    grantConsoleUser(user, success, failure);
}

template <class Member>
void AccessControlService::ask(const SmartPtr<User>& user, Member member, const Success& success,
                               const Failure& failure, int answerWaitMs)
{
    const SmartPtr<OneAnswer> answer(new OneAnswer(success, failure));
    const UserIdentity asked = user->userIdentity();
    const auto home = hx::threading::currentThreadInfo();
    const auto alive = aliveProbe();
    // An agreement is taken on the service's thread; once its shutdown has begun nothing is
    // granted, and the requester still hears that the question ended. One that comes after the
    // asked person left the case is no consent: the session does not take it, and kept it would
    // show his screen on his return without asking him.
    const boost::function<void()> agreed = [this, alive, answer, asked, home] {
        if (!answer->claim())
            return;
        hx::threading::post2thread(home, hx::delegate::makeFunctorBox([this, alive, answer, asked] {
                                       if (!alive.hasConnectedSlots())
                                           return answer->refuse(hx::sl_ObjectIsFinishing);
                                       if (!findDescriptionOf(asked))
                                           return answer->refuse(hx::sl_WrongState);
                                       onLoggedOnUserAccessAnswer(asked, [answer](bool) { answer->agree(); });
                                   }));
    };
    // A failure without an error is no answer.
    const Failure refused = [answer](hx::ErrorID error) {
        if (error && answer->claim())
            answer->refuse(error);
    };
    const UserIdentity requester(mSupporter ? mSupporter->getAddr() : std::string());
    user->invokeSubscribe("askForAllowRemoteSupport", member, requester, sl::refuseUndecodable(agreed, refused),
                          refused);
    if (answerWaitMs > 0)
        endUnansweredAfter(answerWaitMs, home, refused);
}

// A customer whose client ended with the question open may never answer: his question ends for
// the asker as one that ran out.
void AccessControlService::endUnansweredAfter(int answerWaitMs, const SmartPtr<hx::threading::ThreadInfo>& home,
                                              const Failure& refused)
{
    hx::time::TimeOutTimer::start(
        answerWaitMs,
        [home, refused] {
            hx::threading::post2thread(home, hx::delegate::makeFunctorBox([refused] { refused(hx::sl_TimeOut); }));
        },
        "access question");
}

void AccessControlService::grantConsoleUser(const SmartPtr<User>& user, const Success& success,
                                            const Failure& failure)
{
    // Whoever sits at the console may be a logged-on user of that computer: he is the one to
    // ask, so the console does not stand in for him.
    if (mInquiry)
        for (const auto& client : mInquiry->getClients())
            if (client && client->isAvailable() && client->isWithinInquiry() && isLoggedOnUser(*client) &&
                client->computerIdentity() == user->computerIdentity()) {
                hx::FullLog(hx::LogWarning) << "a console user is not granted while a logged-on user is present";
                return DistributedDO::postFailure(failure, hx::hx_AccessDenied);
            }
    grantAccess(user->userIdentity());
    signalizeAccessConfirmedWoRequesting(success);
}

void AccessControlService::onLoggedOnUserAccessAnswer(const UserIdentity& identity, const Success& success)
{
    grantAccess(identity);
    signalizeAccessConfirmedW_Requesting(success);
}

void AccessControlService::signalizeAccessConfirmedWoRequesting(const Success& success)
{
    if (success)
        success(false);
}

void AccessControlService::signalizeAccessConfirmedW_Requesting(const Success& success)
{
    if (success)
        success(true);
}

void AccessControlService::syncLocalUserModel()
{
    for (const auto& client : mInquiry->getClients()) {
        if (!client)
            continue;
        if (!client->isWithinInquiry()) {
            mUserAccesses.erase(client->uuid());
            continue;
        }
        UserAccess fresh;
        fresh.description = client->lastingUserDescription();
        fresh.askForPermission = askPermissionByConfiguration();
        mUserAccesses.emplace(client->uuid(), fresh);
    }
}

void AccessControlService::updateAccessRights()
{
    const uint64_t now = hx::time::time_ms();
    for (const auto& client : mInquiry->getClients()) {
        if (!client)
            continue;
        const auto found = mUserAccesses.find(client->uuid());
        if (found == mUserAccesses.end())
            continue;
        found->second.unavailable = !client->isAvailable();
        if (found->second.unavailable)
            found->second.unavailableSince = now;
    }
}

void AccessControlService::onInquiryChanged()
{
    if (!creationDone() || shutdownBegun() || !mInquiry)
        return;
    syncLocalUserModel();
    updateAccessRights();
}

hx::delegate::signal<void()> AccessControlService::aliveProbe()
{
    hx::delegate::signal<void()> probe;
    probe.connect(this, &AccessControlService::onInquiryChanged);
    return probe;
}

bool AccessControlService::askPermissionByConfiguration() const
{
    return mConfiguration && mConfiguration->askForSupportPermissionByGuest;
}

bool AccessControlService::isParticipant(const Description& description) const
{
    return entryOf(description) != nullptr;
}

bool AccessControlService::isRevoked(const Description& description) const
{
    return description && mRevokedUsers.count(UserIdentity(description->userIdentity()));
}

const AccessControlService::UserAccess* AccessControlService::entryOf(const Description& description) const
{
    if (!description)
        return nullptr;
    const auto found = mUserAccesses.find(description->uuid());
    return found == mUserAccesses.end() ? nullptr : &found->second;
}

AccessControlService::UserAccess* AccessControlService::entryOf(const Description& description)
{
    return const_cast<UserAccess*>(static_cast<const AccessControlService*>(this)->entryOf(description));
}

} // namespace application::dm
