#pragma once
// The process's execute service: plain starts through the runtime's child-process start
// (argument vector, no shell; `run` puts the four-part version folder of the program's path in
// front of the arguments and starts in the program's folder), administrator starts through
// the runtime's privileged launcher, whose started process ends with the program and is
// awaited (pkexec's own ends for a dismissed or refused prompt are a failed start). Both
// start on a pool thread and report there. It remembers the processes it started, the only
// ones it ends. No process here is the privileged one, so the IPC requests
// of that role are neither offered nor sent. Whether "if possible" means with administrator rights is a question given at
// construction (by default: no), and so is whether this process already runs with
// administrator rights (by default: its effective user is root).

#include "service/private/ExecuteService.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace service {

class ExecuteServiceImpl : public ExecuteService {
public:
    ExecuteServiceImpl();
    explicit ExecuteServiceImpl(const boost::function<bool()>& programsRunAsAdmin);

    void run(const std::string& program, const std::vector<std::string>& arguments,
             hx::threading::APPLICATION_CREATION_FLAGS flags, const Started& started) override;
    void runAsAdmin(const std::string& program, const std::vector<std::string>& arguments, const SystemAccount& account,
                    hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                    const Started& started, unsigned int waitMs) override;
    void runAs(const std::string& executable, const std::string& workingDir, const std::string& commandLine,
               const SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
               hx::threading::APPLICATION_CREATION_FLAGS flags, hx::threading::VISTA_ELEVATION_TYPE elevation,
               const Started& started, unsigned int waitMs) override;
    void runAsAdminIfPossible(const std::string& program, const std::vector<std::string>& arguments,
                              const Started& started) override;
    void obtainRootRightsForCurrentSession(const SystemAccount& account, unsigned int waitMs,
                                           const Started& done) override;
    void terminateProcess(long processId, const Done& success, const Failed& failure) override;
    hx::ErrorID restartMyself() override;
    bool exitCodeOf(long processId, int* code) override;

    // Starts the program detached (a session of its own) with the words; its process id, or
    // -1 when it could not be started.
    static long startDetached(const std::string& program, const std::vector<std::string>& words);

    // The processes this service started, and the wait statuses of those that ended.
    struct Children {
        std::mutex lock;
        std::set<long> ids;
        std::map<long, int> endings;
        // Remembers a started child and collects its end in the background, keeping its status.
        static void adopt(const std::shared_ptr<Children>& children, long id);
        // Collects a child's end in the background and keeps its status, without remembering
        // it as one this service may end.
        static void collect(const std::shared_ptr<Children>& children, long id);
        void keep(long id, int status);
        // Collects an ended child and keeps its status.
        void reap(long id);
        // Sends SIGKILL to a child not collected yet; false once it was, as its id may be
        // another process's then.
        bool killUncollected(long id);
        bool has(long id);
        bool ending(long id, int* status);
    };

private:
    boost::function<bool()> mProgramsRunAsAdmin;
    std::shared_ptr<Children> mChildren = std::make_shared<Children>();
};

} // namespace service
