#pragma once
// The session commands through systemd: "systemctl reboot" restarts, "loginctl
// terminate-session <id>" ends this process's login session, each started from an argument
// vector on a pool thread. Both run only while the remote host's setting
// "remotehost/allowSessionEndCommands" is true (off unless an administrator sets it);
// otherwise, and when the program fails, the answer is hx_UnknownOsError. The secure-attention
// sequence does not exist here: melko_NotImplemented. The restart's text and number have no
// counterpart in systemd and are not used. The session-end policy runs "loginctl lock-session
// <id>" or "loginctl terminate-session <id>" without asking the setting, as the company
// prescribed it for the case; without logind the answer is hx_UnknownOsError as well.

#include "service/private/SessionCommandRunner.h"

#include <vector>

namespace service {

class SystemSessionCommandRunner : public SessionCommandRunner {
public:
    using Allowed = boost::function<bool()>;
    // Runs the words as a program and tells whether it ended with 0.
    using Run = boost::function<bool(const std::vector<std::string>&)>;
    // The login session to end; empty when the process has none.
    using SessionName = boost::function<std::string()>;

    SystemSessionCommandRunner();
    SystemSessionCommandRunner(const Allowed& allowed, const Run& run, const SessionName& session);

    void rebootComputer(const std::string& text, unsigned int number, const Done& done) override;
    void logOffUser(const Done& done) override;
    void injectCtrlAltDel(const Done& done) override;
    void lockSession(const Done& done) override;
    void logOffUserAtSessionEnd(const Done& done) override;

private:
    void runIfAllowed(const std::vector<std::string>& words, const Done& done);
    // "loginctl <verb> <own session>"; without a login session hx_UnknownOsError.
    void runOnOwnSession(const std::string& verb, const Done& done);
    void run(const std::vector<std::string>& words, const Done& done);

    Allowed mAllowed;
    Run mRun;
    SessionName mSession;
};

} // namespace service
