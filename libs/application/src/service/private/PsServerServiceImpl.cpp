#include "service/private/PsServerServiceImpl.h"

#include "io/Path.h"
#include "io/SettingsPersister.h"
#include "log/FullLog.h"
#include "network/PortRedirectionService.h"
#include "remote_process/PsExecArguments.h"
#include "remote_process/PsInfoNotifier.h"
#include "service/private/ExecuteService.h"
#include "threading/LoginSessions.h"
#include "threading/GuardedPost.h"
#include "threading/Posting.h"
#include "threading/unix/ProcessOptions_unix.h"
#include "tools/RandomPatterns.h"
#include "tools/StringTools.h"

#include <climits>
#include <cstdlib>
#include <fstream>

namespace service {

namespace {

std::string canonicalPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The kernel's login (audit) session of a process, as its text; empty when unreadable.
std::string loginSessionOf(const std::string& process)
{
    std::ifstream in("/proc/" + process + "/sessionid");
    std::string id;
    in >> id;
    return id;
}

void postStarted(const PsServerService::Started& started, hx::ErrorID error, const std::string& uid)
{
    if (!started.empty())
        hx::threading::post2current(hx::delegate::makeFunctorBox([started, error, uid] { started(error, uid); }));
}

} // namespace

PsServerServiceImpl::PsServerServiceImpl() : mSelf(std::make_shared<PsServerServiceImpl*>(this)) {}

PsServerServiceImpl::~PsServerServiceImpl()
{
    mSelf.reset();
}

template <class... Args>
std::function<void(Args...)> PsServerServiceImpl::laterHere(const std::function<void(Args...)>& call)
{
    return hx::threading::laterOnThisThread(std::weak_ptr<PsServerServiceImpl*>(mSelf), call);
}

void PsServerServiceImpl::onCreationDone()
{
    PsServerService::onCreationDone();
    mAppWrapper = hx::io::getProcessPathWithName();
    mSettings = PsInfo::openStore();
    mNotifier = PsInfoNotifier::createNotifier();
    mObserver = PsInfoNotifier::createObserver();
    mObserver->getChangeEvent().connect(this, &PsServerServiceImpl::scanRunningProcesses,
                                        hx::threading::currentThreadInfo());
    mObserver->notifyChange();
    mRedirection = instance<PortRedirectionService>();
    if (mRedirection) {
        mRedirection->getChangeEvent().connect(this, &PsServerServiceImpl::onRedirectionServiceChanged,
                                               hx::threading::currentThreadInfo());
        mRedirection->notifyChange();
    }
}

void PsServerServiceImpl::onShutdownBegin()
{
    disconnect_all();
    mSelf.reset();
    PsServerService::onShutdownBegin();
}

hx::ErrorID PsServerServiceImpl::buildArgs(PsFinishMode finish, const std::string& workingDir, const std::string& uid,
                                           const std::string& companyId, const Pairs& custom,
                                           const std::string& command, const std::string& arguments,
                                           std::vector<std::string>& out)
{
    // A command given in quotes names the program without them: no shell reads the vector.
    return PsExecArguments::build(finish, workingDir, uid, companyId, custom, std::removeQuotationMarks(command),
                                  hx::threading::splitCommandLine(arguments), out);
}

void PsServerServiceImpl::runAs(const std::string& executable, const std::string& workingDir,
                                const std::string& commandLine, const SystemAccount&, int32_t, int32_t flags, int32_t,
                                const std::string& finish, const std::string& creator, const Pairs& custom,
                                const Started& started)
{
    const PsFinishMode unknown = static_cast<PsFinishMode>(0xFFFFFFFF);
    const PsFinishMode mode = psFinishModeFrom(finish, unknown, ByRequest);
    const std::string uid = std::createUID(PsExecArguments::cUidPattern);
    std::vector<std::string> arguments;
    hx::ErrorID refused = mode == unknown ? hx::hx_WrongParameter : hx::NoError;
    if (refused == hx::NoError)
        refused = buildArgs(mode, workingDir, uid, creator, custom, executable, commandLine, arguments);
    const SmartPtr<ExecuteService> execute = instance<ExecuteService>();
    if (refused == hx::NoError && !execute)
        refused = hx::hx_CouldNotExecuteProcess;
    if (refused != hx::NoError) {
        hx::FullLog(hx::LogError) << "the tool " << executable << " is not started: " << refused;
        return postStarted(started, refused, std::string());
    }
    const std::function<void(hx::ErrorID)> answer = laterHere(std::function<void(hx::ErrorID)>(
        [started, uid](hx::ErrorID error) {
            if (!started.empty())
                started(error, error == hx::NoError ? uid : std::string());
        }));
    execute->run(mAppWrapper, arguments, flags, [answer](hx::ErrorID error, long) { answer(error); });
}

bool PsServerServiceImpl::has(const std::string& uid) const
{
    return mPs.count(PsInfo::create(uid)) != 0;
}

bool PsServerServiceImpl::counts(const PsInfo& record) const
{
    return record.isRunning() && canonicalPath(record.host) == canonicalPath(mAppWrapper);
}

void PsServerServiceImpl::scanRunningProcesses()
{
    if (!mSettings)
        return;
    const std::set<PsInfo> stored = PsInfo::findPsInfos(*mSettings);
    for (const PsInfo& record : stored) {
        if (!counts(record))
            cleanUp(record);
        else if (!has(record.uid))
            addPs(record);
    }
    // An agent withdraws its record as it ends, and may still run for a while after that:
    // without its record it is gone for this table.
    std::vector<PsInfo> ended;
    for (const auto& [record, address] : mPs)
        if (stored.count(record) == 0 || !counts(record))
            ended.push_back(record);
    for (const PsInfo& record : ended)
        cleanUp(record);
}

void PsServerServiceImpl::addPs(const PsInfo& record)
{
    mPs[record] = sl::Url();
    setupPsPortForewarding(record);
}

void PsServerServiceImpl::cleanUp(const PsInfo& record)
{
    record.removeAndNotify(*mSettings, *mNotifier);
    mLatestRequest.erase(record.uid);
    if (mPs.erase(record) != 0)
        notifyChange();
}

void PsServerServiceImpl::setupPsPortForewarding(const PsInfo& record)
{
    if (!mRedirection)
        return;
    const std::string uid = record.uid;
    const unsigned request = ++mRequests;
    mLatestRequest[uid] = request;
    const std::function<void(sl::Url)> forwarded = laterHere(std::function<void(sl::Url)>(
        [this, uid, request](sl::Url address) { setRemoteUrl(address, uid, request); }));
    const std::function<void(hx::ErrorID)> lost = laterHere(std::function<void(hx::ErrorID)>(
        [this, uid, request](hx::ErrorID) { setRemoteUrl(sl::Url(), uid, request); }));
    mRedirection->addRemotePortForwarding(
        record.local_url, [forwarded](const sl::Url& address) { forwarded(address); },
        [lost](hx::ErrorID error) { lost(error); });
}

// An entry asks again when the server's address changes while it waits, and the tunnel answers
// each request on its own: an earlier request's late answer concerns the former address.
void PsServerServiceImpl::setRemoteUrl(const sl::Url& address, const std::string& uid, unsigned request)
{
    const auto latest = mLatestRequest.find(uid);
    if (latest == mLatestRequest.end() || latest->second != request)
        return;
    const auto entry = mPs.find(PsInfo::create(uid));
    if (entry == mPs.end() || entry->second.equals(address))
        return;
    entry->second = address;
    notifyChange();
}

void PsServerServiceImpl::onRedirectionServiceChanged()
{
    if (!mRedirection || !mRedirection->isWorking())
        return;
    for (const auto& [record, address] : mPs)
        if (!address.isValidAddress())
            setupPsPortForewarding(record);
}

void PsServerServiceImpl::terminate(const PsInfo& record)
{
    const SmartPtr<ExecuteService> execute = instance<ExecuteService>();
    if (!execute || !counts(record))
        return scanRunningProcesses();
    const std::function<void()> scan = laterHere(std::function<void()>([this] { scanRunningProcesses(); }));
    execute->terminateProcess(
        static_cast<long>(record.pid), [scan] { scan(); },
        [scan](hx::ErrorID error) {
            hx::FullLog(hx::LogWarning) << "a tool process could not be ended: " << error;
            scan();
        });
}

void PsServerServiceImpl::terminateAllPsOf(int32_t session)
{
    if (!mSettings)
        return;
    const bool ownSessionOnly = session == hx::threading::CurrentSessionId;
    const std::string ownSession = loginSessionOf("self");
    for (const PsInfo& record : PsInfo::findPsInfos(*mSettings))
        if (!ownSessionOnly || loginSessionOf(std::to_string(record.pid)) == ownSession)
            terminate(record);
}

} // namespace service
