#include "domainmodel/authentication/AuthenticationImpl.h"

#include "domainmodel/ServerTime.h"
#include "service/ServiceRepository.h"
#include "service/ThreadAffineCall.h"

namespace application::dm {

using application::service::threadAffineCall;

AuthenticationImpl::AuthenticationImpl() : mCompanyProperties(new ::service::CompanyProperties) {}

AuthenticationImpl::~AuthenticationImpl()
{
    disconnect_all();
}

void AuthenticationImpl::onCreationDone()
{
    Authentication::onCreationDone();
    if (!authService())
        return;
    mAuthService->getChangeEvent().connect(this, &AuthenticationImpl::notifyChange,
                                           hx::threading::currentThreadInfo());
    mAuthService->notifyChange();
}

void AuthenticationImpl::onShutdownBegin()
{
    disconnect_all();
    Authentication::onShutdownBegin();
}

const SmartPtr<::service::AuthService>& AuthenticationImpl::authService()
{
    if (!mAuthService && serviceRepository())
        mAuthService = serviceRepository()->instance<::service::AuthService>();
    return mAuthService;
}

bool AuthenticationImpl::isWorking() const
{
    return mAuthService && mAuthService->isWorking();
}

void AuthenticationImpl::login_wAccount(const std::string& login, const std::string& password, const Done& done)
{
    const auto success = threadAffineCall(this, &AuthenticationImpl::onLoginViaCredentialsSuccess);
    const auto failure = threadAffineCall(this, &AuthenticationImpl::onFailure);
    const auto failed = [failure, done](hx::ErrorID error) { failure(error, done); };
    if (!authService())
        return failed(hx::sl_NotConnectedToServer);
    mAuthService->loginViaUserCredentials(
        login, password,
        [success, done](const std::string& companyId, const SmartPtr<::service::CompanyProperties>& properties,
                        const SmartPtr<::service::SupporterDescriptionValue>& supporter) {
            success(companyId, properties, supporter, done);
        },
        failed);
}

void AuthenticationImpl::logoff(const Done& done)
{
    const auto success = threadAffineCall(this, &AuthenticationImpl::onLogOffSuccess);
    const auto failure = threadAffineCall(this, &AuthenticationImpl::onFailure);
    const auto failed = [failure, done](hx::ErrorID error) { failure(error, done); };
    if (!authService())
        return failed(hx::sl_NotConnectedToServer);
    mAuthService->logoff([success, done] { success(done); }, failed);
}

void AuthenticationImpl::onLoginViaCredentialsSuccess(const std::string& companyId,
                                                      const SmartPtr<::service::CompanyProperties>& properties,
                                                      const SmartPtr<::service::SupporterDescriptionValue>& supporter,
                                                      Done done)
{
    setLoggedInOff(true);
    companyProperties(properties ? properties : SmartPtr<::service::CompanyProperties>(new ::service::CompanyProperties));
    companyIdentity(CompanyAccountIdentity(companyId));
    supporterConfig(supporter);
    updateLastLogon();
    lastError(hx::NoError);
    if (done)
        done(lastError());
}

void AuthenticationImpl::onLogOffSuccess(Done done)
{
    reset(hx::NoError);
    if (done)
        done(lastError());
}

void AuthenticationImpl::onFailure(hx::ErrorID error, Done done)
{
    reset(error);
    if (done)
        done(lastError());
}

void AuthenticationImpl::reset(hx::ErrorID error)
{
    setLoggedInOff(false);
    companyProperties(SmartPtr<::service::CompanyProperties>(new ::service::CompanyProperties));
    companyIdentity(CompanyAccountIdentity());
    lastError(error);
}

void AuthenticationImpl::setLoggedInOff(bool loggedIn)
{
    if (mLoggedIn == loggedIn)
        return;
    mLoggedIn = loggedIn;
    notifyChange();
}

void AuthenticationImpl::companyProperties(const SmartPtr<::service::CompanyProperties>& properties)
{
    if (mCompanyProperties.get() == properties.get())
        return;
    mCompanyProperties = properties;
    notifyChange();
}

void AuthenticationImpl::companyIdentity(const CompanyAccountIdentity& identity)
{
    if (mCompanyIdentity == identity)
        return;
    mCompanyIdentity = identity;
    notifyChange();
}

void AuthenticationImpl::supporterConfig(const SmartPtr<::service::SupporterDescriptionValue>& supporter)
{
    if (mSupporterConfig.get() == supporter.get())
        return;
    mSupporterConfig = supporter;
    notifyChange();
}

void AuthenticationImpl::updateLastLogon()
{
    mLastLogon = serverTimeOf(serviceRepository());
}

} // namespace application::dm
