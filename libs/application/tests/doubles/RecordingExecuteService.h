#pragma once
// An execute service for the tests of the update search, the installer and the generation
// switch: records every start with its argument vector and start callback, which the test
// calls to report the start.

#include "io/Path.h"
#include "service/private/ExecuteService.h"
#include "threading/LoginSessions.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_support {

class RecordingExecuteService : public ::service::ExecuteService {
public:
    struct Start {
        std::string how; // "run", "runAs", "runAsAdmin", "runAsAdminIfPossible", "obtainRootRights"
        std::string program;
        std::vector<std::string> arguments;
        int flags;
        long session;
        unsigned int waitMs;
        Started started;
        ::service::SystemAccount account;
    };

    void run(const std::string& program, const std::vector<std::string>& arguments,
             hx::threading::APPLICATION_CREATION_FLAGS flags, const Started& started) override
    {
        starts.push_back({"run", program, arguments, flags, 0, 0, started, {}});
    }
    // The working folder and the command line come as the two arguments.
    void runAs(const std::string& executable, const std::string& workingDir, const std::string& commandLine,
               const ::service::SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
               hx::threading::APPLICATION_CREATION_FLAGS flags, hx::threading::VISTA_ELEVATION_TYPE,
               const Started& started, unsigned int waitMs) override
    {
        starts.push_back({"runAs", executable, {workingDir, commandLine}, flags, session, waitMs, started, account});
    }
    void runAsAdmin(const std::string& program, const std::vector<std::string>& arguments, const ::service::SystemAccount& account,
                    hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                    const Started& started, unsigned int waitMs) override
    {
        starts.push_back({"runAsAdmin", program, arguments, flags, session, waitMs, started, account});
    }
    void runAsAdminIfPossible(const std::string& program, const std::vector<std::string>& arguments,
                              const Started& started) override
    {
        starts.push_back({"runAsAdminIfPossible", program, arguments, 0, 0, 0, started, {}});
    }

    void obtainRootRightsForCurrentSession(const ::service::SystemAccount& account, unsigned int waitMs,
                                           const Started& done) override
    {
        starts.push_back({"obtainRootRights", std::string(), {}, 0, 0, waitMs, done, account});
    }

    // Kept for the test to answer.
    void stopObtainRootRights(const boost::function<void()>& success,
                              const boost::function<void(hx::ErrorID)>& failure) override
    {
        stopSuccess = success;
        stopFailure = failure;
        ++stopCalls;
    }

    std::vector<Start> starts;
    boost::function<void()> stopSuccess;
    boost::function<void(hx::ErrorID)> stopFailure;
    int stopCalls = 0;
};

// The start that restarts the installed remote host: this program with administrator rights as
// the restarter, in the caller's session, waiting up to 600000 ms for it to end.
inline void expectRestarterStart(const RecordingExecuteService::Start& start)
{
    EXPECT_EQ(start.how, "runAsAdmin");
    EXPECT_EQ(start.program, hx::io::Path::mProcessPathWithName);
    EXPECT_EQ(start.arguments, (std::vector<std::string>{"--StartMode", "AsServiceRestarter"}));
    EXPECT_EQ(start.session, hx::threading::CurrentSessionId);
    EXPECT_EQ(start.flags, 1);
    EXPECT_EQ(start.waitMs, 600000u);
    EXPECT_TRUE(start.account.user.empty());
}

} // namespace test_support
