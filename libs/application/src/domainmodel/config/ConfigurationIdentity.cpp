// Update and tool addresses, the next update search, the computer's identity and secret, the
// user's alias and contact data, the last view tab, the file-transfer folder and the portal
// login.
#include "domainmodel/config/Configuration_w_Qt.h"

#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/Url.h"
#include "io/Path.h"
#include "startup/VersionInfo.h"
#include "tools/Scrambler.h"

namespace application::dm {

namespace {

// Varies the scrambled form of the portal password; the scrambled text carries it.
constexpr int32_t cPortalPasswordSeed = 0x5a17;

const char* const cDefaultUpdateAddress = "http://127.0.0.1:8080/update/description.xml";
const char* const cDefaultToolConfigAddress = "http://127.0.0.1:8080/tool/config.xml";

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

sl::Url Configuration_w_Qt::getGlobalUpdateAddress() const
{
    if (!mUpdateInfoUrl.getServer().empty() || !mUpdateInfoUrl.getPath().empty())
        return mUpdateInfoUrl;
    return sl::Url(textIn(mAllUserSettings, "UpdateAdress", cDefaultUpdateAddress));
}

void Configuration_w_Qt::setGlobalUpdateAdress(const Url& address)
{
    if (getGlobalUpdateAddress().equals(address))
        return;
    mUpdateInfoUrl = address;
    mAllUserSettings->setValue("UpdateAdress", utf8(address.toStringAsIP()));
    notifyChange();
}

sl::Url Configuration_w_Qt::getGlobalToolConfigAddress() const
{
    return sl::Url(textIn(mAllUserSettings, "ToolConfigAddress", cDefaultToolConfigAddress));
}

void Configuration_w_Qt::setGlobalToolConfigAddress(const Url& address)
{
    change(mAllUserSettings, "ToolConfigAddress", utf8(address.toStringAsIP()),
           !getGlobalToolConfigAddress().equals(address));
}

DateTime Configuration_w_Qt::getNextUpdateCheck() const
{
    if (!mAllUserSettings->hasValue("nextSearchForUpdates"))
        return DateTime::Current();
    return DateTime::fromISO8601(mAllUserSettings->valueAsString("nextSearchForUpdates", ""));
}

void Configuration_w_Qt::setNextUpdateCheck(unsigned int seconds)
{
    DateTime next = DateTime::Current();
    next.addMs(static_cast<long>(static_cast<int64_t>(seconds) * 1000));
    mAllUserSettings->setValue("nextSearchForUpdates", utf8(next.toISO8601_w_MS()));
    notifyChange();
}

ComputerIdentity Configuration_w_Qt::getComputerIdentity() const
{
    return ComputerIdentity(textIn(mAllUserSettings, "computer", ""));
}

std::string Configuration_w_Qt::getComputerSecret() const
{
    return textIn(allUsersStoreFor("computer-secret"), "computer-secret", "");
}

bool Configuration_w_Qt::setComputerIdentity(const ComputerIdentity& identity, const std::string& secret)
{
    const SettingsPersister::Ptr& secrets = allUsersStoreFor("computer-secret");
    if (!(getComputerIdentity() == identity && getComputerSecret() == secret)) {
        mAllUserSettings->setValue("computer", utf8(identity.name()));
        secrets->setValue("computer-secret", utf8(secret));
        sync();
        notifyChange();
    }
    // The same identity again may still wait for a store that could not write it before.
    return !mAllUserSettings->holdsUnwrittenChanges() && !secrets->holdsUnwrittenChanges();
}

melko::VersionInfo Configuration_w_Qt::ignoredUpdateVersion() const
{
    melko::VersionInfo version;
    version.initMin(textIn(mUserSettings, "IgnoredUpdateVersion", "-1"));
    return version;
}

void Configuration_w_Qt::ignoredUpdateVersion(const melko::VersionInfo& version)
{
    const melko::VersionInfo current = ignoredUpdateVersion();
    const bool same = !current.less(version) && !version.less(current);
    change(mUserSettings, "IgnoredUpdateVersion", utf8(version.asString()),
           !same && !current.isAny() && !version.isAny());
}

std::string Configuration_w_Qt::getUserAlias() const
{
    return textIn(mUserSettings, "UserAlias", "");
}

void Configuration_w_Qt::setUserAlias(const std::string& alias)
{
    change(mUserSettings, "UserAlias", utf8(alias), getUserAlias() != alias);
}

std::string Configuration_w_Qt::getSupporterEmail() const
{
    return textIn(mUserSettings, "SupporterEmail", "");
}

void Configuration_w_Qt::setSupporterEmail(const std::string& email)
{
    change(mUserSettings, "SupporterEmail", utf8(email), getSupporterEmail() != email);
}

std::string Configuration_w_Qt::getSupporterPhoneNumber() const
{
    return textIn(mUserSettings, "SupporterPhoneNumber", "");
}

void Configuration_w_Qt::setSupporterPhoneNumber(const std::string& number)
{
    change(mUserSettings, "SupporterPhoneNumber", utf8(number), getSupporterPhoneNumber() != number);
}

int Configuration_w_Qt::getIndexOfLastViewTab() const
{
    return numberIn(mUserSettings, "LastViewTabIndex", 0);
}

void Configuration_w_Qt::setIndexOfLastViewTab(int index)
{
    change(mUserSettings, "LastViewTabIndex", index, getIndexOfLastViewTab() != index);
}

std::string Configuration_w_Qt::getLocalFileTransferTarget() const
{
    return textIn(mUserSettings, "LocalFileTransferTarget", hx::io::Path::mDesktopDirectory);
}

void Configuration_w_Qt::setLocalFileTransferTarget(const std::string& folder)
{
    change(mUserSettings, "LocalFileTransferTarget", utf8(folder), getLocalFileTransferTarget() != folder);
}

std::string Configuration_w_Qt::getPortalLogin() const
{
    return textIn(mUserSettings, "PortalLogin", "");
}

std::string Configuration_w_Qt::getPortalPassword() const
{
    return hx::decrypt(textIn(mUserSettings, "PortalPassword", ""));
}

void Configuration_w_Qt::setPortalLogin(const std::string& login, const std::string& password)
{
    change(mUserSettings, "PortalLogin", utf8(login), getPortalLogin() != login);
    change(mUserSettings, "PortalPassword", utf8(hx::encrypt(password, cPortalPasswordSeed)),
           getPortalPassword() != password);
}

} // namespace application::dm
