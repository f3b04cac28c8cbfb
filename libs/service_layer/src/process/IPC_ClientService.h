#pragma once
// The IPC client of a process: at most one JSON-RPC connection per process privilege. For a
// privilege it watches (`connect`) it reads the published socket path from the per-user
// settings, connects when the path lies in the user's private IPC folder and the server runs
// as this user, and checks again every 1500 ms: a connection with an unchanged address stays,
// anything else is dropped and, while an address is published, built anew. The addresses of
// SHUTDOWN_ALL_INSTANCES, STARTED_BY_SERVICE_AS_INTERACTIVE and
// STARTED_BY_USER_AS_INTERACTIVE are read; the other privileges never get a connection, so
// calls to them (rpc2Service included) fail with sl_NotConnectedToServer. Observers hear of
// every change of a connection's state and of every dropped connection. Belongs to the
// thread that creates it; every callback runs there.

#include "StartModes.h"
#include "delegate/Signals.h"
#include "middleware/common/RpcEndpoint.h"
#include "service/Service.h"

#include <map>
#include <string>

namespace service {

class IPC_ClientService : public Service {
public:
    static constexpr const char* cTypeName = "IPC_ClientService";
    static constexpr int cRecheckMs = 1500;
    static constexpr unsigned int cCallTimeOutMs = 15000;
    using Endpoint = SmartPtr<middleware::RpcEndpoint>;
    using SuccessCallback = middleware::RpcEndpoint::SuccessCallback;
    using FailureCallback = middleware::RpcEndpoint::FailureCallback;

    IPC_ClientService();
    ~IPC_ClientService() override;

    void onShutdownBegin() override;

    // Starts (again) watching the process of the privilege, from no address.
    void connect(quvenal::PrivilegeOfProcess privilege);
    bool isConnected(quvenal::PrivilegeOfProcess privilege) const;
    bool hasEndpoint(quvenal::PrivilegeOfProcess privilege) const;
    Endpoint endpoint(quvenal::PrivilegeOfProcess privilege) const;

    // Through the privilege's connection (15000 ms time-out); without one onFailure gets
    // sl_NotConnectedToServer, posted, never before the call has returned.
    void rpc(quvenal::PrivilegeOfProcess privilege, const middleware::Addr& address, const std::string& params,
             const SuccessCallback& onSuccess, const FailureCallback& onFailure);
    // The same without time-out, for calls answered more than once.
    void res(quvenal::PrivilegeOfProcess privilege, const middleware::Addr& address, const std::string& params,
             const SuccessCallback& onSuccess, const FailureCallback& onFailure);
    void rpc2Service(const middleware::Addr& address, const std::string& params, const SuccessCallback& onSuccess,
                     const FailureCallback& onFailure);

    // Whether the address of the privilege is read from the settings at all.
    static bool readsAddressOf(quvenal::PrivilegeOfProcess privilege);

private:
    void tryReConnect(std::string previous, quvenal::PrivilegeOfProcess privilege);
    void onRecheck(std::string previous, quvenal::PrivilegeOfProcess privilege, unsigned long watch);
    void tryShutdownEndpoint(quvenal::PrivilegeOfProcess privilege);
    void onEndpointChanged();
    static void notConnected(const FailureCallback& onFailure);
    using Placing = void (middleware::RpcEndpoint::*)(const middleware::Addr&, const std::string&,
                                                       const SuccessCallback&, const FailureCallback&);
    void call(Placing place, quvenal::PrivilegeOfProcess privilege, const middleware::Addr& address,
              const std::string& params, const SuccessCallback& onSuccess, const FailureCallback& onFailure);

    std::map<quvenal::PrivilegeOfProcess, Endpoint> mEndpoints;
    std::map<quvenal::PrivilegeOfProcess, long> mRecheckTimers;
    // Counts each privilege's connects: a re-check already queued when a connect starts the
    // watch anew belongs to the watch before and is dropped.
    std::map<quvenal::PrivilegeOfProcess, unsigned long> mWatches;
    // Re-checks from the timer thread reach the owner thread through this signal.
    hx::delegate::signal3<std::string, quvenal::PrivilegeOfProcess, unsigned long> mRecheck;
};

} // namespace service
