#pragma once
// The commands that peers send to this process's OS-session resource, run on the resource's
// thread with the services of the process: detached starts through the execute service,
// attached starts through the process server,
// restart, log-off and the secure-attention sequence through the session command runner (only
// in the console session), system information, and paths with the product's placeholder
// expanded. Every answer reaches its caller on the resource's thread, never inside the call,
// and exactly once; answers that arrive after this object has gone are dropped. Neither the
// options nor the arguments of a command are ever logged: they may carry a password.

#include "domainmodel/DistributedDO.h"
#include "domainmodel/computer/impl/GathererStopList.h"
#include "domainmodel/resource/AttachOptions.h"
#include "domainmodel/resource/ExecutableOptionsEx.h"
#include "smart_ptr/AliveCheck.h"

#include <boost/function.hpp>

#include <string>

namespace hx::threading {
class ThreadInfo;
}

namespace service {
class ServiceRepository;
}

namespace application::dm {

class SessionCommands {
public:
    using ResultCallback = DistributedDO::ResultCallback;
    using FailureCallback = DistributedDO::FailureCallback;
    using ConsoleTest = boost::function<bool()>;
    // A local path as the SFTP server offers it; empty when it offers none.
    using FtpPath = boost::function<std::string(const std::string&)>;

    // Made on the resource's thread, which receives every answer.
    SessionCommands(::service::ServiceRepository* services, const ConsoleTest& withinConsoleSession,
                    const FtpPath& ftpPath);
    ~SessionCommands();
    SessionCommands(const SessionCommands&) = delete;
    SessionCommands& operator=(const SessionCommands&) = delete;

    // Answers the process id as "xs:long" once the program has ended, or the execute
    // service's failure (sl_TimeOut when it still runs after the wait).
    void runAs(const ExecutableOptions& options, unsigned int waitTime, const ResultCallback& success,
               const FailureCallback& failure);
    // Answers the new process uid as "xs:string" once the process server has started it, or
    // the start's failure (hx_CouldNotExecuteProcess without a process server).
    void runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach, const ResultCallback& success,
                       const FailureCallback& failure);
    // Outside the console session these fail with sl_WrongState; in it the runner's answer.
    void reboot(const std::string& text, unsigned int number, const ResultCallback& success,
                const FailureCallback& failure);
    void logoff(const ResultCallback& success, const FailureCallback& failure);
    void ctrlAltDel(const ResultCallback& success, const FailureCallback& failure);
    // Root rights for the console session do not exist here: melko_NotImplemented.
    void enableTLX(const FailureCallback& failure);
    // Only "%tool_directory%" is expanded; the text of the environment never reaches a peer.
    void resolvePath(const std::string& path, const ResultCallback& success);
    void resolvePathToFTP_Conform(const std::string& path, const ResultCallback& success);
    // Answers the bytes as "sl:byteArray" or the service's failure, once.
    void gatherSystemInformation(const ResultCallback& success, const FailureCallback& failure);
    void stopRunningSysInfoGatherer();
    size_t runningGatherers() const { return mGatherers.size(); }

    // An answer without value: an empty JSON array.
    static std::string emptyAnswer();

private:
    template <class Callable> auto onOwnThread(const Callable& callable) const;
    template <class Command> void inConsoleSession(const FailureCallback& failure, const Command& command) const;

    ::service::ServiceRepository* mServices;
    ConsoleTest mWithinConsoleSession;
    FtpPath mFtpPath;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    GathererStopList mGatherers;
    hx::AliveCheck mAlive;
};

} // namespace application::dm
