#pragma once
// The person logged on to this computer's operating system. Its owner follows the local
// computer's current support case and puts questions to the person through hooks that the
// views and the tray install (it never draws a dialog): permission for support, the
// Rareri-Doza installation, any confirmation. Without a hook nothing is granted: a question
// nobody can ask is refused, and only an explicit Yes grants. Every logged-on user is marked
// logged off when the application quits. Owner thread only.

#include "domainmodel/user/UserImpl.h"

#include <memory>

namespace application::dm {

class AboutToQuitCatcher;

class LoggedOnUser : public UserImpl {
public:
    using AnswerCallback = boost::function<void(UserAnswer)>;
    using AskForAllowInstallHook = boost::function<void(const AnswerCallback&)>;
    using StartDownloadAndInstallRHHook =
        boost::function<void(const CompanyAccountNameIdentity&, const Success&, const Failure&)>;
    using ConfirmationHook = boost::function<void(const AnswerCallback&, const UserIdentity& requester,
                                                  const std::string& title, const std::string& text)>;

    LoggedOnUser();
    ~LoggedOnUser() override;

    static std::string type() { return "LoggedOnUser"; }
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    void askForAllowRemoteSupport(const UserIdentity& requester, const Success& success, const Failure& failure);
    void askForAllowRemoteHostAccess(const UserIdentity& requester, const Success& success, const Failure& failure);
    void askForConfirmation(const UserIdentity& requester, const std::string& title, const std::string& text,
                            const LogID& event, const Success& success, const Failure& failure);
    // The remote "askForConfirmation": the person sees the product's own question of the log
    // event, never a title or text the caller chose; an event without one is not askable.
    void askForConfirmationOfEvent(const UserIdentity& requester, const std::string& callerTitle,
                                   const std::string& callerText, const LogID& event, const Success& success,
                                   const Failure& failure);
    void installRemoteHost(const ::service::SystemAccount& account, const CompanyAccountNameIdentity& company,
                           const Success& success, const Failure& failure);

    void hookAskForAllowInstall(const AskForAllowInstallHook& hook) { mAskForAllowInstallHook = hook; }
    void unhookAskForAllowInstall() { mAskForAllowInstallHook.clear(); }
    void hookStartDownloadAndInstallRH(const StartDownloadAndInstallRHHook& hook) { mStartDownloadAndInstallRHHook = hook; }
    void unhookStartDownloadAndInstallRH() { mStartDownloadAndInstallRHHook.clear(); }
    void hookGeneralConfirmationRequestFromMainView(const ConfirmationHook& hook) { mMainViewConfirmationHook = hook; }
    void unhookGeneralConfirmationRequestFromMainView() { mMainViewConfirmationHook.clear(); }
    void hookGeneralConfirmationRequestFromRHTray(const ConfirmationHook& hook) { mRhTrayConfirmationHook = hook; }
    void unhookGeneralConfirmationRequestFromRHTray() { mRhTrayConfirmationHook.clear(); }
    // The main view's hook when set, else the tray's (maybe empty).
    ConfirmationHook currentGeneralConfirmationCallback() const;

    void changeSubLifeSignAfterReceivingAboutToQuitSignal(LifeSignOfUser flag) { setSubLifeSign(flag); }

private:
    void initUserName();
    void registerAboutToQuitCatcherForLogoffOrRestart();
    void markLoggedOff();
    bool isProcessOfOwnCasesSupporter(const std::string& caller) const;
    // The remote "joinInquiry", "askForAllowRemoteSupport" and "askForAllowRemoteHostAccess",
    // each behind a guard that only notes its caller in the slot for the call that follows.
    void joinInquiryOfCaller(const InquiryIdentity& inquiry, const Success& success, const Failure& failure);
    void askForAllowRemoteSupportOfCaller(const UserIdentity& requester, const Success& success,
                                          const Failure& failure);
    void askForAllowRemoteHostAccessOfCaller(const UserIdentity& requester, const Success& success,
                                             const Failure& failure);
    // Takes the noted caller of the running question and judges it; a refusal is logged.
    bool admitsSupportQuestionOfCaller(const UserIdentity& requester);
    // Before this computer has taken a case: the caller is the process of the supporter of the
    // case this user is joining, and the requester is of its home.
    bool isJoinedCasesSupporterAsking(const std::string& caller, const UserIdentity& requester) const;
    CallerGuard notingCallerGuard(std::string LoggedOnUser::*slot);
    bool allowsRemoteHostAccess() const;
    void joinAccessCase(const std::string& caller, const SmartPtr<InquiryRdModelProjection>& found,
                        const Success& success, const Failure& failure);
    void onAskForInstallAnswer(UserAnswer answer, const CompanyAccountNameIdentity& company, const Success& success,
                               const Failure& failure);
    void startDownloadAndInstall(const CompanyAccountNameIdentity& company, const Success& success,
                                 const Failure& failure);

    AskForAllowInstallHook mAskForAllowInstallHook;
    StartDownloadAndInstallRHHook mStartDownloadAndInstallRHHook;
    ConfirmationHook mMainViewConfirmationHook;
    ConfirmationHook mRhTrayConfirmationHook;
    std::unique_ptr<AboutToQuitCatcher> mQuitCatcher;
    // The caller of the remote join or of either support question running right now; empty
    // otherwise.
    std::string mJoinCaller;
    std::string mSupportCaller;
    hx::AliveCheck mNotingGuardAlive;
};

} // namespace application::dm
