// The service-restarter mode through the process entry: a successful restart ends quietly
// through a regular quit, a failed one as an error with its line on standard output.
#include "ClientEntry.h"
#include "io/unix/OwnEnvironment.h"
#include "startup/Controller/StartupStrategies.h"
#include "startup/Templates/RestartProgram.h"
#include "support/BlockedSignals.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/stat.h>

namespace {

TEST(ClientRestarterTest, TheRestartProgramsStatusBecomesTheProcessResult)
{
    test_support::TempFolder temp;
    struct Row {
        std::string body;
        int status;
        std::string out;
    };
    const std::vector<Row> rows = {
        {"exit 0", 0, ""},
        {"exit 1", 1, "Error: Unexpected error in client.exe (hx_CouldNotStartService)\n"},
    };
    // Started with SIGCHLD ignored, as a starter that keeps no zombies may hand it on, the
    // restarter still reads the program's end.
    struct sigaction before {};
    ::sigaction(SIGCHLD, nullptr, &before);
    for (const Row& row : rows) {
        ::signal(SIGCHLD, SIG_IGN);
        const std::string program = temp / "start Remote Host";
        test_support::writeFile(program, "#!/bin/sh\n" + row.body + "\n");
        ::chmod(program.c_str(), 0700);
        std::ostringstream out;
        EXPECT_EQ(client::runClient({"--StartMode", "AsServiceRestarter", "--restartProgram", program},
                                    &application::controller::createStartupTemplate, out),
                  row.status)
            << row.body;
        EXPECT_EQ(out.str(), row.out) << row.body;
    }
    ::sigaction(SIGCHLD, &before, nullptr);
}

// The restarter draws off screen, having no window; the restarted program's window belongs on the
// display, so it gets what the restarter inherited for what the restarter set for itself alone.
TEST(ClientRestarterTest, TheRestartProgramGetsTheInheritedValueOfWhatTheRestarterSetForItself)
{
    test_support::TempFolder temp;
    test_support::EnvGuard own("MELKO_TEST_RESTARTER_OWN");
    ::setenv("MELKO_TEST_RESTARTER_OWN", "inherited", 1);
    hx::io::setForThisProcessOnly("MELKO_TEST_RESTARTER_OWN", "restarter's");
    const std::string program = temp / "startRemoteHost";
    test_support::writeFile(program, "#!/bin/sh\nprintf %s \"$MELKO_TEST_RESTARTER_OWN\" > \"$0.seen\"\n");
    ::chmod(program.c_str(), 0700);
    EXPECT_EQ(application::controller::runRestartProgram(program, 10000), hx::NoError);
    EXPECT_EQ(test_support::readFile(program + ".seen"), "inherited");
}

// The restarted program, and all it starts, would keep a mask the restarter was started with.
TEST(ClientRestarterTest, TheRestartProgramStartsWithNoSignalBlocked)
{
    test_support::TempFolder temp;
    const std::string program = temp / "startRemoteHost";
    // Not a shell, which clears its mask at its start.
    test_support::writeFile(program, "#!/usr/bin/python3\nimport sys\nopen(sys.argv[0] + '.seen', 'w').writelines("
                                     "line for line in open('/proc/self/status') if line.startswith('SigBlk:'))\n");
    ::chmod(program.c_str(), 0700);
    {
        const test_support::BlockedSignals blocked({SIGTERM, SIGQUIT});
        EXPECT_EQ(application::controller::runRestartProgram(program, 10000), hx::NoError);
    }
    EXPECT_EQ(test_support::readFile(program + ".seen"), "SigBlk:\t0000000000000000\n");
}

} // namespace
