#include "service/private/SystemSessionCommandRunner.h"

#include "domainmodel/config/RemoteHostSettings.h"
#include "threading/LoginSessions.h"
#include "threading/Posting.h"
#include "threading/unix/ProcessTools_unix.h"

#include <list>

namespace service {

namespace {

bool settingAllows()
{
    return application::dm::RemoteHostSettings::createWithoutIPC_Support()->valueAsBool(
        "remotehost/allowSessionEndCommands", false);
}

bool runAndWait(const std::vector<std::string>& words)
{
    return hx::threading::ExecuteProcess(words.front(), true, std::list<std::string>(words.begin() + 1, words.end()));
}

std::string ownSession()
{
    const hx::threading::LOGON_SESSION_ID session = hx::threading::getCurrentSessionId();
    return session > 0 ? std::to_string(session) : std::string();
}

void answer(const SessionCommandRunner::Done& done, hx::ErrorID error)
{
    if (!done.empty())
        done(error);
}

} // namespace

SystemSessionCommandRunner::SystemSessionCommandRunner() : SystemSessionCommandRunner(&settingAllows, &runAndWait, &ownSession)
{
}

SystemSessionCommandRunner::SystemSessionCommandRunner(const Allowed& allowed, const Run& run, const SessionName& session)
    : mAllowed(allowed), mRun(run), mSession(session)
{
}

void SystemSessionCommandRunner::rebootComputer(const std::string&, unsigned int, const Done& done)
{
    runIfAllowed({"systemctl", "reboot"}, done);
}

void SystemSessionCommandRunner::logOffUser(const Done& done)
{
    if (!mAllowed())
        return answer(done, hx::hx_UnknownOsError);
    runOnOwnSession("terminate-session", done);
}

void SystemSessionCommandRunner::injectCtrlAltDel(const Done& done)
{
    answer(done, hx::melko_NotImplemented);
}

void SystemSessionCommandRunner::lockSession(const Done& done)
{
    runOnOwnSession("lock-session", done);
}

void SystemSessionCommandRunner::logOffUserAtSessionEnd(const Done& done)
{
    runOnOwnSession("terminate-session", done);
}

void SystemSessionCommandRunner::runIfAllowed(const std::vector<std::string>& words, const Done& done)
{
    if (!mAllowed())
        return answer(done, hx::hx_UnknownOsError);
    run(words, done);
}

void SystemSessionCommandRunner::runOnOwnSession(const std::string& verb, const Done& done)
{
    const std::string session = mSession();
    if (session.empty())
        return answer(done, hx::hx_UnknownOsError);
    run({"loginctl", verb, session}, done);
}

void SystemSessionCommandRunner::run(const std::vector<std::string>& words, const Done& done)
{
    const Run run = mRun;
    hx::threading::post2pool(hx::delegate::makeFunctorBox(
        [run, words, done] { answer(done, run(words) ? hx::NoError : hx::hx_UnknownOsError); }));
}

} // namespace service
