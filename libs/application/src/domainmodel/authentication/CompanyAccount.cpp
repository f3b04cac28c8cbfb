#include "domainmodel/authentication/CompanyAccount.h"

#include "auth/SupporterRole.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"

#include <QObject>

#include <sstream>

namespace application::dm {

namespace {

const std::string cNameIdentity = "CompanyAccountNameIdentity";
const std::string cRegisteredSupporters = "RegisteredSupporters";
const std::string cSupporter = "Supporter";
const std::string cAGBs = "CompanyAGBs";
const std::string cIsActive = "isActive";
const std::string cContent = "CompressedAGB_Content";
const std::string cEmail = "CompanyEmail";
const std::string cName = "UsrDefinedCompanyName";
const std::string cSplashScreen = "GuestEndSplashScreen";
const std::string cSplashActivation = "GuestEndSplashScreenActivation";
const std::string cColour = "GuestModulColor";
const std::string cTextColour = "GuestModulTextColor";
const std::string cRecordingHint = "HintGuestOnSessionRecording";
const std::string cAutomaticRecording = "AutomaticRecordingStart";
const std::string cRemoteHostDefault = "RemoteHostDefault";
const std::string cTurnOffMonitor = "TurnOffMonitor";
const std::string cTurnOffLocalInput = "TurnOffLocalInput";
const std::string cTurnOffWallpaper = "TurnOffWallpaper";
const std::string cAccessPolicy = "AccessPolicy";
const std::string cPostSessionPolicy = "PostSessionPolicy";
const std::string cForcedMinVersion = "ForcedMinVersion";
const std::string cDocumentationLocked = "DocumentationSettingsLocked";
const std::string cStartComments = "SessionStartCommentActive";
const std::string cEndComments = "SessionFinishCommentActive";
const std::string cFirstGuestComments = "FirstClientEnterCommentActive";
const std::string cSessionLogPath = "SessionLogPath";

// ComputerIODevicesPolicy flags.
constexpr uint32_t cIODevicesDefault = 1;
constexpr uint32_t cViewableNoInput = 2;
constexpr uint32_t cBlackscreenNoInput = 4;
constexpr uint32_t cDisableWallpaper = 16;

std::string key(const std::string& a, const std::string& b)
{
    return ServerDO::createKey(a, b);
}

bool hasRole(CompanyAccount::SupporterRoles roles, ::service::SupporterRole role)
{
    return (roles & role) != 0;
}

} // namespace

// Life cycle ----------------------------------------------------------------------------------

void CompanyAccount::onCreationDone()
{
    ServerDO::onCreationDone();
    setupDefaultCompanySettings();
}

void CompanyAccount::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

void CompanyAccount::set(const SmartPtr<CompanyAccountSettings>& settings)
{
    DO_Binder::exchangeAndSubscribeDO(settings, &mSettings, this, &CompanyAccount::notifyChange);
}

// Company settings ----------------------------------------------------------------------------

void CompanyAccount::toolConfiguration(const std::string& name, const SmartPtr<ToolConfig>& config)
{
    if (mSettings)
        mSettings->toolConfiguration(name, config);
}

SmartPtr<ToolConfig> CompanyAccount::toolConfiguration(const std::string& name) const
{
    return mSettings ? mSettings->toolConfiguration(name) : SmartPtr<ToolConfig>();
}

void CompanyAccount::showTaxameter() { if (mSettings) mSettings->showTaxameter(); }
void CompanyAccount::hideTaxameter() { if (mSettings) mSettings->hideTaxameter(); }
bool CompanyAccount::shouldTaxameterBeShown() const { return fromSettings(&CompanyAccountSettings::shouldTaxameterBeShown, false); }
void CompanyAccount::generateReport() { if (mSettings) mSettings->generateReport(); }
void CompanyAccount::dontGenerateReport() { if (mSettings) mSettings->dontGenerateReport(); }
bool CompanyAccount::hasToGeneratedReport() const { return fromSettings(&CompanyAccountSettings::hasToGeneratedReport, false); }
void CompanyAccount::useSessionPassword(bool use) { toSettings<bool>(&CompanyAccountSettings::useSessionPassword, use); }
bool CompanyAccount::useSessionPassword() const { return fromSettings<bool>(&CompanyAccountSettings::useSessionPassword, false); }
void CompanyAccount::askForSupportPermissionByGuest(bool ask) { toSettings<bool>(&CompanyAccountSettings::askForSupportPermissionByGuest, ask); }
bool CompanyAccount::askForSupportPermissionByGuest() const { return fromSettings<bool>(&CompanyAccountSettings::askForSupportPermissionByGuest, true); }
void CompanyAccount::useRHDefaultSettings(bool use) { toSettings<bool>(&CompanyAccountSettings::useRHDefaultSettings, use); }
bool CompanyAccount::areRHDefaultSettingsUsed() const { return fromSettings(&CompanyAccountSettings::areRHDefaultSettingsUsed, false); }
void CompanyAccount::defaultRhAccessPw(const std::string& password) { toSettings<const std::string&>(&CompanyAccountSettings::defaultRhAccessPw, password); }
CompanyAccount::PasswordPair CompanyAccount::defaultRhAccessPw() const { return fromSettings<PasswordPair>(&CompanyAccountSettings::defaultRhAccessPw, {}); }
bool CompanyAccount::isCorrectDefaultRhAccessPw(const std::string& password) const { return mSettings && mSettings->isCorrectDefaultRhAccessPw(password); }
void CompanyAccount::defaultRhSettingsPw(const std::string& password) { toSettings<const std::string&>(&CompanyAccountSettings::defaultRhSettingsPw, password); }
CompanyAccount::PasswordPair CompanyAccount::defaultRhSettingsPw() const { return fromSettings<PasswordPair>(&CompanyAccountSettings::defaultRhSettingsPw, {}); }
bool CompanyAccount::isCorrectDefaultRhSettingsPw(const std::string& password) const { return mSettings && mSettings->isCorrectDefaultRhSettingsPw(password); }
void CompanyAccount::defaultUseRhSettingsPw(bool use) { toSettings<bool>(&CompanyAccountSettings::defaultUseRhSettingsPw, use); }
bool CompanyAccount::defaultIsUsedRhSettingsPw() const { return fromSettings(&CompanyAccountSettings::defaultIsUsedRhSettingsPw, true); }
void CompanyAccount::defaultForbidAdHocSession(bool forbid) { toSettings<bool>(&CompanyAccountSettings::forbidAdHocSession, forbid); }
bool CompanyAccount::defaultIsAdHocSessionForbidden() const { return fromSettings(&CompanyAccountSettings::defaultIsAdHocSessionForbidden, true); }
void CompanyAccount::defaultDeactivateHotKey(bool deactivate) { toSettings<bool>(&CompanyAccountSettings::defaultDeactivateHotKey, deactivate); }
bool CompanyAccount::defaultIsHotKeyDeactivated() const { return fromSettings(&CompanyAccountSettings::defaultIsHotKeyDeactivated, true); }
void CompanyAccount::defaultDeactivateFileTransfer(bool deactivate) { toSettings<bool>(&CompanyAccountSettings::defaultDeactivateFileTransfer, deactivate); }
bool CompanyAccount::defaultIsFileTransferDeactivated() const { return fromSettings(&CompanyAccountSettings::defaultIsFileTransferDeactivated, true); }
void CompanyAccount::defaultAutomaticRemoteHostUpdate(bool automatic) { toSettings<bool>(&CompanyAccountSettings::defaultAutomaticRemoteHostUpdate, automatic); }
bool CompanyAccount::defaultHasAutomaticRemoteHostUpdate() const { return fromSettings(&CompanyAccountSettings::defaultHasAutomaticRemoteHostUpdate, true); }

void CompanyAccount::setupDefaultCompanySettings()
{
    if (!has(key(cAGBs, cIsActive)))
        AGBsAreActive(false);
    if (!has(key(cAGBs, cContent)))
        companyAGBs(defaultTerms());
    if (!has(key(cRemoteHostDefault, cTurnOffMonitor)))
        leaveMonitorOnAtDefault();
    if (!has(key(cRemoteHostDefault, cTurnOffLocalInput)))
        leaveLocalInputOnAtDefault();
    if (!has(key(cRemoteHostDefault, cAccessPolicy)))
        accessRHByPasswordDefault();
}

std::string CompanyAccount::defaultTerms()
{
    return QObject::tr("Mit der Zustimmung zum Online-Support erklären Sie sich mit den folgenden "
                       "Support-Bedingungen einverstanden:<br><br>&lt;Geben Sie hier Ihre persönlichen "
                       "Support-Bedingungen an&gt;")
        .toStdString();
}

void CompanyAccount::set(const CompanyAccountNameIdentity& identity)
{
    setPersistantKey(createKey(cNameIdentity), identity);
}

void CompanyAccount::set(const SmartPtr<::service::CompanyProperties>& properties)
{
    if (!properties)
        return;
    const SupporterList supporters(properties->registeredSupporters.begin(), properties->registeredSupporters.end());
    setPersistantKey(createKey(cRegisteredSupporters), valueText(supporters));
    if (!properties->email.empty())
        email(properties->email);
    if (!properties->userDefinedName.empty())
        namedByUser(properties->userDefinedName);
}

SmartPtr<Configuration> CompanyAccount::config() const
{
    service::DO_Repository* objects = objectRepository();
    return objects ? objects->instance<Configuration>() : SmartPtr<Configuration>();
}

// Related identities ----------------------------------------------------------------------------

Identity CompanyAccount::relatedIdentity(const std::string& typeWord) const
{
    return Identity(createKey(typeWord, Identity(getIdentity()).name()));
}

Identity CompanyAccount::inquiriesIdentity() const
{
    return relatedIdentity("Inquiries");
}

Identity CompanyAccount::inquiriesArchiveIdentity() const
{
    return relatedIdentity("InquiriesArchive");
}

Identity CompanyAccount::assignedComputersIdentity() const
{
    return relatedIdentity("AssignedComputers");
}

CompanyAccountNameIdentity CompanyAccount::companyAccountNameIdentity() const
{
    return CompanyAccountNameIdentity(get(createKey(cNameIdentity)));
}

// Plain keys ------------------------------------------------------------------------------------

bool CompanyAccount::has(const std::string& k) const
{
    const Keys keys = get();
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}

bool CompanyAccount::boolKey(const std::string& k, bool fallback) const
{
    bool value = fallback;
    return getAsValue(&value, k, fallback);
}

int32_t CompanyAccount::intKey(const std::string& k, int32_t fallback) const
{
    int32_t value = fallback;
    return getAsValue(&value, k, fallback);
}

void CompanyAccount::writeBool(const std::string& k, bool value)
{
    setPersistantKeyAsValue(k, value);
}

void CompanyAccount::writeInt(const std::string& k, int32_t value)
{
    setPersistantKeyAsValue(k, value);
}

std::string CompanyAccount::name() const
{
    return get(createKey(cName));
}

void CompanyAccount::namedByUser(const std::string& name)
{
    setPersistantKey(createKey(cName), name);
}

std::string CompanyAccount::email() const
{
    return get(createKey(cEmail));
}

void CompanyAccount::email(const std::string& email)
{
    setPersistantKey(createKey(cEmail), email);
}

// Terms -----------------------------------------------------------------------------------------

std::string CompanyAccount::compressTerms(const std::string& html)
{
    return compressedText(valueText(html));
}

std::string CompanyAccount::decompressTerms(const std::string& stored)
{
    std::string json;
    std::string html;
    return uncompressedText(stored, &json) && readValue(json, &html) ? html : std::string();
}

std::string CompanyAccount::companyAGBs() const
{
    return decompressTerms(get(key(cAGBs, cContent)));
}

void CompanyAccount::companyAGBs(const std::string& html)
{
    setPersistantKey(key(cAGBs, cContent), compressTerms(html));
}

bool CompanyAccount::AGBsAreActive() const
{
    // The bit text "1" or "0"; empty or unreadable is false.
    std::istringstream text(get(key(cAGBs, cIsActive)));
    bool active = false;
    text >> active;
    return active;
}

void CompanyAccount::AGBsAreActive(bool active)
{
    setPersistantKey(key(cAGBs, cIsActive), active ? "1" : "0");
}

// Look of the customer module ---------------------------------------------------------------------

SplashScreenUrlValue CompanyAccount::guestFinishSplashScreen() const
{
    SplashScreenUrlValue screen;
    return getAsValue(&screen, createKey(cSplashScreen));
}

void CompanyAccount::guestFinishSplashScreen(const SplashScreenUrlValue& screen)
{
    setPersistantKeyAsValue(createKey(cSplashScreen), screen);
}

bool CompanyAccount::showCustomAdScreenAtClient() const
{
    return boolKey(createKey(cSplashActivation), false);
}

void CompanyAccount::showCustomAdScreenAtClient(bool show)
{
    writeBool(createKey(cSplashActivation), show);
}

std::string CompanyAccount::guestModulColor() const
{
    return get(createKey(cColour), "#393a42");
}

void CompanyAccount::guestModulColor(const std::string& colour)
{
    setPersistantKey(createKey(cColour), colour);
}

std::string CompanyAccount::guestModulTextColor() const
{
    return get(createKey(cTextColour), "#eaeaea");
}

void CompanyAccount::guestModulTextColor(const std::string& colour)
{
    setPersistantKey(createKey(cTextColour), colour);
}

bool CompanyAccount::getHintGuestOnSessionRecording() const
{
    return boolKey(createKey(cRecordingHint), true);
}

void CompanyAccount::setHintGuestOnSessionRecording(bool hint)
{
    writeBool(createKey(cRecordingHint), hint);
}

bool CompanyAccount::isAutomaticRecordingStart() const
{
    return boolKey(createKey(cAutomaticRecording), false);
}

void CompanyAccount::setSessionRecordingStartAutomatically(bool automatic)
{
    writeBool(createKey(cAutomaticRecording), automatic);
}

// Rareri-Doza defaults ------------------------------------------------------------------------------

bool CompanyAccount::isToTurnOffMonitorAtDefault() const
{
    return boolKey(key(cRemoteHostDefault, cTurnOffMonitor), false);
}

void CompanyAccount::turnOffMonitorAtDefault()
{
    if (!isToTurnOffMonitorAtDefault())
        writeBool(key(cRemoteHostDefault, cTurnOffMonitor), true);
}

void CompanyAccount::leaveMonitorOnAtDefault()
{
    if (isToTurnOffMonitorAtDefault())
        writeBool(key(cRemoteHostDefault, cTurnOffMonitor), false);
}

bool CompanyAccount::isToTurnOffLocalInputAtDefault() const
{
    return boolKey(key(cRemoteHostDefault, cTurnOffLocalInput), false);
}

void CompanyAccount::turnOffLocalInputAtDefault()
{
    if (!isToTurnOffLocalInputAtDefault())
        writeBool(key(cRemoteHostDefault, cTurnOffLocalInput), true);
}

void CompanyAccount::leaveLocalInputOnAtDefault()
{
    if (isToTurnOffLocalInputAtDefault())
        writeBool(key(cRemoteHostDefault, cTurnOffLocalInput), false);
}

bool CompanyAccount::isToTurnWallpaperAtDefault() const
{
    return boolKey(key(cRemoteHostDefault, cTurnOffWallpaper), true);
}

void CompanyAccount::turnOffWallpaperAtDefault()
{
    writeBool(key(cRemoteHostDefault, cTurnOffWallpaper), true);
}

void CompanyAccount::leaveWallpaperOnAtDefault()
{
    writeBool(key(cRemoteHostDefault, cTurnOffWallpaper), false);
}

bool CompanyAccount::isRHAccessByPasswordDefault() const
{
    return intKey(key(cRemoteHostDefault, cAccessPolicy), accessByPassword) == accessByPassword;
}

void CompanyAccount::accessRHByPasswordDefault()
{
    if (!isRHAccessByPasswordDefault())
        writeInt(key(cRemoteHostDefault, cAccessPolicy), accessByPassword);
}

void CompanyAccount::accessRHBySupportPermissionDefault()
{
    if (intKey(key(cRemoteHostDefault, cAccessPolicy), accessByPassword) != accessBySupportPermission)
        writeInt(key(cRemoteHostDefault, cAccessPolicy), accessBySupportPermission);
}

uint32_t CompanyAccount::ioDevicePolicy() const
{
    uint32_t policy = cIODevicesDefault;
    if (isToTurnOffMonitorAtDefault())
        policy |= cBlackscreenNoInput;
    else if (isToTurnOffLocalInputAtDefault())
        policy |= cViewableNoInput;
    if (isToTurnWallpaperAtDefault())
        policy |= cDisableWallpaper;
    return policy;
}

PostSessionBehaviorPolicy CompanyAccount::sessionEndPolicy() const
{
    return PostSessionBehaviorPolicy(intKey(createKey(cPostSessionPolicy), NoAction));
}

bool CompanyAccount::isRemoteHostUserIsLockedAtSessionEnd() const
{
    return sessionEndPolicy() == LockUser;
}

bool CompanyAccount::isRemoteHostUserIsLoggedOutAtSessionEnd() const
{
    return sessionEndPolicy() == LogOffUser;
}

void CompanyAccount::resetSessionEndState()
{
    writeInt(createKey(cPostSessionPolicy), NoAction);
}

void CompanyAccount::lockRemoteHostUserAtSessionEnd()
{
    writeInt(createKey(cPostSessionPolicy), LockUser);
}

void CompanyAccount::logoutRemoteHostUserAtSessionEnd()
{
    writeInt(createKey(cPostSessionPolicy), LogOffUser);
}

std::string CompanyAccount::forcedMinVersion() const
{
    return get(createKey(cForcedMinVersion));
}

void CompanyAccount::forcedMinVersion(const std::string& version)
{
    setPersistantKey(createKey(cForcedMinVersion), version);
}

// Documentation settings by role -------------------------------------------------------------------

bool CompanyAccount::isLocalAdmin(SupporterRoles roles)
{
    return hasRole(roles, ::service::localAdmin);
}

bool CompanyAccount::isSupporterAdmin(SupporterRoles roles)
{
    return hasRole(roles, ::service::supporterAdmin);
}

bool CompanyAccount::isAllowedToSetSettingsForTeam(SupporterRoles roles) const
{
    if (isSupporterAdmin(roles))
        return true;
    if (!hasRole(roles, ::service::supporter))
        return false;
    return isLocalAdmin(roles) || !documentationSettingsAreSetToLocked();
}

bool CompanyAccount::documentationSettingsAreSetToLocked() const
{
    return boolKey(createKey(cDocumentationLocked), false);
}

bool CompanyAccount::documentationSettingsLockedForSupporter(SupporterRoles roles) const
{
    return !isLocalAdmin(roles) && !isSupporterAdmin(roles) && documentationSettingsAreSetToLocked();
}

void CompanyAccount::lockDocumentationSettingsForSupporter(SupporterRoles roles)
{
    if (isSupporterAdmin(roles))
        writeBool(createKey(cDocumentationLocked), true);
}

void CompanyAccount::unlockDocumentationSettingsForSupporter(SupporterRoles roles)
{
    if (isSupporterAdmin(roles))
        writeBool(createKey(cDocumentationLocked), false);
}

bool CompanyAccount::commentsRequested(SupporterRoles roles, const std::string& k,
                                       bool (Configuration::*local)() const) const
{
    if (isLocalAdmin(roles)) {
        const SmartPtr<Configuration> configuration = config();
        return configuration && ((*configuration).*local)();
    }
    return boolKey(createKey(k), false);
}

void CompanyAccount::requestComments(SupporterRoles roles, const std::string& k, bool request,
                                     void (Configuration::*local)())
{
    if (isAllowedToSetSettingsForTeam(roles)) {
        writeBool(createKey(k), request);
        return;
    }
    if (const SmartPtr<Configuration> configuration = config())
        ((*configuration).*local)();
}

bool CompanyAccount::areSessionStartCommentsRequested(SupporterRoles roles) const
{
    return commentsRequested(roles, cStartComments, &Configuration::areSessionStartCommentsRequested);
}

void CompanyAccount::requestSessionStartComments(SupporterRoles roles)
{
    requestComments(roles, cStartComments, true, &Configuration::requestSessionStartComments);
}

void CompanyAccount::dontRequestSessionStartComments(SupporterRoles roles)
{
    requestComments(roles, cStartComments, false, &Configuration::dontRequestSessionStartComments);
}

bool CompanyAccount::areSessionEndCommentsRequested(SupporterRoles roles) const
{
    return commentsRequested(roles, cEndComments, &Configuration::areSessionEndCommentsRequested);
}

void CompanyAccount::requestSessionEndComments(SupporterRoles roles)
{
    requestComments(roles, cEndComments, true, &Configuration::requestSessionEndComments);
}

void CompanyAccount::dontRequestSessionEndComments(SupporterRoles roles)
{
    requestComments(roles, cEndComments, false, &Configuration::dontRequestSessionEndComments);
}

bool CompanyAccount::areFirstGuestEnterCommentsRequested(SupporterRoles roles) const
{
    return commentsRequested(roles, cFirstGuestComments, &Configuration::areFirstGuestEnterCommentsRequested);
}

void CompanyAccount::requestFirstGuestEnterComments(SupporterRoles roles)
{
    requestComments(roles, cFirstGuestComments, true, &Configuration::requestFirstGuestEnterComments);
}

void CompanyAccount::dontRequestFirstGuestEnterComments(SupporterRoles roles)
{
    requestComments(roles, cFirstGuestComments, false, &Configuration::dontRequestFirstGuestEnterComments);
}

std::string CompanyAccount::sessionLogPathForSupporter(SupporterRoles roles) const
{
    const SmartPtr<Configuration> configuration = config();
    const std::string local = configuration ? configuration->getSessionLogLocation() : std::string();
    if (isLocalAdmin(roles) || !documentationSettingsAreSetToLocked())
        return local;
    return get(createKey(cSessionLogPath), local);
}

void CompanyAccount::setSessionlogPath(const std::string& path, SupporterRoles roles)
{
    if (isSupporterAdmin(roles) && documentationSettingsAreSetToLocked()) {
        setPersistantKey(createKey(cSessionLogPath), path);
        return;
    }
    if (const SmartPtr<Configuration> configuration = config())
        configuration->setSessionLogLocation(path);
}

// Registered and available supporters -------------------------------------------------------------

CompanyAccount::SupporterList CompanyAccount::registeredSupporters() const
{
    SupporterList supporters;
    return getAsValue(&supporters, createKey(cRegisteredSupporters));
}

std::string CompanyAccount::displayNameOfRegisteredSupporter(const std::string& accountName) const
{
    for (const auto& supporter : registeredSupporters())
        if (supporter && supporter->accountName == accountName)
            return supporter->displayName;
    return std::string();
}

void CompanyAccount::addAvailableSupporter(const SmartPtr<DistributedDO_Base>& supporter)
{
    if (supporter)
        setExpiringKey(createKey(cSupporter, supporter->getAddr()), supporter);
}

void CompanyAccount::removedAvailableSupporter(const SmartPtr<DistributedDO_Base>& supporter)
{
    if (supporter)
        eraseKey(createKey(cSupporter, supporter->getAddr()));
}

std::deque<Identity> CompanyAccount::availableSupporterIdentities() const
{
    std::deque<Identity> identities;
    for (const std::string& k : get())
        if (partFromKey(k, 0) == cSupporter)
            identities.push_back(Identity(get(k)));
    return identities;
}

bool CompanyAccount::atLeastOneSupporterAvailable() const
{
    return !availableSupporterIdentities().empty();
}

void CompanyAccount::knownSupporters(const KnownSupportersCallback& callback)
{
    const std::deque<Identity> available = availableSupporterIdentities();
    service::DistributedDO_Repository* objects =
        objectRepository() ? objectRepository()->distributedRepository() : nullptr;
    if (!objects) {
        callback(registeredSupporters());
        return;
    }
    hx::delegate::signal<void(const SmartPtr<FoundObjects>&, KnownSupportersCallback)> handler;
    handler.connect(this, &CompanyAccount::onAvailableSupporters);
    objects->find(available, [handler, callback](const SmartPtr<FoundObjects>& found) { handler(found, callback); });
}

void CompanyAccount::onAvailableSupporters(const SmartPtr<FoundObjects>& found, KnownSupportersCallback callback)
{
    SupporterList known = registeredSupporters();
    if (found)
        for (const SmartPtr<DomainObject>& object : *found) {
            const auto* supporter = dynamic_cast<const Supporter*>(object.get());
            if (supporter && !isRegistered(*supporter, known))
                known.push_back(SmartPtr<::service::SupporterDescriptionValue>(new ::service::SupporterDescriptionValue(
                    supporter->displayName(), supporter->accountName(), supporter->phone(),
                    static_cast<uint32_t>(supporter->supporterRole()))));
        }
    callback(known);
}

bool CompanyAccount::isRegistered(const Supporter& supporter, const SupporterList& list)
{
    for (const auto& description : list)
        if (description &&
            (description->accountName == supporter.accountName() || description->accountName == supporter.email()))
            return true;
    return false;
}

} // namespace application::dm
