#include "domainmodel/config/Configuration_w_Qt.h"

#include "command_line/CommandLine.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/config/PrivateSettings.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "threading/Threads.h"
#include "tools/Identifiers.h"
#include "service/ServiceRepository.h"

#include <string>

namespace application::dm {

namespace {

const char* const cCustomSessionComment = "CustomSessionComment";

int integerArgument(const hx::CL_CLUSTER& occurrence, size_t index)
{
    return index < occurrence.values.size() ? static_cast<int>(occurrence.values[index]->getIntValue()) : 0;
}

std::string textArgument(const hx::CL_CLUSTER& occurrence, size_t index)
{
    return index < occurrence.values.size() ? occurrence.values[index]->getValueText() : std::string();
}

} // namespace

const char* const Configuration_w_Qt::cSecretKeys[] = {"computer-secret", "shared_login", "anonymous_network",
                                                       "cached_network", "SSHClientKey", "ServerPassphrase", nullptr};

Configuration_w_Qt::Configuration_w_Qt()
{
    SettingsPersister::useSharedRootForSystemScope();
}

Configuration_w_Qt::~Configuration_w_Qt() = default;

void Configuration_w_Qt::registerOptions(hx::commandLineInterface& commandLine)
{
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string name = cCustomSessionComment + std::to_string(digit);
        commandLine.addArgument(name.c_str(), "", hx::CL_ONLY_LAST, hx::cLArgInteger(), hx::cLArgString(""),
                                hx::cLArgString(""), hx::cLArgString(""), hx::cLArgInteger(), hx::cLArgInteger());
    }
    commandLine.addArgument(cOperatorRootCertificate, cOperatorRootCertificateHelp, hx::CL_ONLY_LAST,
                            hx::cLArgString());
    // The text options, registered as their reader registers them.
    for (const char* name : {"updateInfo", "sharedPropertyDir", "connectTo", "SessionId", "connectToIdFromBundleName"})
        hx::hasOptionString(commandLine, name);
}

void Configuration_w_Qt::set(hx::commandLineInterface* commandLine)
{
    mCommandLine = commandLine;
    if (!mCommandLine)
        return;
    registerOptions(*mCommandLine);
    if (hx::hasOptionString(*mCommandLine, "updateInfo"))
        mUpdateInfoUrl = sl::Url(hx::getFirstOptionString(*mCommandLine, "updateInfo", ""));
}

void Configuration_w_Qt::set(const UserStorage& storage)
{
    mUserStorage = storage;
}

void Configuration_w_Qt::set(const GlobalStorage& storage)
{
    mGlobalStorage = storage;
}

void Configuration_w_Qt::onCreationDone()
{
    Configuration::onCreationDone();
    openStores();
    fillDefaultValues();
    presetDefaultConnectId();
    if (mRole == melko::remoteHost) {
        tryMigrateSettingsAccessPassword();
        tryMigrateComputerAccessPassword();
    }
}

void Configuration_w_Qt::onShutdownBegin()
{
    disconnect_all();
    Configuration::onShutdownBegin();
}

void Configuration_w_Qt::openStores()
{
    if (mUserStorage.mode == StorageMode(3))
        mUserSettings = SettingsPersister::createUserSettingsInRegistry();
    else if (mUserStorage.mode != StorageMode(1))
        mUserSettings = SettingsPersister::createUserSettingsBesideApp(
            mCommandLine ? hx::getFirstOptionString(*mCommandLine, "sharedPropertyDir", "") : std::string());
    if (mUserSettings)
        keepOwnerOnly(mUserSettings);

    const SmartPtr<ProductRole> role = existingProductRole();
    if (role)
        mRole = role->role();
    if (!role || !role->isUSBMode())
        mSharedSettings = SettingsPersister::createWithinQuvenalShared();

    if (mRole == melko::remoteHostSetup)
        mRemoteHostSettings = RemoteHostSettings::createWithoutIPC_Support();
    else if ((mRole == melko::guest || mRole == melko::remoteHost) && serviceRepository())
        mRemoteHostSettings = RemoteHostSettings::createWithIPC_Support(*serviceRepository());
    else if (mRole == melko::guest || mRole == melko::remoteHost)
        mRemoteHostSettings = RemoteHostSettings::createWithoutIPC_Support();
    if (mRemoteHostSettings) {
        hx::threading::ThreadObj* owner = hx::smart_ptr::Obj::ownerThread();
        mRemoteHostSettings->getChangeEvent().connect(
            this, &Configuration_w_Qt::notifyChange,
            owner ? owner->GetThreadInfo() : SmartPtr<hx::threading::ThreadInfo>());
        mRemoteHostSettings->notifyChange();
    }

    mAllUserSettings = SettingsPersister::createAllUserSettings("melko");
    mAllUserSecrets = createAllUserSecrets("melko");
    moveSecretsIntoCompanion();
    moveServerPassphraseIntoCompanion();
}

// A secret the open file still holds beside the companion's was written there after the last
// move, by a version that knows no companion (one gone back to): it is the newer one. Where the
// open file cannot be written, the move never takes, and the companion's copy, which this
// version may have changed since, stays.
void Configuration_w_Qt::moveSecretsIntoCompanion()
{
    const bool openFileTakesTheMove = !mAllUserSettings->keepsInMemoryOnly();
    for (const char* const* key = cSecretKeys; *key; ++key) {
        if (!mAllUserSettings->hasValue(*key))
            continue;
        if (openFileTakesTheMove || !mAllUserSecrets->hasValue(*key))
            mAllUserSecrets->setValue(*key, mAllUserSettings->value(QString::fromLatin1(*key)));
        mAllUserSettings->remove(QString::fromLatin1(*key));
    }
}

