#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"

#include "domainmodel/values/RecordVersion.h"
#include "io/Path.h"
#include "presentation/Message.h"
#include "tools/TextEncoding.h"

#include <exception>

namespace application::dm {

namespace {

// Stores the value and tells whether it differed from the held one.
bool replace(LocalAndServerUrl& held, const LocalAndServerUrl& value)
{
    const bool changed = !held.equals(value);
    held = value;
    return changed;
}

// The same processes at the same addresses, started by the same creators with the same pairs.
bool sameProcesses(const PsUrls& a, const PsUrls& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i].equals(b[i]) || a[i].creator() != b[i].creator() || a[i].userDefined() != b[i].userDefined())
            return false;
    return true;
}

} // namespace

// Creation ------------------------------------------------------------------------------------

void WindowsSessionResourceImpl::onCreationDone()
{
    mCommands = std::make_unique<SessionCommands>(
        serviceRepository(), [this] { return withinConsoleSession(); },
        [this](const std::string& path) { return mSftpServer ? mSftpServer->convertLocalInFTPPath(path) : std::string(); });
    WindowsSessionResource::onCreationDone();
    if (isForeignCopy() || !serviceRepository())
        return;
    follow(mVncServer, &WindowsSessionResourceImpl::onVncChanged);
    bindOperatingSystem();
    follow(mSftpServer, &WindowsSessionResourceImpl::onSftpChanged);
    follow(mProcessServer, &WindowsSessionResourceImpl::onProcessesChanged);
}

// The identity is taken once; nothing refreshes it later.
void WindowsSessionResourceImpl::bindOperatingSystem()
{
    mOS = serviceRepository()->instance<::service::OS_AbstractionService>();
    if (!mOS)
        return;
    ownWindowsSessionId(hx::threading::LOGON_SESSION_ID(mOS->currentProcessWindowsSessionId()));
    ownProcessId(mOS->currentProcessId());
    mValues.admin = mOS->adminRightsAreActive();
    mValues.system = mOS->systemRightsAreActive();
    mValues.logonName = mOS->userName();
}

void WindowsSessionResourceImpl::onShutdownBegin()
{
    stopRunningSysInfoGatherer();
    disconnect_all();
    WindowsSessionResource::onShutdownBegin();
}

WindowsSessionResourceImpl::CallerGuard WindowsSessionResourceImpl::commandGuard() const
{
    const hx::AliveCheck alive(mAlive);
    const WindowsSessionResourceImpl* self = this;
    return [alive, self](const std::string& caller) {
        return alive.isAlive() && self->mCallerGuard && self->mCallerGuard(caller);
    };
}

// Commands ------------------------------------------------------------------------------------

void WindowsSessionResourceImpl::runAs(const ExecutableOptions& options, const unsigned int& waitTime,
                                       const ResultCallback& success, const FailureCallback& failure)
{
    mCommands->runAs(options, waitTime, success, failure);
}

void WindowsSessionResourceImpl::runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach,
                                               const ResultCallback& success, const FailureCallback& failure)
{
    mCommands->runAsAttached(options, attach, success, failure);
}

void WindowsSessionResourceImpl::gatherSystemInformation(const ResultCallback& success, const FailureCallback& failure)
{
    mCommands->gatherSystemInformation(success, failure);
}

void WindowsSessionResourceImpl::reboot(const std::string& text, const unsigned int& number,
                                        const ResultCallback& success, const FailureCallback& failure)
{
    mCommands->reboot(text, number, success, failure);
}

void WindowsSessionResourceImpl::logoff(const ResultCallback& success, const FailureCallback& failure)
{
    mCommands->logoff(success, failure);
}

void WindowsSessionResourceImpl::ctrlAltDel(const ResultCallback& success, const FailureCallback& failure)
{
    mCommands->ctrlAltDel(success, failure);
}

void WindowsSessionResourceImpl::enableTLX_afterReboot(const ResultCallback&, const FailureCallback& failure)
{
    mCommands->enableTLX(failure);
}

void WindowsSessionResourceImpl::enableTLX_forConsole(const ResultCallback&, const FailureCallback& failure)
{
    mCommands->enableTLX(failure);
}

void WindowsSessionResourceImpl::resolvePathToFTP_Conform(const std::string& path, const ResultCallback& success,
                                                          const FailureCallback&)
{
    mCommands->resolvePathToFTP_Conform(path, success);
}

void WindowsSessionResourceImpl::resolvePath(const std::string& path, const ResultCallback& success,
                                             const FailureCallback&)
{
    mCommands->resolvePath(path, success);
}

void WindowsSessionResourceImpl::stopRunningSysInfoGatherer()
{
    if (mCommands)
        mCommands->stopRunningSysInfoGatherer();
}

// Handlers ------------------------------------------------------------------------------------

// Every screen-sharing feature rides on the VNC server, so all five pairs are its pair.
void WindowsSessionResourceImpl::onVncChanged()
{
    if (!mVncServer)
        return;
    const LocalAndServerUrl pair(mVncServer->localUrl(), mVncServer->serverUrl());
    bool changed = replace(mValues.vnc, pair);
    for (LocalAndServerUrl* feature :
         {&mValues.appSharing, &mValues.remoteControl, &mValues.clipboard, &mValues.pointerMouse})
        changed = replace(*feature, pair) || changed;
    if (changed)
        notifyChange();
}

