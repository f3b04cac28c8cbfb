#pragma once
// The one implementation of the user shared by the console user, the logged-on user and the
// supporter: identity and names, the OS session and computer the user belongs to, the life
// sign (refreshed on the owning side at once and then every 1000 ms), the comparison of two
// users, the user record, and the owner's side of the remote functions (joining and leaving
// support cases, updates, tools, the root-rights question and the file checks). A copy
// changes only when a record is read or a setter is called. Owner thread only; answers of
// other objects that arrive after onShutdownBegin are dropped.

#include "delegate/CallBack.h"
#include "domainmodel/user/User.h"
#include "time/PeriodicTimer.h"

#include <cstdint>

namespace sl {
class Url;
}

namespace service {
class OS_AbstractionService;
}

namespace application::dm {

class Configuration;
class Inquiry;
class InquiryRdModelProjection;
class LocalComputerInquiry;

class UserImpl : public User {
public:
    using Cancel = boost::function<void()>;
    using ToolProgress = boost::function<void(int64_t done, int64_t total)>;
    using ToolProgressHook = boost::function<ToolProgress(const std::string& tool, const Cancel& cancel)>;

    enum ObtainRootRightsState : uint32_t { ObtainRootRightsIdle = 0, ObtainRootRightsRunning = 1 };

    // Empty searches for updates before startUpdate gives up.
    static constexpr int cMaxEmptyUpdateSearches = 3;

    UserImpl();
    ~UserImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;
    void serialize(sl::Message& message) const override;
    void deserialize(sl::Message& message, const melko::VersionInfo& version) override;

    void joinInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure) override;
    // This user's first attendance of a case he joins (Inquiry::attendVeryFirstTime): the
    // case's session may ask him for access before this computer has taken the case as its own.
    void attendCaseBeingJoined(const SmartPtr<Inquiry>& inquiry, const boost::function<void()>& done,
                               const Failure& failure);
    void joinInquiry_w_AgbsAccepted(const InquiryIdentity& inquiry, const Success& success,
                                    const Failure& failure) override;
    void leaveInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure) override;
    void downloadFrom(const UserIdentity& from, const SessionIdentity& session, const Paths& paths,
                      const Success& success, const Failure& failure) override;
    void downloadToDirectory(const UserIdentity& from, const SessionIdentity& session, const Paths& paths,
                             const std::string& folder, bool flag, const Success& success,
                             const Failure& failure) override;
    void uploadTo(const UserIdentity& to, const SessionIdentity& session, const Paths& paths, const Success& success,
                  const Failure& failure) override;
    void uploadToDirectory(const UserIdentity& to, const SessionIdentity& session, const Paths& paths,
                           const std::string& folder, bool flag, const Success& success,
                           const Failure& failure) override;
    void checkForExistingFiles(const Paths& paths, const Success& success, const Failure& failure) override;
    void checkForExistingFilesInTargetPath(const Paths& paths, const std::string& folder, const Success& success,
                                           const Failure& failure) override;
    void doYouKnowThisUserWithRootRights(const ::service::SystemAccount& account, const Success& success,
                                         const Failure& failure) override;
    void startUpdate(const Success& success, const Failure& failure) override;
    void installTool(const std::string& name, const std::string& path, const std::string& url,
                     const Success& success, const Failure& failure) override;
    // Starts this program once more with root rights for the person logged on here, who is
    // asked by the system (no password is taken): the account must name that person (no
    // name, "LOGON_USER" or the logon name), else hx_AccessDenied. One request at a time
    // (hx_ServiceAlreadyRunning meanwhile); the execute service's failure code, or the empty
    // result followed by hx_CanceldSubscription.
    void obtainRootRights(const ::service::SystemAccount& account, uint32_t waitMs, const Success& success,
                          const Failure& failure);
    ObtainRootRightsState obtainRootRightsState() const { return mObtainRootRightsState; }

    InquiryIdentity inquiryIdentity() const override { return mInquiry; }
    bool isSameUser(const SmartPtr<User>& other) const override;
    UserIdentity userIdentity() const override { return UserIdentity(getAddr()); }
    std::string displayName() const override;
    void alias(const std::string& text) override;
    std::string alias() const override { return mAlias; }
    std::string logonName() const override { return mLogonName; }
    std::string logonPath() const override;
    std::string hostName() const override { return mHostName; }
    melko::_OS os() const override { return mOs; }
    ComputerIdentity computerIdentity() const override { return mComputer; }
    UUID computerUUID() const override { return mComputerUUID; }
    UUID intranetUUID() const override { return mIntranetUUID; }
    WindowsSessionResourceIdentity resourceIdentity() const override;
    bool isMyself() const override { return !isForeignCopy(); }
    UAC_Level_State levelableState() const override { return mLevelable; }
    uint32_t windowsSessionId() const override { return mSessionId; }
    bool isInConsoleWindowsSession() const override { return mInConsole; }
    bool isAlive() const override;
    bool canShowDialogs() const override;
    LifeSignOfUser lifeSign() const override;
    bool hasEnoughRightsToInstallRemoteHost() const override;
    bool withinInquiry() const override { return !mInquiry.empty(); }
    LocalComputerInquiryState currentLocalComputerInquiryState() const override { return mState; }
    // Sets the computer without announcing it (before onCreationDone).
    virtual void set(const ComputerIdentity& computer) { mComputer = computer; }

    // Setters that announce a change only when the value differs.
    void logonName(const std::string& text);
    void computer(const Identity& identity);
    void computerUUID(const UUID& uuid);
    void intranetUUID(const UUID& uuid);
    void windowsSessionResource(const WindowsSessionResourceIdentity& identity);
    void inquiryIdentity(const InquiryIdentity& identity);
    void currentLocalComputerInquiryState(LocalComputerInquiryState state);
    void setMainLifeSign(LifeSignOfUser main);
    void setSubLifeSign(LifeSignOfUser flag);
    LifeSignOfUser storedLifeSign() const { return mLifeSign; }

    // One session-log event with this user's display name.
    void logEvent(LogID id);
    static void notifySuccess(const Success& success);
    // A join's success: the JSON message of one empty text, which a caller reads whether its
    // success takes the text, as the remote function's own does, or nothing.
    static void notifyJoined(const Success& success);
    static void fail(const Failure& failure, hx::ErrorID error);
    // The person's answer as the answer of a remote request, then hx_CanceldSubscription.
    static void forewardUserAnswer(UserAnswer answer, const Success& success, const Failure& failure);
    // The compact JSON text of a message with nothing in it.
    static std::string emptyResult();

    void hookToolDeployProgress(const ToolProgressHook& hook) { mToolProgressHook = hook; }
    void unhookToolDeployProgress() { mToolProgressHook.clear(); }
    void cancelUpdate(const std::string& url);

    SmartPtr<::service::OS_AbstractionService> osApi() const;
    SmartPtr<Configuration> configuration() const;
    // Tools come only from the hosts the configuration names for updates and tool configurations.
    bool isToolSource(const sl::Url& url) const;

    // One refresh of the owner (the timer's tick, every second): life sign, then OS-session
    // properties.
    void onTimer();

