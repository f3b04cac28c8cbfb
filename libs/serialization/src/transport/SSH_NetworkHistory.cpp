// The transition history of the SSH network and its records of the attempt in progress.
#include "transport/SSH_Network.h"

#include "log/FullLog.h"
#include "time/Clock.h"

#include <algorithm>
#include <ostream>

namespace sl {

const hx::EnumNames& enumNames(SSH_Network::ConnectState)
{
    // State 10 keeps the blank after the colons: it prints as " TryEtablishHTTP_Tunnel".
    static const hx::EnumNames names("ConnectState",
                                     {{0, "SSH_Network::Idle"},
                                      {1, "SSH_Network::ConnectMain"},
                                      {2, "SSH_Network::ConnectOverSSH_Tunnel"},
                                      {3, "SSH_Network::OnConnectOverSSH_TunnelFailure"},
                                      {4, "SSH_Network::TryStartHTTPS_Detection"},
                                      {5, "SSH_Network::FindAlternativeHTTPS_Route"},
                                      {6, "SSH_Network::OnFoundAlternativeHTTPS_Route"},
                                      {7, "SSH_Network::OnFoundNoAlternativeHTTPS_Route"},
                                      {8, "SSH_Network::TryEstablishHTTPS_Tunnel"},
                                      {9, "SSH_Network::EstablishHTTPS_Tunnel"},
                                      {10, "SSH_Network:: TryEtablishHTTP_Tunnel"},
                                      {11, "SSH_Network::FindAlternativeHTTP_Route"},
                                      {12, "SSH_Network::OnFoundAlternativeHTTP_Route"},
                                      {13, "SSH_Network::OnFoundNoAlternativeHTTP_Route"},
                                      {14, "SSH_Network::EstablishHTTP_Tunnel"},
                                      {15, "SSH_Network::OnTunnelStarted"},
                                      {16, "SSH_Network::OnStartSSH_TunnelFinallyFailed"},
                                      {17, "SSH_Network::OnStartHTTPS_TunnelFinallyFailed"},
                                      {18, "SSH_Network::OnStartHTTP_TunnelFinallyFailed"},
                                      {19, "SSH_Network::RetryConnect"},
                                      {20, "SSH_Network::OnConnectSuccess"},
                                      {21, "SSH_Network::OnConnectFailed"},
                                      {22, "SSH_Network::OnDisconnected"}});
    return names;
}

SSH_Network::StateLog::StateLog(hx::ErrorID result, ConnectState state, int32_t step)
    : mState(state), mStep(step), mResult(result), mTimeMs(static_cast<int64_t>(hx::time::time_ms()))
{
}

SSH_Network::StateLog SSH_Network::StateLog::undefined()
{
    return StateLog(hx::NoError, static_cast<ConnectState>(-1), -1);
}

void SSH_Network::logTransition(hx::ErrorID e, ConnectState to)
{
    mHistory.emplace_back(e, to, mStepCounter++);
    if (mHistory.size() > cHistoryLength)
        mHistory.pop_front();
}

void SSH_Network::logRoute(const ConnectionArgsAndState& attempt)
{
    if (mHistory.empty())
        return;
    mHistory.back().mRoute = createRouteFrom(attempt);
    mHistory.back().mHasRoute = true;
}

// Once a tunnel has reported its entry the route stays HTTP_POST for the rest of the attempt,
// whatever kind of tunnel it was and whatever was tried after it.
Route SSH_Network::createRouteFrom(const ConnectionArgsAndState& attempt)
{
    Route route;
    route.mUrl = static_cast<const Url&>(attempt.mSSH_Server);
    route.mMode = attempt.mTunnelEntry.getServer().empty() ? DIRECT_SSL : HTTP_POST;
    route.mProxy = attempt.mProxy;
    return route;
}

SSH_Network::ConnectionProperties SSH_Network::createConnectionPropertiesFrom(const ConnectionArgsAndState& attempt)
{
    ConnectionProperties properties;
    properties.mSSH_Server = attempt.mSSH_Server;
    properties.mHTTP_Server = attempt.mHTTP_Server;
    properties.mHTTPS_Server = attempt.mHTTPS_Server;
    properties.mTunnelEntry = attempt.mTunnelEntry;
    properties.mProxy = attempt.mProxy;
    return properties;
}

void SSH_Network::updateLastConnectionProperties(const ConnectionArgsAndState& attempt)
{
    set(createConnectionPropertiesFrom(attempt));
    if (mSettings)
        mSettings->setLastUsedRoute(createRouteFrom(attempt));
}

void SSH_Network::dumpTransitionHistory() const
{
    hx::FullLog log(hx::LogProfile);
    log << "SSH_Network::dumpTransitionHistory" << std::endl;
    hx::FullLog::incTab(1);
    dumpTransitionHistory(log.stream());
    hx::FullLog::incTab(-1);
    log << std::endl;
}

// A line tells how long a state lasted and with which code it was left; the route stands on
// the line of the state that led into the end state. The newest entry has no follower yet: it
// is written without duration or line end and written again, complete, by the next dump.
void SSH_Network::dumpTransitionHistory(std::ostream& os) const
{
    for (auto entry = mHistory.begin(); entry != mHistory.end(); ++entry) {
        if (entry->mStep <= mLastDumpedStep)
            continue;
        os << hx::tab << "step: " << entry->mState << ", id: " << entry->mStep;
        const StateLog follower = getFollowerOrUNDEFINED(entry, mHistory);
        if (follower.mState == -1)
            continue;
        os << ", duration: " << static_cast<int32_t>(follower.mTimeMs - entry->mTimeMs) << " ms"
           << ", result: " << follower.mResult;
        if (follower.mHasRoute)
            os << ", last used route: " << follower.mRoute;
        os << std::endl;
        mLastDumpedStep = entry->mStep;
    }
}

SSH_Network::StateLog SSH_Network::getFollowerOrUNDEFINED(History::const_iterator entry, const History& history)
{
    const auto follower = std::next(entry);
    return follower == history.end() ? StateLog::undefined() : *follower;
}

void SSH_Network::getStateHistory(History& out) const
{
    out.insert(out.end(), mHistory.begin(), mHistory.end());
}

bool SSH_Network::logContainsState(ConnectState s) const
{
    return findFirstOf(s) != mHistory.end();
}

SSH_Network::History::const_iterator SSH_Network::findFirstOf(ConnectState s) const
{
    return std::find_if(mHistory.begin(), mHistory.end(), [s](const StateLog& entry) { return entry.mState == s; });
}

} // namespace sl
