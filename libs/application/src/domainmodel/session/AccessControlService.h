#pragma once
// Decides, for the participants of one support case, whether the session's supporter may
// have access to them. Before the session shows a participant's screen it asks here; the
// answer comes at once when nobody needs to be asked, otherwise the participant's own user
// object puts the question to the person ("askForAllowRemoteSupport").
//
// One access entry per participant within the case, mirrored from the case at each of its
// changes, and the identities granted (or revoked) by identity, remembered while their
// participant is absent. A granted participant who becomes unavailable keeps access for one
// hour of the monotonic process clock, so a changed wall clock neither shortens nor lengthens
// it.
//
// Consent is never assumed: a question that cannot be asked, is refused, times out or whose
// answer cannot be read ends in the failure callback, and every request gets exactly one
// answer; a customer's question that has no answer after a minute ends as timed out. A revoked identity is asked again even while everybody was granted, and a console
// user is granted without a question only while no logged-on user is on his computer.
//
// Made by the session through the repository (supporter, support case, configuration, then
// onCreationDone). Bound to the thread of the domain objects; no locks.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/TypedIdentities.h"
#include "domainmodel/values/UUID.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <set>

namespace hx::threading {
class ThreadInfo;
}

namespace application::dm {

class Computer;
class Inquiry;
class LastingUserDescription;
class RemoteAccessConfigurationValue;
class Supporter;
class User;

class AccessControlService : public DomainObjectTraits<1>, public hx::delegate::CallBack, public DO_Shortcuts {
public:
    using Description = SmartPtr<LastingUserDescription>;
    // The bool says how access was confirmed: true when a person was asked now and agreed.
    using Success = boost::function<void(bool)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    // The access entry of one participant, copied out by findUserAccessOf.
    struct UserAccess {
        Description description;
        bool accessGranted = false;
        bool askForPermission = false;
        bool unavailable = false;
        // Milliseconds of the monotonic process clock when he was last found unavailable.
        uint64_t unavailableSince = 0;
    };

    static constexpr uint32_t cUnavailableGracePeriodMs = 3600000;
    // The customer's question waits up to 10 s for his computer's case and then 30 s for him;
    // an answer still missing after this long will not come.
    static constexpr int cCustomerAnswerWaitMs = 60000;

    AccessControlService() = default;
    ~AccessControlService() override;

    static std::string type() { return "AccessControlService"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onShutdownBegin() override;

    void set(const SmartPtr<Supporter>& supporter);
    // Follows the case's changes; the case announces itself once.
    void set(const SmartPtr<Inquiry>& inquiry);
    void set(const SmartPtr<RemoteAccessConfigurationValue>& configuration);

    // Exactly one of the callbacks is called, at once or in a later turn. A description that
    // is empty or no participant of the case (other than the supporter himself) is refused
    // with sl_WrongState before anyone is asked, and so is an agreement that comes after the
    // asked person left the case, which grants nothing.
    void requestAccessGranting(const Description& description, const Success& success, const Failure& failure);

    bool isMyself(const Description& description) const;
    bool hasAccessGranted(const Description& description) const;
    bool hasAccessGranted(const UserIdentity& identity) const;
    bool wasUserGrantedBeforeJoinSession(const Description& description) const;
    bool needAskUserForSupportPermission(const Description& description) const;
    bool needAskUserForSupportPermission(const UserIdentity& identity) const;

    void grantAccess(const Description& description);
    // Remembers the identity as granted and lifts an earlier revocation.
    void grantAccess(const UserIdentity& identity);
    void grantAccessToEverybody() { mGrantToEverybody = true; }
    // Also withdraws the identity from grant-to-everybody until it is granted again.
    void revokeAccessOf(const UserIdentity& identity);

    Description findDescriptionOf(const UserIdentity& identity) const;
    UserAccess findUserAccessOf(const UserIdentity& identity) const;

    void askUserForPermission(const SmartPtr<User>& user, const Success& success, const Failure& failure);
    void onLoggedOnUserAccessAnswer(const UserIdentity& identity, const Success& success);
    static void signalizeAccessConfirmedWoRequesting(const Success& success);
    static void signalizeAccessConfirmedW_Requesting(const Success& success);

    // The two steps run at every handled change of the case.
    void syncLocalUserModel();
    void updateAccessRights();

private:
    void onInquiryChanged();
    // The question through the user's remote function, answered once; with a wait, it ends as
    // timed out when no answer came within that many milliseconds.
    template <class Member>
    void ask(const SmartPtr<User>& user, Member member, const Success& success, const Failure& failure,
             int answerWaitMs = 0);
    static void endUnansweredAfter(int answerWaitMs, const SmartPtr<hx::threading::ThreadInfo>& home,
                                   const Failure& refused);
    void grantConsoleUser(const SmartPtr<User>& user, const Success& success, const Failure& failure);
    void onConsoleComputerFound(const UserIdentity& identity, const SmartPtr<Computer>& computer,
                                const Success& success, const Failure& failure);
    // Connected to this service until its shutdown begins or it ends: an answer that arrives
    // later finds no slot and reaches nothing of the service. Never called.
    hx::delegate::signal<void()> aliveProbe();
    bool askPermissionByConfiguration() const;
    bool isParticipant(const Description& description) const;
    bool isRevoked(const Description& description) const;
    const UserAccess* entryOf(const Description& description) const;
    UserAccess* entryOf(const Description& description);

    SmartPtr<Inquiry> mInquiry;
    std::map<UUID, UserAccess> mUserAccesses;
    std::set<UserIdentity> mGrantedUsers;
    // Revoked identities that grant-to-everybody no longer covers.
    std::set<UserIdentity> mRevokedUsers;
    bool mGrantToEverybody = false;
    SmartPtr<Supporter> mSupporter;
    SmartPtr<RemoteAccessConfigurationValue> mConfiguration;
    uint32_t mUnavailableGracePeriodMs = cUnavailableGracePeriodMs;
};

} // namespace application::dm