void WindowsSessionResourceImpl::onSftpChanged()
{
    if (!mSftpServer)
        return;
    // The fingerprint counts as much as the address: a peer must not keep a stale host key.
    sl::Url_w_SSH_Auth server(mSftpServer->sftpServerUrl());
    server.setFirstKey(mSftpServer->fingerPrint());
    bool changed = !mValues.sftp.get().equals(server);
    mValues.sftp = Url_w_SSH_Auth(server);
    const std::string desktop = mSftpServer->convertLocalInFTPPath(hx::io::Path::mDesktopDirectory);
    changed = desktop != mValues.desktopDirectory || changed;
    mValues.desktopDirectory = desktop;
    if (changed)
        notifyChange();
}

void WindowsSessionResourceImpl::onProcessesChanged()
{
    if (!mProcessServer)
        return;
    PsUrls processes;
    for (const auto& [info, forwarded] : mProcessServer->getPsConst()) {
        // The token travels with the pairs: the URLs are published without credentials.
        TextPairs pairs(info.custom.begin(), info.custom.end());
        if (!info.token.empty())
            pairs.emplace_back(PsUrl::cTokenPair, info.token);
        processes.emplace_back(info.local_url, forwarded, info.uid, CompanyAccountIdentity(info.creator), pairs);
    }
    const bool changed = !sameProcesses(mValues.processUrls, processes);
    mValues.processUrls = processes;
    if (changed)
        notifyChange();
}

// Read operations -----------------------------------------------------------------------------

LocalAndServerUrl WindowsSessionResourceImpl::appSharingUrl() const
{
    return mValues.appSharing.isValidAddress() ? mValues.appSharing : LocalAndServerUrl();
}

void WindowsSessionResourceImpl::ownWindowsSessionId(hx::threading::LOGON_SESSION_ID session)
{
    if (session == mValues.sessionId)
        return;
    mValues.sessionId = session;
    notifyChange();
}

void WindowsSessionResourceImpl::ownProcessId(int64_t processId)
{
    if (processId == mValues.processId)
        return;
    mValues.processId = processId;
    notifyChange();
}

// A process of no known session is not in the console's, even when the console's is unknown too.
bool WindowsSessionResourceImpl::withinConsoleSession() const
{
    if (!mOS)
        return false;
    const uint32_t console = mOS->currentConsoleWindowsSessionId();
    return console != ::service::OS_AbstractionService::cNoSession && console == mOS->currentProcessWindowsSessionId();
}

// Record --------------------------------------------------------------------------------------

// The record always has the present layout; the version travels beside it.
void WindowsSessionResourceImpl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "WindowsSessionResource");
    // The session number widened with its sign, the process id cut to its low 32 bits.
    message.WriteUnsignedLong(static_cast<unsigned long>(static_cast<int64_t>(ownWindowsSessionId())));
    message.WriteSignedInt(static_cast<int32_t>(ownProcessId()));
    message.WriteString(hx::AnsiToUtf8(desktopDirectory()));
    systemClipboardUrl().serialize(message);
    appSharingUrl().serialize(message);
    remoteControlUrl().serialize(message);
    sftpServerUrl().serialize(message);
    message.WriteBool(hasAdminPrivileges());
    message.WriteBool(hasSystemPrivileges());
    message.WriteString(currentLogonName());
    pointerMouseUrl().serialize(message);
    vncUrl().serialize(message);
    rdpUrl().serialize(message);
    message.WriteString(mValues.rdpText);
    processUrls().serialize(message);
}

void WindowsSessionResourceImpl::deserialize(sl::Message& message, const melko::VersionInfo& version)
{
    // Only a whole record replaces the held values.
    Values read = mValues;
    try {
        sl::Message::ReadComplexType complex(message);
        readVersionedRecord(message, version, read);
    } catch (const std::exception&) {
        return;
    }
    mValues = read;
}

// The fields of the first version always, each later group only when the version reaches it.
void WindowsSessionResourceImpl::readVersionedRecord(sl::Message& message, const melko::VersionInfo& version,
                                                     Values& values)
{
    unsigned long session = 0;
    unsigned int processId = 0;
    message.ReadUnsignedLong(session);
    values.sessionId = hx::threading::LOGON_SESSION_ID(static_cast<int32_t>(static_cast<uint32_t>(session)));
    message.ReadUnsignedInt(processId);
    values.processId = processId;
    message.ReadString(values.desktopDirectory);
    values.clipboard.deserialize(message);
    values.appSharing.deserialize(message);
    values.remoteControl.deserialize(message);
    values.sftp.deserialize(message);
    message.ReadBool(values.admin);
    message.ReadBool(values.system);
    if (versionReaches(version, "1.1"))
        message.ReadString(values.logonName);
    if (versionReaches(version, "1.2"))
        values.pointerMouse.deserialize(message);
    if (versionReaches(version, "1.3")) {
        values.vnc.deserialize(message);
        values.rdp.deserialize(message);
        message.ReadString(values.rdpText);
    }
    if (versionReaches(version, "1.4"))
        values.processUrls.deserialize(message);
}

} // namespace application::dm
