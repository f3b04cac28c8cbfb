#pragma once
// The process's execute service until the product's own process services exist: plain starts
// through the runtime's child-process start (argument vector, no shell), administrator starts
// through the runtime's privileged launcher, whose started process ends with the program and
// is awaited. Both start on a pool thread and report there. Whether "if possible" means with
// administrator rights is a question given at construction (by default: no), and so is whether
// this process already runs with administrator rights (by default: its effective user is root).

#include "service/private/ExecuteService.h"

namespace service {

class ExecuteServiceImpl : public ExecuteService {
public:
    ExecuteServiceImpl();
    explicit ExecuteServiceImpl(const boost::function<bool()>& programsRunAsAdmin);
    ExecuteServiceImpl(const boost::function<bool()>& programsRunAsAdmin, const boost::function<bool()>& runsAsAdmin);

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
    void stopObtainRootRights(const boost::function<void()>& success,
                              const boost::function<void(hx::ErrorID)>& failure) override;

private:
    boost::function<bool()> mProgramsRunAsAdmin;
    boost::function<bool()> mRunsAsAdmin;
};

} // namespace service
