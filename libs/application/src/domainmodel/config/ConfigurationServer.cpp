// The desired online state (in memory) and the connection server's address in the all-users
// store, handed out with the SSH keys of the deployment, or a server for this run only (in
// memory); the maker's own servers are settings.
#include "domainmodel/config/Configuration_w_Qt.h"

#include "command_line/CommandLine.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "tools/GatewayAddress.h"

#include <QUrl>

#include <algorithm>

namespace application::dm {

namespace {

// The test connection server: its HTTPS front and its sshd on the tunnel's fixed destination.
const char* const cDefaultMakerServers[Configuration_w_Qt::cMakerServerCount] = {"127.0.0.2", "127.0.0.1", "", ""};

const char* const cServerAddress = "ServerAddress";
const char* const cServerPassphrase = "ServerPassphrase";

// A host name with letters beyond ASCII, as an earlier version stored some, in the ASCII form
// that ssh, curl and the host-key alias take, and that the settings page compares.
std::string asciiHost(const std::string& host)
{
    if (std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return host;
    const QByteArray ascii = QUrl::toAce(QString::fromUtf8(host.c_str()));
    return ascii.isEmpty() ? host : ascii.toStdString();
}

} // namespace

CurrentOnlineState Configuration_w_Qt::getDesiredOnlineState() const
{
    return mDesiredOnlineState;
}

void Configuration_w_Qt::setDesiredOnlineState(const CurrentOnlineState& state)
{
    const CurrentOnlineState before = mDesiredOnlineState;
    mDesiredOnlineState = state;
    if (before != state)
        notifyChange();
}

std::string Configuration_w_Qt::makerServer(int index) const
{
    if (index < 0 || index >= cMakerServerCount)
        return std::string();
    return textIn(mAllUserSettings, "makerServer" + std::to_string(index + 1), cDefaultMakerServers[index]);
}

bool Configuration_w_Qt::isMakerServer(const std::string& host) const
{
    if (host.empty())
        return false;
    for (int index = 0; index < cMakerServerCount; ++index)
        if (makerServer(index) == host)
            return true;
    return false;
}

std::string Configuration_w_Qt::getOperatorRootCertificateFile() const
{
    const std::string stored = textIn(mAllUserSettings, "OperatorRootCertificate", "");
    return mCommandLine ? hx::getFirstOptionString(*mCommandLine, cOperatorRootCertificate, stored) : stored;
}

void Configuration_w_Qt::setServerKeys(const std::string& clientKey, const std::string& serverHostKey)
{
    allUsersStoreFor("SSHClientKey")->setValue("SSHClientKey", QString::fromUtf8(clientKey.c_str()));
    mAllUserSettings->setValue("SSHServerHostKey", QString::fromUtf8(serverHostKey.c_str()));
    mSessionKeys = ServerKeys{clientKey, serverHostKey};
    sync();
    notifyChange();
}

void Configuration_w_Qt::useServerForThisRun(const Url_w_SSH_Auth& address, const std::string& clientKey,
                                             const std::string& serverHostKey)
{
    sl::Url_w_SSH_Auth auth;
    auth.setClientPrivateKey(clientKey);
    auth.setServerHostKey(serverHostKey);
    mServerForThisRun = Url_w_SSH_Auth(address.url(), auth);
    notifyChange();
}

Configuration_w_Qt::ServerKeys Configuration_w_Qt::sessionKeys() const
{
    if (mSessionKeys)
        return *mSessionKeys;
    const ServerKeys stored{textIn(allUsersStoreFor("SSHClientKey"), "SSHClientKey", ""),
                            textIn(mAllUserSettings, "SSHServerHostKey", "")};
    // Nothing stored yet: the keys another process stores first are this session's keys.
    if (!stored.client.empty() || !stored.host.empty())
        mSessionKeys = stored;
    return stored;
}

Url_w_SSH_Auth Configuration_w_Qt::getServerAddress() const
{
    return mServerForThisRun ? *mServerForThisRun : storedServerAddress();
}

Url_w_SSH_Auth Configuration_w_Qt::storedServerAddress() const
{
    const ServerKeys keys = sessionKeys();
    sl::Url_w_SSH_Auth auth;
    auth.setServerHostKey(keys.host);
    auth.setClientPrivateKey(keys.client);
    return Url_w_SSH_Auth(Url(storedServerUrl()), auth);
}

// The passphrase is the SSH password of the login: the all-users store, which every user may
// read, keeps the address without it, the owner-only companion the passphrase. An address
// stored whole by an earlier version reads with its own passphrase.
sl::Url Configuration_w_Qt::storedServerUrl() const
{
    sl::Url address(textIn(mAllUserSettings, cServerAddress, ""));
    address.setServer(asciiHost(address.getServer()));
    if (!address.getLogin().empty() && address.getPassphrase().empty())
        address.setPassphrase(textIn(allUsersStoreFor(cServerPassphrase), cServerPassphrase, ""));
    return address;
}

// The escaped text carries a passphrase only beside a login, and so does the companion.
void Configuration_w_Qt::storeServerUrl(const sl::Url& address)
{
    sl::Url withoutPassphrase(address);
    withoutPassphrase.setPassphrase(std::string());
    mAllUserSettings->setValue(cServerAddress, QString::fromUtf8(withoutPassphrase.toEscapedString().c_str()));
    if (!address.getLogin().empty() && !address.getPassphrase().empty())
        allUsersStoreFor(cServerPassphrase)->setValue(cServerPassphrase, QString::fromUtf8(address.getPassphrase().c_str()));
    else
        allUsersStoreFor(cServerPassphrase)->remove(QString::fromLatin1(cServerPassphrase));
}

void Configuration_w_Qt::moveServerPassphraseIntoCompanion()
{
    const sl::Url stored(textIn(mAllUserSettings, cServerAddress, ""));
    if (!stored.getPassphrase().empty())
        storeServerUrl(stored);
}

void Configuration_w_Qt::setServerAddress(const Url_w_SSH_Auth& address)
{
    if (storedServerAddress().url().equals(address.url()))
        return;
    storeServerUrl(address.url());
    sync();
    notifyChange();
}

void Configuration_w_Qt::setServerToDefaultAddress()
{
    setServerAddress(Url_w_SSH_Auth(Url(sl::Url("https://" + makerServer(0) + ":443")), sl::Url_w_SSH_Auth()));
}

void Configuration_w_Qt::selectWorkingServer(const Url_w_SSH_Auth& candidate)
{
    if (candidate.url().isValidAddress())
        setServerAddress(candidate);
    if (!getServerAddress().url().isValidAddress())
        setServerToDefaultAddress();
}

void Configuration_w_Qt::presetConnectionServerAdress()
{
    const std::string current = getServerAddress().url().toEscapedString();
    const std::string gateway = mCommandLine ? hx::getFirstOptionString(*mCommandLine, "gateway", current) : current;
    const sl::Url address(tools::getGatewayAdress(gateway));
    if (address.isValidAddress())
        setServerAddress(Url_w_SSH_Auth(Url(address), sl::Url_w_SSH_Auth()));
    else
        setServerToDefaultAddress();
}

bool Configuration_w_Qt::wouldSwitchToCustomerServer(const Url_w_SSH_Auth& candidate) const
{
    if (!getServerAddress().url().isValidAddress() || !candidate.url().isValidAddress())
        return false;
    if (isMakerServer(candidate.url().getServer()))
        return false;
    return isMakerServer(getServerAddress().url().getServer());
}

bool Configuration_w_Qt::wouldSwitchFromCustomerServer(const Url_w_SSH_Auth& candidate) const
{
    if (!getServerAddress().url().isValidAddress() || !candidate.url().isValidAddress())
        return false;
    if (isMakerServer(getServerAddress().url().getServer()))
        return false;
    return isMakerServer(candidate.url().getServer());
}

} // namespace application::dm
