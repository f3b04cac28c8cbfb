#pragma once
// A party of the support-case scenarios (the supporter or the customer, the test program run
// again as support_case_parties.cpp) driven one step after the other through its standard
// input, and the bounded wait the scenarios poll with.

#include "SupportCaseSteps.h"
#include "e2e/TestProgramChild.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace support_case {

using Values = std::vector<std::string>;

// A step of a party takes at most this long (a session's start or close takes a few seconds).
inline constexpr std::chrono::seconds cStepWait(120);

// How a party reaches the server: through an `ssh -D` forward of the server's sshd, as a
// client does, or directly, out of the reach of the sshd's faults.
enum class PartyRoute { OverSsh, Direct };

// One party's process with homes of its own for its settings, lock and shared root.
class PartyProcess {
public:
    explicit PartyProcess(const char* role, PartyRoute route = PartyRoute::OverSsh)
        : mRole(role),
          mChild("SupportCaseParty.PlaysItsRole", environment(role, route))
    {
    }
    ~PartyProcess()
    {
        if (mVanished)
            return;
        mChild.tell(cEnd);
        if (mChild.exitCode(std::chrono::seconds(60)) != 0)
            ADD_FAILURE() << "the " << mRole << " did not end well:\n" << mChild.output();
    }
    // The party's process dies at once, as a crashed or cut-off program does, without a word to
    // the server.
    void vanish()
    {
        mChild.killGroup();
        mVanished = true;
    }

    // Once the party has its connection and its user; the user's address is then known.
    ::testing::AssertionResult ready()
    {
        const std::string line = mChild.nextLineStartingWith({std::string(cReady) + " "}, cStepWait);
        if (line.empty())
            return ::testing::AssertionFailure() << "the " << mRole << " did not start:\n" << mChild.output();
        address = line.substr(std::string(cReady).size() + 1);
        return ::testing::AssertionSuccess();
    }
    // Asks the party for the step; succeeds once it passed, with the values it found.
    ::testing::AssertionResult does(const std::string& step, const Values& values = {}, Values* found = nullptr)
    {
        const ::testing::AssertionResult asked = asks(step, values);
        return asked ? passes(step, found) : asked;
    }
    // Asks the party for the step without waiting for it: passes then tells how it went.
    ::testing::AssertionResult asks(const std::string& step, const Values& values = {})
    {
        std::string request = step;
        for (const std::string& value : values)
            request += " " + value;
        if (!mChild.tell(request))
            return ::testing::AssertionFailure() << "the " << mRole << " has ended:\n" << mChild.output();
        return ::testing::AssertionSuccess();
    }
    // Succeeds once the step asked for has written the progress line, and fails as the step does.
    ::testing::AssertionResult reports(const std::string& step, const std::string& progress)
    {
        const std::string line = mChild.nextLineStartingWith({progress, std::string(cFailed) + " " + step}, cStepWait);
        if (line != progress)
            return ::testing::AssertionFailure() << "the " << mRole << "'s step " << step << " did not report "
                                                 << progress << ":\n" << mChild.output();
        return ::testing::AssertionSuccess();
    }
    // Succeeds once the step asked for has passed, with the values it found.
    ::testing::AssertionResult passes(const std::string& step, Values* found = nullptr)
    {
        const std::string passed = std::string(cPassed) + " " + step;
        const std::string line =
            mChild.nextLineStartingWith({passed, std::string(cFailed) + " " + step}, cStepWait);
        if (line.rfind(passed, 0) != 0)
            return ::testing::AssertionFailure() << "the " << mRole << "'s step " << step << " failed:\n"
                                                 << mChild.output();
        if (found) {
            found->clear();
            std::istringstream words(line.substr(passed.size()));
            for (std::string word; words >> word;)
                found->push_back(word);
        }
        return ::testing::AssertionSuccess();
    }

    test_support::TempFolder config, runtime, shared;
    std::string address;

private:
    std::map<std::string, std::string> environment(const char* role, PartyRoute route) const
    {
        std::map<std::string, std::string> variables{{cRoleVariable, role},
                                                     {"XDG_CONFIG_HOME", config.path()},
                                                     {"XDG_RUNTIME_DIR", runtime.path()},
                                                     {"MELKO_SHARED_ROOT", shared.path()},
                                                     {cSessionLogsVariable, sessionLogsFolder()}};
        if (route == PartyRoute::Direct)
            variables[cDirectVariable] = "1";
        return variables;
    }

    // Goes with this program, not with a party. A session a case leaves open on the server (its
    // route lost for good, its supporter gone) stays his account's, and the supporter of a later
    // case, logged in with that account, writes its log into the folder its settings name: the
    // earlier supporter's, which would already be gone and be made anew in /tmp.
    static const std::string& sessionLogsFolder()
    {
        static const test_support::TempFolder folder;
        return folder.path();
    }

    std::string mRole;
    test_support::TestProgramChild mChild;
    bool mVanished = false;
};

// Whether the condition comes true within the time, checked every 200 ms.
inline bool eventually(const std::function<bool()>& condition, std::chrono::seconds within)
{
    for (const auto deadline = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < deadline;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return condition();
}

} // namespace support_case
