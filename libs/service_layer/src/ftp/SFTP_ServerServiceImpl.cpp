#include "ftp/SFTP_ServerServiceImpl.h"

#include "ftp/FtpPathConversion.h"
#include "ftp/SFTP_Server.h"
#include "ftp/SftpHostKey.h"
#include "ftp/TransferLeftovers.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "threading/Posting.h"

namespace service {

namespace {

bool isEmpty(const sl::Url& url)
{
    return url.equals(sl::Url());
}

} // namespace

SFTP_ServerServiceImpl::SFTP_ServerServiceImpl() : mOwner(hx::threading::currentThreadInfo()) {}

SFTP_ServerServiceImpl::~SFTP_ServerServiceImpl()
{
    disconnect_all();
}

void SFTP_ServerServiceImpl::onCreationDone()
{
    SFTP_ServerService::onCreationDone();
    mPortRedirection = instance<PortRedirectionService>();
    if (mPortRedirection)
        mPortRedirection->getChangeEvent().connect(this, &SFTP_ServerServiceImpl::onConnectionChange, mOwner);
    mAlive = true;
    // Before the program runs nothing writes into the desktop, where supporters send files: what
    // a transfer cut off in an earlier run left there is put right now.
    ftp::tidyTransferLeftovers(hx::io::Path::mDesktopDirectory);
    const std::string path = ftp::SftpHostKey::defaultPath();
    auto hostKey = std::make_shared<ftp::SftpHostKey>();
    const hx::ErrorID stored = hostKey->load(path);
    if (stored == hx::NoError)
        return onHostKeyReady(hostKey, stored);
    // The key is this computer's own and the supporter learns it from the published
    // fingerprint each time: a damaged one (a cut copy of the home folder, a disk error) is
    // kept aside for a look and replaced as on the first start, where it would keep the server
    // from starting at every start. A link or another user's file there is set aside the same
    // way: its private half may be known to him. The new key, made at the first start too,
    // takes up to a second or more: not on the owner thread, which is the interface's in the
    // client.
    const boost::function<void(std::shared_ptr<ftp::SftpHostKey>, hx::ErrorID)> ready =
        hx::delegate::guardedCall(this, &SFTP_ServerServiceImpl::onHostKeyReady);
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    hx::threading::post2pool(hx::delegate::makeFunctorBox([owner, ready, hostKey, path, stored] {
        const hx::ErrorID error = hostKey->replaceAfterLoad(stored, path);
        hx::threading::post2thread(owner,
                                   hx::delegate::makeFunctorBox([ready, hostKey, error] { ready(hostKey, error); }));
    }));
}

void SFTP_ServerServiceImpl::onHostKeyReady(std::shared_ptr<ftp::SftpHostKey> hostKey, hx::ErrorID error)
{
    if (error)
        return setLastError(error);
    if (mShuttingDown)
        return;
    mServer = std::make_unique<ftp::SFTP_Server>(hostKey->keyFile(), hostKey->fingerPrint());
    mServer->notifyChangeSignal().connect(this, &SFTP_ServerServiceImpl::onServerChanged);
    mServer->init(hx::delegate::guardedCall(this, &SFTP_ServerServiceImpl::onServerInitialised));
}

// The server's exit ends its program before it returns, so nothing is left to wait for.
void SFTP_ServerServiceImpl::onShutdownBegin()
{
    mShuttingDown = true;
    disconnect_all();
    if (mServer && mServer->isInitialized())
        mServer->exit([] {});
    mServer.reset();
    SFTP_ServerService::onShutdownBegin();
}

std::string SFTP_ServerServiceImpl::fingerPrint() const
{
    return mServer ? mServer->getServerKeyFingerPrint() : std::string();
}

void SFTP_ServerServiceImpl::onServerInitialised(hx::ErrorID error)
{
    setLastError(error);
    if (!error)
        mServer->start(hx::delegate::guardedCall(this, &SFTP_ServerServiceImpl::onServerStarted));
}

void SFTP_ServerServiceImpl::onServerStarted(hx::ErrorID error)
{
    setLastError(error);
    if (error) {
        hx::FullLog(hx::LogError) << "[SFTP_Server] Initialization of ftp server failed due to "
                                  << error;
        return;
    }
    hx::FullLog(hx::LogProfile) << "[SFTP_Server] Initialization of ftp server successful";
    mLocalUrl = mServer->getUrl();
    askForForwarding();
}

// A program that ended after it listened leaves its port dead: both addresses go at once, so
// that no supporter is sent there, and the program is started again (with the same password)
// while starts are left. The server's other changes come while no address stands (its
// initialisation and starts) or after this service stopped listening (its exit at shutdown).
void SFTP_ServerServiceImpl::onServerChanged()
{
    if (isEmpty(mLocalUrl) || mServer->isActive())
        return;
    mLocalUrl = sl::Url();
    mRemoteUrl = sl::Url();
    // Answers of the requests made for the ended program's port no longer count.
    ++mRequests;
    mLastError = hx::hx_ProcessDoesNotExists;
    notifyChange();
    if (mRestarts == cRestartLimit) {
        hx::FullLog(hx::LogError) << "[SFTP_Server] The ftp server ended " << cRestartLimit + 1
                                  << " times; it is not started again";
        return;
    }
    ++mRestarts;
    mServer->start(hx::delegate::guardedCall(this, &SFTP_ServerServiceImpl::onServerStarted));
}

// Every call asks again: the redirection service answers a repeated request for the same
// local address from the forwarding it already holds.
void SFTP_ServerServiceImpl::askForForwarding()
{
    if (!mAlive || mShuttingDown || !mLocalUrl.isValidAddress() || !mPortRedirection || !mPortRedirection->isWorking())
        return;
    const auto ready = hx::delegate::guardedCall(this, &SFTP_ServerServiceImpl::onForwardingReady);
    const auto failed = hx::delegate::guardedCall(this, &SFTP_ServerServiceImpl::onForwardingFailed);
    const unsigned request = ++mRequests;
    mPortRedirection->addRemotePortForwarding(mLocalUrl, hx::delegate::makeABind(ready, request),
                                              hx::delegate::makeABind(failed, request));
}

// An answer that comes after the program ended is for a port nobody listens on any more, also
// when a program started since listens on another one. The tunnel answers each request on its
// own, so an earlier request's answer may also come after the latest one's: it concerns the
// server address of its time.
bool SFTP_ServerServiceImpl::answersLatestRequest(unsigned request) const
{
    return request == mRequests;
}

void SFTP_ServerServiceImpl::onForwardingReady(const sl::Url& url, unsigned request)
{
    if (!answersLatestRequest(request))
        return;
    const bool changed = !url.equals(mRemoteUrl);
    const bool hadError = mLastError != hx::NoError;
    mRemoteUrl = url;
    mLastError = hx::NoError;
    if (changed || hadError)
        notifyChange();
}

void SFTP_ServerServiceImpl::onForwardingFailed(hx::ErrorID error, unsigned request)
{
    if (!answersLatestRequest(request))
        return;
    setLastError(error);
    mRemoteUrl = sl::Url();
}

// Losing the connection empties the address silently: observers read it at their next look.
void SFTP_ServerServiceImpl::onConnectionChange()
{
    askForForwarding();
    if (mPortRedirection && !mPortRedirection->isWorking())
        mRemoteUrl = sl::Url();
}

void SFTP_ServerServiceImpl::setLastError(hx::ErrorID error)
{
    if (error == mLastError)
        return;
    mLastError = error;
    notifyChange();
}

std::string SFTP_ServerServiceImpl::convertLocalInFTPPath(const std::string& path) const
{
    if (!mServer || !mServer->isInitialized())
        return {};
    return ftp::ftpPathOf(hx::io::expandEnvironmentStrings(path), mServer->getFTP2LocalPathsMap());
}

} // namespace service