const SettingsPersister::Ptr& Configuration_w_Qt::allUsersStoreFor(const std::string& key) const
{
    for (const char* const* secret = cSecretKeys; *secret; ++secret)
        if (key == *secret)
            return mAllUserSecrets;
    return mAllUserSettings;
}

SmartPtr<ProductRole> Configuration_w_Qt::existingProductRole() const
{
    service::DO_Repository* objects = objectRepository();
    if (!objects)
        return SmartPtr<ProductRole>();
    return objects->findLocal<ProductRole>();
}

SmartPtr<ProductRole> Configuration_w_Qt::productRole() const
{
    service::DO_Repository* objects = objectRepository();
    return objects ? objects->instance<ProductRole>() : SmartPtr<ProductRole>();
}

bool Configuration_w_Qt::isUSBMode() const
{
    const SmartPtr<ProductRole> role = productRole();
    return role && role->isUSBMode();
}

bool Configuration_w_Qt::isWebMode() const
{
    const SmartPtr<ProductRole> role = productRole();
    return role && role->isWebMode();
}

void Configuration_w_Qt::fillDefaultValues()
{
    mSessionComments(Comment::createDefaultSessionStartComment())(Comment::createDefaultFirstGuestComment())(
        Comment::createDefaultSessionEndComment());
    checkForCustomSessionComments();
}

void Configuration_w_Qt::checkForCustomSessionComments()
{
    if (!mCommandLine)
        return;
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string name = cCustomSessionComment + std::to_string(digit);
        const hx::CL_CLUSTER* occurrence = mCommandLine->getArgumentList(name.c_str(), 0);
        if (!occurrence)
            continue;
        Comment comment(digit, textArgument(*occurrence, 2));
        comment.timing = integerArgument(*occurrence, 0);
        comment.name = textArgument(*occurrence, 1);
        comment.presetValue = textArgument(*occurrence, 3);
        comment.displayMode = integerArgument(*occurrence, 4);
        comment.option = integerArgument(*occurrence, 5);
        mSessionComments(comment);
    }
}

std::string Configuration_w_Qt::connectIdGivenAtStart(hx::commandLineInterface& commandLine,
                                                      const std::string& bundleId, const std::string& otherwise)
{
    std::string id = otherwise;
    for (const char* option : {"connectTo", "SessionId"})
        if (hx::hasOptionString(commandLine, option))
            id = hx::getFirstOptionString(commandLine, option, "");
    return bundleId.empty() ? id : bundleId;
}

void Configuration_w_Qt::presetDefaultConnectId()
{
    std::string id = textIn(mSharedSettings, "connectTo", "");
    if (mCommandLine)
        id = connectIdGivenAtStart(*mCommandLine, hx::getIDFromBundleName(*mCommandLine, "connectToIdFromBundleName", ""),
                                   id);
    setDefaultConnectId(id);
}

void Configuration_w_Qt::setDefaultConnectId(const std::string& id)
{
    if (mSharedSettings)
        mSharedSettings->setValue("connectTo", QString::fromUtf8(id.c_str()));
}

std::string Configuration_w_Qt::getDefaultConnectId() const
{
    return textIn(mSharedSettings, "connectTo", "");
}

// The number given is compared as the start screen keeps it, without blanks and the "S" before
// it, so that "1234 5678" or one with a trailing blank is the number its field shows.
bool Configuration_w_Qt::useAutoConnectFor(const std::string& id) const
{
    if (id.empty() || !mCommandLine || !hx::hasOptionString(*mCommandLine, "SessionId"))
        return false;
    std::string given = hx::getFirstOptionString(*mCommandLine, "SessionId", "");
    tools::isSessionID(&given);
    return id == given;
}

void Configuration_w_Qt::clearUserSettings()
{
    if (mUserSettings)
        mUserSettings->clear();
}

void Configuration_w_Qt::clearGlobalSettings()
{
    if (mRemoteHostSettings)
        mRemoteHostSettings->clear();
    mAllUserSettings->clear();
    mAllUserSecrets->clear();
}

void Configuration_w_Qt::sync()
{
    syncStores();
}

void Configuration_w_Qt::syncStores() const
{
    for (const SettingsPersister::Ptr& store : {mUserSettings, mAllUserSettings, mAllUserSecrets, mSharedSettings})
        if (store)
            store->sync();
}

std::string Configuration_w_Qt::textIn(const SettingsPersister::Ptr& store, const std::string& key,
                                       const std::string& fallback)
{
    return store ? store->valueAsString(key, fallback) : fallback;
}

bool Configuration_w_Qt::flagIn(const SettingsPersister::Ptr& store, const std::string& key, bool fallback)
{
    return store ? store->valueAsBool(key, fallback) : fallback;
}

int Configuration_w_Qt::numberIn(const SettingsPersister::Ptr& store, const std::string& key, int fallback)
{
    return store ? store->valueAsInt(key, fallback) : fallback;
}

void Configuration_w_Qt::change(const SettingsPersister::Ptr& store, const std::string& key, const QVariant& value,
                                bool changed)
{
    if (!store || !changed)
        return;
    store->setValue(key, value);
    notifyChange();
}

void Configuration_w_Qt::changeFlag(const SettingsPersister::Ptr& store, const std::string& key, bool current,
                                    bool value)
{
    change(store, key, QVariant(value), current != value);
}

} // namespace application::dm
