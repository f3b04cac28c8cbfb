#pragma once
// The client of the server's authentication functions: logs a supporter in with account name
// and password, logs off, identifies a company by its identification and binds a name for this
// client's endpoint. Each operation is one call through the RPC service; failures are what the
// RPC layer reports, unchanged. An answer that cannot be decoded is logged (never its text in
// full: a login carries credentials) and runs neither callback. Lives on the thread that
// created it (its owner, the main thread); the login's success runs there, the other
// callbacks where the RPC layer delivers the answer. Every change of the RPC service is
// announced as a change of this service on the owner thread.

#include "auth/CompanyProperties.h"
#include "auth/SupporterDescriptionValue.h"
#include "rpc/RpcService.h"
#include "threading/Threads.h"

#include <boost/function.hpp>

#include <string>

namespace service {

class AuthService : public Service {
public:
    static constexpr const char* cTypeName = "AuthService";
    using FailureCallback = RpcService::FailureCallback;
    using LoginSuccess = boost::function<void(const std::string& companyId, const SmartPtr<CompanyProperties>&,
                                              const SmartPtr<SupporterDescriptionValue>&)>;
    using IdentifySuccess = boost::function<void(const SmartPtr<CompanyProperties>&)>;
    using NoValue = boost::function<void()>;

    AuthService();
    ~AuthService() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    virtual void loginViaUserCredentials(const std::string& accountName, const std::string& password,
                                         const LoginSuccess& onSuccess, const FailureCallback& onFailure);
    virtual void logoff(const NoValue& onSuccess, const FailureCallback& onFailure);
    virtual void identifyCompany(const std::string& companyId, const IdentifySuccess& onSuccess,
                                 const FailureCallback& onFailure);
    virtual void bindEndpoint(const std::string& endpointName, const std::string& code, const NoValue& onSuccess,
                              const FailureCallback& onFailure);
    // Whether the RPC service is connected.
    virtual bool isWorking() const;

private:
    const SmartPtr<RpcService>& rpc();

    SmartPtr<hx::threading::ThreadInfo> mOwner;
    SmartPtr<RpcService> mRpc;
};

} // namespace service