protected:
    // What the user reads from the configuration; empty without one.
    virtual ComputerIdentity configuredComputerIdentity() const;
    virtual std::string configuredUserAlias() const;
    virtual std::string configuredFileTransferTarget() const;

    void updateUserLifeSign();
    void updateWindowsSessionProperties();
    bool hasActiveDesktop() const;
    void evaluateLevelableState();
    void onConfigurationChanged();
    // Follows the local computer's current case from now on (console and logged-on user on
    // the owning side): its identity and state while this user is its participant.
    void bindLocalInquiries();
    void updateInquiryState();
    // The watcher of the local computer's current case; empty while this process has no
    // local computer.
    SmartPtr<LocalComputerInquiry> localComputerInquiry() const;
    // The join once the case's read model is there.
    void onReadModelForJoin(const SmartPtr<InquiryRdModelProjection>& found, bool termsAccepted,
                            const Success& success, const Failure& failure);
    // The case this user is joining, from its first attendance until this computer has taken
    // it as its own or the attendance failed; empty otherwise.
    SmartPtr<Inquiry> inquiryBeingJoined() const { return mJoining; }

private:
    void join(const InquiryIdentity& inquiry, bool termsAccepted, const Success& success, const Failure& failure);
    void onReadModelForLeave(const SmartPtr<InquiryRdModelProjection>& found, const Success& success,
                             const Failure& failure);
    void startUpdateRound(int emptySearches, const Success& success, const Failure& failure);
    void onLevelAppStartResult(hx::ErrorID error, const Success& success, const Failure& failure);
    void answerFileChecks(const Paths& paths, const std::string& folder, bool keepTrailingSeparator,
                          const Success& success);

    WindowsSessionResourceIdentity mResourceIdentity;
    ComputerIdentity mComputer;
    UUID mComputerUUID{std::string()};
    UUID mIntranetUUID{std::string()};
    std::string mLogonName;
    std::string mAlias;
    std::string mHostName;
    UAC_Level_State mLevelable = Levelable_by_Myself;
    // Unknown until the owner sets it or a record names it.
    melko::_OS mOs = melko::osUnknown;
    InquiryIdentity mInquiry;
    uint32_t mSessionId = 0xFFFFFFFF;
    LifeSignOfUser mLifeSign = life_sign::AtInteractiveDesktop;
    hx::time::PeriodicTimer mTimer;
    bool mInConsole = false;
    LocalComputerInquiryState mState = NoInquiry;
    ToolProgressHook mToolProgressHook;
    ObtainRootRightsState mObtainRootRightsState = ObtainRootRightsIdle;
    SmartPtr<Configuration> mConfiguration;
    SmartPtr<LocalComputerInquiry> mLocalInquiry;
    SmartPtr<Inquiry> mJoining;
};

} // namespace application::dm
