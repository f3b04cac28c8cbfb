#pragma once
// A remote-access session as a distributed object of its owning process; the repository
// facade finds it by address. The session class of the session subsystem implements it; the
// defaults here answer for a session that is not open and has nobody in it. Its change
// announcement follows presenter, controller, participants and state. Owner thread only, like
// every distributed object.

#include "domainmodel/DistributedDO.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "domainmodel/values/TypedIdentities.h"

#include <cstdint>
#include <string>

namespace application::dm {

class RemoteAccessConfigurationValue;
class User;

class Session : public DistributedDO {
public:
    static std::string type() { return "Session"; }
    std::string getType() const override { return type(); }

    // The participant who presents his screen and the one who controls it; empty for nobody.
    virtual SmartPtr<LastingUserDescription> currentPresentingParticipant() const { return {}; }
    virtual SmartPtr<LastingUserDescription> currentControlingParticipant() const { return {}; }
    // Their user identities; an empty text for nobody.
    virtual UserIdentity currentPresentingParticipantIdentity() const { return {}; }
    virtual UserIdentity currentControlingParticipantIdentity() const { return {}; }
    // Open, and the participants together with the owner include that user identity text.
    virtual bool isInSession(const UserIdentity&) const { return false; }
    // The user is among the participants, the owner included.
    virtual bool isSessionParticipant(const SmartPtr<User>&) const { return false; }
    // The state is "open", whether or not this copy is synchronised yet.
    virtual bool isOpen() const { return false; }
    // Open, and the distributed object fully synchronised.
    virtual bool isOpenAndInSync() const { return false; }
    virtual SessionNameIdentity sessionNameIdentity() const { return {}; }
    // The lock code of the session's name record.
    virtual std::string sessionNameLockCode() const { return {}; }
    virtual ChatIdentity sessionChatIdentity() const { return {}; }
    // The session's own configuration object, not a copy; empty before the owner set one.
    virtual SmartPtr<RemoteAccessConfigurationValue> remoteAccessConfig() const { return {}; }
    // When the owning copy made the session; the zero time before that.
    virtual DateTime creationTime() const { return {}; }
    // How long the session has lasted, in seconds; 0 before it was made.
    virtual int64_t durationSec() const { return 0; }
    // The splash screen the customer sees when the session ends.
    virtual SplashScreenUrlValue guestEndSplashScreenUrl() const { return {}; }
    // The identity text of the session's time meter; empty for a session without one.
    virtual std::string taxameterIdentity() const { return {}; }
    // The remote function "close": ends the session for everybody in it. A session that is not
    // open has nothing to end and answers the empty result on a later turn.
    virtual void close(const ResultCallback& result, const FailureCallback&)
    {
        if (!result.empty())
            hx::threading::post2current(hx::delegate::makeFunctorBox([result] { result("[]"); }));
    }
    // Stops waiting for the closing comments still outstanding; a session that waits for none
    // has nothing to stop.
    virtual void ignoreRemainingComments() {}
    // Whether the user presents his screen now.
    virtual bool isCurrentPresentingParticipant(const SmartPtr<User>&) const { return false; }
    // The recording as the customer's trays show it: running, paused, or hidden from the user.
    virtual bool isRecording() const { return false; }
    virtual bool isPauseRecording() const { return false; }
    virtual bool isRecordingHidden() const { return false; }
    // The supporter asked for the Rareri-Doza's window to stay minimised during the access.
    virtual bool hasToMinimizeRH_Module() const { return false; }
};

} // namespace application::dm
