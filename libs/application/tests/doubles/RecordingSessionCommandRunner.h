#pragma once
// A session command runner for tests: records each command with its arguments and answers
// inside the call with a set code; nothing restarts or logs off.

#include "service/private/SessionCommandRunner.h"

#include <string>
#include <vector>

namespace test_support {

class RecordingSessionCommandRunner : public service::SessionCommandRunner {
public:
    void rebootComputer(const std::string& text, unsigned int number, const Done& done) override
    {
        answer("reboot " + text + " " + std::to_string(number), done);
    }
    void logOffUser(const Done& done) override { answer("logoff", done); }
    void injectCtrlAltDel(const Done& done) override { answer("ctrlAltDel", done); }
    void lockSession(const Done& done) override { answer("lock", done); }
    void logOffUserAtSessionEnd(const Done& done) override { answer("logoffAtSessionEnd", done); }

    hx::ErrorID reply = hx::NoError;
    std::vector<std::string> calls;

private:
    void answer(const std::string& call, const Done& done)
    {
        calls.push_back(call);
        done(reply);
    }
};

} // namespace test_support
