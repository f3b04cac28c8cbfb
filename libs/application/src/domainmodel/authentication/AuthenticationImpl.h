#pragma once
// The authentication over the process's authentication service ("auth::loginViaUserCredentials",
// "auth::logoff"). Answers reach it through calls bound to its owner thread that its shutdown
// cuts, so a late answer is dropped and its callback never runs. Its change announcements
// merge its own changes and the service's (connection up or down).

#include "auth/AuthService.h"
#include "domainmodel/authentication/Authentication.h"

namespace application::dm {

class AuthenticationImpl : public Authentication, public hx::delegate::CallBack {
public:
    AuthenticationImpl();
    ~AuthenticationImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void login_wAccount(const std::string& login, const std::string& password, const Done& done) override;
    void logoff(const Done& done) override;
    SmartPtr<::service::CompanyProperties> companyProperties() const override { return mCompanyProperties; }
    SmartPtr<::service::SupporterDescriptionValue> supporterConfig() const override { return mSupporterConfig; }
    CompanyAccountIdentity companyIdentity() const override { return mCompanyIdentity; }
    bool isLoggedIn() const override { return mLoggedIn; }
    DateTime lastLogon() const override { return mLastLogon; }
    bool isWorking() const override;

private:
    void onLoginViaCredentialsSuccess(const std::string& companyId,
                                      const SmartPtr<::service::CompanyProperties>& properties,
                                      const SmartPtr<::service::SupporterDescriptionValue>& supporter, Done done);
    void onLogOffSuccess(Done done);
    void onFailure(hx::ErrorID error, Done done);
    void reset(hx::ErrorID error);
    void setLoggedInOff(bool loggedIn);
    void companyProperties(const SmartPtr<::service::CompanyProperties>& properties);
    void companyIdentity(const CompanyAccountIdentity& identity);
    void supporterConfig(const SmartPtr<::service::SupporterDescriptionValue>& supporter);
    void updateLastLogon();
    const SmartPtr<::service::AuthService>& authService();

    CompanyAccountIdentity mCompanyIdentity;
    SmartPtr<::service::CompanyProperties> mCompanyProperties;
    bool mLoggedIn = false;
    SmartPtr<::service::AuthService> mAuthService;
    SmartPtr<::service::SupporterDescriptionValue> mSupporterConfig;
    DateTime mLastLogon;
};

} // namespace application::dm
