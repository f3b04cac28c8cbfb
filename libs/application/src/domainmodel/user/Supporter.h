#pragma once
// The domain object of a supporter: a user with company-account data, contact data, a role
// set and the time of the last logon. The owning process binds it to the authentication,
// logs its person in and off (the account steps), ensures the computer's server record once
// connected and starts the supporter's file tasks; every other process holds a mirror that
// reads the serialized state and calls the owner's remote functions. Two questions may be put
// to the supporter through a hook of its user interface; without a hook they are denied.
// Owner thread (the main thread) only.

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountIdentity.h"
#include "domainmodel/authentication/CompanyAccountNameIdentity.h"
#include "domainmodel/user/UserImpl.h"
#include "domainmodel/values/DateTime.h"

#include <boost/function.hpp>

namespace application::dm {

class Authentication;
class InquiryRdModelProjection;
class SupporterConfig;

class Supporter : public UserImpl {
public:
    using AnswerCallback = boost::function<void(UserAnswer)>;
    // Asks the supporter; calls the answer callback once, from any thread.
    using ConfirmationHook = boost::function<void(const AnswerCallback& answer, const UserIdentity& asking,
                                                  const std::string& title, const std::string& message)>;
    using InquiryJoinedHook = boost::function<void(const InquiryIdentity&)>;
    using Done = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "Supporter"; }
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;
    void serialize(sl::Message& message) const override;
    void deserialize(sl::Message& message, const melko::VersionInfo& version) override;

    // Finds the support case, then enters the supporter as a first-time participant or
    // removes it (hx_DoesNotExists when it takes no part).
    void joinInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure) override;
    void leaveInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure) override;

    // File tasks through the task list. A download's folder, its links resolved, must lie
    // within the configured file-transfer folder, and each of its paths must end in a plain
    // file name (hx_AccessDenied otherwise); the task gets the resolved folder. Remote callers
    // need the caller guard.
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

    bool isSameUser(const SmartPtr<User>& other) const override;
    // The computer's UUID, "/" and the logon name.
    std::string logonPath() const override;
    // Handed to the configuration; without one nothing changes.
    void alias(const std::string& text) override;
    using UserImpl::alias;

    CompanyAccountIdentity companyAccountIdentity() const { return mCompanyAccountIdentity; }
    CompanyAccountNameIdentity companyAccountNameIdentity() const { return mCompanyAccountNameIdentity; }
    std::string accountName() const { return mAccountName; }
    std::string email() const { return mEmail; }
    std::string phone() const { return mPhone; }
    DateTime logonTime() const { return mLogonTime; }
    int32_t supporterRole() const { return mSupporterRole; }
    SmartPtr<SupporterConfig> supporterConfig() const { return mSupporterConfig; }
    // The local computer's server record was found or created (once, after connecting).
    bool computerRecordEnsured() const { return mComputerRecordEnsured; }
    // Each announces a change when the value differs.
    void companyAccountIdentity(const CompanyAccountIdentity& identity);
    void companyAccountNameIdentity(const CompanyAccountNameIdentity& identity);
    void logonTime(const DateTime& time);
    // Handed to the configuration; without one nothing changes.
    void email(const std::string& text);
    void phone(const std::string& text);

    void hookGeneralConfirmationRequest(const ConfirmationHook& hook) { mConfirmationHook = hook; }
    void unhookGeneralConfirmationRequest() { mConfirmationHook.clear(); }
    void hookInquiryJoinedCallback(const InquiryJoinedHook& hook) { mInquiryJoinedHook = hook; }
    void unhookInquiryJoinedCallback() { mInquiryJoinedHook.clear(); }

    // The account steps on the owner: credentials, configuration, company account. On a
    // mirror `done` hears sl_WrongState.
    void loginAsTeamAdmin(const std::string& accountName, const std::string& password, const Done& done);
    void logoff(const Done& done);
    bool isLoggedIn() const { return !mCompanyAccountIdentity.empty(); }

    // The remote functions, registered on every copy; the owner answers them.
    void askForJoinRemoteAccess(const InquiryIdentity& inquiry, const UserIdentity& asking, const Success& success,
                                const Failure& failure);
    void askForAllowRemoteSupport(const UserIdentity& asking, const Success& success, const Failure& failure);
    static void dummy(const Success& success) { notifySuccess(success); }

private:
    void onLoginResult(hx::ErrorID result, Done done);
    void onCompanyAccountFound(const SmartPtr<CompanyAccount>& account, Done done);
    void onCompanyAccountError(hx::ErrorID error, Done done);
    void onAccountForLogoff(const SmartPtr<DomainObject>& account, Done done);
    void onNoAccountForLogoff(hx::ErrorID error, Done done);
    void onSupporterConfigChanged();
    void onNetworkConnectionChanged();
    void onComputerRecord(const SmartPtr<DomainObject>& computer);
    // The folder resolved when it is the file-transfer folder or lies in it; empty otherwise.
    std::string folderInTransferFolder(const std::string& folder) const;
    void findCase(const InquiryIdentity& inquiry, bool attend, const Success& success, const Failure& failure);
    void onCaseFound(SmartPtr<InquiryRdModelProjection> found, bool attend, Success success, Failure failure);
    void onJoinAnswer(UserAnswer answer, InquiryIdentity inquiry, Success success, Failure failure);
    void onOwnJoinDone(InquiryIdentity inquiry, Success success);
    void onAllowAnswer(UserAnswer answer, Success success, Failure failure);
    SmartPtr<Supporter> self();

    SmartPtr<Authentication> mAuthentication;
    CompanyAccountIdentity mCompanyAccountIdentity;
    CompanyAccountNameIdentity mCompanyAccountNameIdentity;
    ConfirmationHook mConfirmationHook;
    InquiryJoinedHook mInquiryJoinedHook;
    SmartPtr<SupporterConfig> mSupporterConfig;
    std::string mEmail;
    std::string mPhone;
    std::string mAccountName;
    DateTime mLogonTime;
    int32_t mSupporterRole = 1;
    bool mComputerRecordEnsured = false;
};

} // namespace application::dm
