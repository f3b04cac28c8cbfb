#include "auth/AuthService.h"

#include "auth/ServerCall.h"
#include "log/FullLog.h"
#include "middleware/common/JsonParams.h"
#include "presentation/ArgCoder.h"
#include "presentation/RefuseUndecodable.h"

namespace service {

namespace {

const std::string cLogin = "auth::loginViaUserCredentials";
const std::string cLogoff = "auth::logoff";
const std::string cIdentify = "auth::identify";
const std::string cBindEndpoint = "auth::bindEndpoint";

using Company = SmartPtr<CompanyProperties>;
using Supporter = SmartPtr<SupporterDescriptionValue>;

// The caller waits for its one answer: an answer without its values fails the call.
void refuseMissingValue(const char* method, const AuthService::FailureCallback& onFailure)
{
    hx::FullLog(hx::LogError) << "the answer of " << method << " lacks a value";
    if (onFailure)
        onFailure(hx::sl_DataContentError);
}

} // namespace

AuthService::AuthService() : mOwner(hx::threading::currentThreadInfo()) {}

AuthService::~AuthService()
{
    disconnect_all();
}

void AuthService::onCreationDone()
{
    Service::onCreationDone();
    if (!rpc())
        return;
    mRpc->getChangeEvent().connect(this, &AuthService::notifyChange, mOwner);
    mRpc->notifyChange();
}

void AuthService::onShutdownBegin()
{
    disconnect_all();
    Service::onShutdownBegin();
}

const SmartPtr<RpcService>& AuthService::rpc()
{
    if (!mRpc)
        mRpc = instance<RpcService>();
    return mRpc;
}

void AuthService::loginViaUserCredentials(const std::string& accountName, const std::string& password,
                                          const LoginSuccess& onSuccess, const FailureCallback& onFailure)
{
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    boost::function<void(const std::string&, const std::string&, const Supporter&, const Company&)> decoded =
        [owner, onSuccess, onFailure](const std::string& companyId, const std::string&, const Supporter& supporter,
                                      const Company& company) {
            if (!supporter || !company)
                return refuseMissingValue("auth::loginViaUserCredentials", onFailure);
            if (onSuccess)
                hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([onSuccess, companyId, company, supporter] {
                                               onSuccess(companyId, company, supporter);
                                           }));
        };
    callServer(rpc(), cLogin, middleware::jsonParams(accountName, password),
               sl::OnRpcSuccess(sl::refuseUndecodable(decoded, onFailure)), onFailure);
}

void AuthService::logoff(const NoValue& onSuccess, const FailureCallback& onFailure)
{
    callServer(rpc(), cLogoff, "[]", ignoringResult(onSuccess), onFailure);
}

void AuthService::identifyCompany(const std::string& companyId, const IdentifySuccess& onSuccess,
                                  const FailureCallback& onFailure)
{
    boost::function<void(const Company&)> decoded = [onSuccess, onFailure](const Company& company) {
        if (!company)
            return refuseMissingValue("auth::identify", onFailure);
        if (onSuccess)
            onSuccess(company);
    };
    callServer(rpc(), cIdentify, middleware::jsonParams(companyId),
               sl::OnRpcSuccess(sl::refuseUndecodable(decoded, onFailure)), onFailure);
}

void AuthService::bindEndpoint(const std::string& endpointName, const std::string& code, const NoValue& onSuccess,
                               const FailureCallback& onFailure)
{
    callServer(rpc(), cBindEndpoint, middleware::jsonParams(endpointName, code), ignoringResult(onSuccess), onFailure);
}

bool AuthService::isWorking() const
{
    return mRpc && mRpc->isConnected();
}

} // namespace service
