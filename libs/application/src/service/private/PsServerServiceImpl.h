#pragma once
// The process server: starts tool commands attached to a caller through the process-execution
// agent (this program in the start mode "AsPsExec", started from an argument vector by the
// execution service), keeps a table of the agents whose records in this user's store are alive,
// asks the port redirection service to forward each one's loopback listener, removes records
// of agents that ended and ends agents on request. A record counts only while its pid runs
// this program's executable. Starts report failures to the caller: a uid or company id outside
// its pattern gives hx_WrongParameter and nothing starts; a failed start of the agent its code.
// Main thread; answers of the other services come back to it.

#include "remote_process/PsServerService.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SettingsPersister;

namespace service {

class ExecuteService;
class PortRedirectionService;
class PsInfoNotifier;

class PsServerServiceImpl : public PsServerService {
public:
    PsServerServiceImpl();
    ~PsServerServiceImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    const PsMap& getPsConst() const override { return mPs; }
    void runAs(const std::string& executable, const std::string& workingDir, const std::string& commandLine,
               const SystemAccount& account, int32_t session, int32_t flags, int32_t elevation,
               const std::string& finish, const std::string& creator, const Pairs& custom,
               const Started& started) override;
    // -2 (this process's login session): the agents running in this login session (the
    // kernel's session id of their process); any other value: every recorded agent. Only live agents of this program that this process started
    // are ended.
    void terminateAllPsOf(int32_t session) override;
    void terminate(const PsInfo& record);

    // The agent's argument vector for one command (the command without enclosing quotes, the
    // arguments split at blanks, quoted words kept together); hx_WrongParameter, and nothing
    // built, when a piece is refused.
    static hx::ErrorID buildArgs(PsFinishMode finish, const std::string& workingDir, const std::string& uid,
                                 const std::string& companyId, const Pairs& custom, const std::string& command,
                                 const std::string& arguments, std::vector<std::string>& out);
    void setAppWrapper(const std::string& path) { mAppWrapper = path; }
    const std::string& appWrapper() const { return mAppWrapper; }
    bool has(const std::string& uid) const;

    // Puts new live records into the table (with a forwarding request each), removes the
    // records and entries of agents that have ended, and the entries whose record has gone.
    void scanRunningProcesses();
    void onRedirectionServiceChanged();

private:
    // Whether the record's agent is alive and runs this program's executable.
    bool counts(const PsInfo& record) const;
    void addPs(const PsInfo& record);
    void cleanUp(const PsInfo& record);
    void setupPsPortForewarding(const PsInfo& record);
    // The answer to the given forwarding request of the entry; only its latest request counts.
    void setRemoteUrl(const sl::Url& address, const std::string& uid, unsigned request);
    // The call, run later on this service's thread unless the service has gone by then.
    template <class... Args> std::function<void(Args...)> laterHere(const std::function<void(Args...)>& call);

    PsMap mPs;
    // The number of each entry's latest forwarding request, out of all requests made so far.
    std::map<std::string, unsigned> mLatestRequest;
    unsigned mRequests = 0;
    std::string mAppWrapper;
    boost::shared_ptr<SettingsPersister> mSettings;
    boost::shared_ptr<PsInfoNotifier> mNotifier;
    boost::shared_ptr<PsInfoNotifier> mObserver;
    SmartPtr<PortRedirectionService> mRedirection;
    std::shared_ptr<PsServerServiceImpl*> mSelf;
};

} // namespace service
