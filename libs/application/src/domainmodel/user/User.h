#pragma once
// The abstract user: every person the system knows about (the console user, the logged-on
// user, the supporter). A distributed domain object owned by the process that created it;
// other processes work with copies that reach the owner through the remote functions this
// class registers. Declares the user's operations, the answers of the person at a computer,
// the user's place in the local computer's support case and the life-sign tests. Owner
// thread only, like every domain object.

#include "ErrorID.h"
#include "domainmodel/DistributedDO.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/user/LifeSignOfUser.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/TypedIdentities.h"
#include "domainmodel/values/UUID.h"
#include "os_abstraction/SystemAccount.h"
#include "smart_ptr/AliveCheck.h"
#include "startup/ProductEnums.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace application::dm {

class User : public DistributedDO {
public:
    // Where the user stands in the local computer's current support case; 2 is never set.
    enum LocalComputerInquiryState : int32_t {
        NoInquiry = 0,
        InquiryNew = 1,
        InquiryFinished = 4,
        InquiryErased = 8,
        InquiryAssigned = 16
    };
    // The answer of the person at a computer to a question asked there.
    enum UserAnswer : int32_t { Yes = 0, No = 1, TimedOut = 2, NoMoreSessions = 3, NotAskable = 4 };

    using Success = boost::function<void(const std::string&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Paths = std::vector<std::string>;
    // True when the caller (its home name) may call a function that acts on this computer.
    using CallerGuard = boost::function<bool(const std::string& caller)>;

    static std::string type() { return "User"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.8"; }
    // Registers the remote functions (on the owning copy also their receivers).
    void onCreationDone() override;

    virtual void joinInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure) = 0;
    virtual void joinInquiry_w_AgbsAccepted(const InquiryIdentity& inquiry, const Success& success,
                                            const Failure& failure) = 0;
    virtual void leaveInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure) = 0;
    virtual void downloadFrom(const UserIdentity& from, const SessionIdentity& session, const Paths& paths,
                              const Success& success, const Failure& failure) = 0;
    virtual void downloadToDirectory(const UserIdentity& from, const SessionIdentity& session, const Paths& paths,
                                     const std::string& folder, bool flag, const Success& success,
                                     const Failure& failure) = 0;
    virtual void uploadTo(const UserIdentity& to, const SessionIdentity& session, const Paths& paths,
                          const Success& success, const Failure& failure) = 0;
    virtual void uploadToDirectory(const UserIdentity& to, const SessionIdentity& session, const Paths& paths,
                                   const std::string& folder, bool flag, const Success& success,
                                   const Failure& failure) = 0;
    virtual void checkForExistingFiles(const Paths& paths, const Success& success, const Failure& failure) = 0;
    virtual void checkForExistingFilesInTargetPath(const Paths& paths, const std::string& folder,
                                                   const Success& success, const Failure& failure) = 0;
    virtual void doYouKnowThisUserWithRootRights(const ::service::SystemAccount& account, const Success& success,
                                                 const Failure& failure) = 0;
    virtual void startUpdate(const Success& success, const Failure& failure) = 0;
    virtual void installTool(const std::string& name, const std::string& path, const std::string& url,
                             const Success& success, const Failure& failure) = 0;

    virtual InquiryIdentity inquiryIdentity() const = 0;
    virtual bool isSameUser(const SmartPtr<User>& other) const = 0;
    virtual UserIdentity userIdentity() const = 0;
    virtual std::string displayName() const = 0;
    virtual void alias(const std::string& text) = 0;
    virtual std::string alias() const = 0;
    virtual std::string logonName() const = 0;
    virtual std::string logonPath() const = 0;
    virtual std::string hostName() const = 0;
    virtual melko::_OS os() const = 0;
    virtual ComputerIdentity computerIdentity() const = 0;
    virtual UUID computerUUID() const = 0;
    virtual UUID intranetUUID() const = 0;
    virtual WindowsSessionResourceIdentity resourceIdentity() const = 0;
    virtual bool isMyself() const = 0;
    virtual UAC_Level_State levelableState() const = 0;
    virtual uint32_t windowsSessionId() const = 0;
    virtual bool isInConsoleWindowsSession() const = 0;
    virtual bool isAlive() const = 0;
    virtual bool canShowDialogs() const = 0;
    virtual LifeSignOfUser lifeSign() const = 0;
    bool isSupporter() const { return getType() == "Supporter"; }
    bool isLoggedOnUser() const { return getType() == "LoggedOnUser"; }
    bool isConsole() const { return getType() == "ConsoleUser"; }
    virtual bool hasEnoughRightsToInstallRemoteHost() const = 0;
    virtual bool withinInquiry() const = 0;
    virtual LocalComputerInquiryState currentLocalComputerInquiryState() const = 0;

    static bool mainLifeSignEquals(LifeSignOfUser sign, LifeSignOfUser main) { return life_sign::mainEquals(sign, main); }
    static bool subLifeSignIs(LifeSignOfUser sign, LifeSignOfUser sub) { return life_sign::subIs(sign, sub); }

    // The check of callers of the functions that act on this computer or its user; without
    // one those functions refuse every remote caller (hx_AccessDenied).
    void setCallerGuard(const CallerGuard& guard) { mCallerGuard = guard; }

protected:
    // The guard for a receiver: this user's caller guard while the user exists, refusing
    // otherwise.
    CallerGuard guardOfThisUser() const;

private:
    CallerGuard mCallerGuard;
    hx::AliveCheck mAlive;
};

} // namespace application::dm
