#include "domainmodel/computer/Computer.h"

#include "delegate/QueuedCalls.h"
#include "domainmodel/company/RemoteHostDefaultSettings.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/TemporaryUserDescription.h"
#include "domainmodel/values/ProductRole.h"
#include "security/SecurityService.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"

#include <cctype>

namespace application::dm {

const char* const cAccessPassword = "pswd";
const char* const cSettingsPassword = "settingsPswd";
const char* const cRemoteAccessPolicyKey = "RemoteAccessPolicy";
const char* const cForbidAdHocSession = "ForbidAdHocSession";
const char* const cDeactivateHotKey = "DeactivateHotKey";
const char* const cDeactivateFileTransfer = "DeactivateFileTransfer";

namespace {

const char* const cUserEntry = "TemporaryUserDescription";
const char* const cLoggedOnUser = "LoggedOnUser";
const char* const cConsoleUser = "ConsoleUser";

// The leading decimal number of a stored policy text (white space before it skipped); false
// when the text does not begin with one.
bool leadingNumber(const std::string& text, unsigned long long* number)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return false;
    *number = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        if (*number < 10)
            *number = *number * 10 + static_cast<unsigned>(text[at] - '0');
    return true;
}

} // namespace

Computer::Computer() = default;

Computer::~Computer()
{
    disconnect_all();
}

void Computer::onCreationDone()
{
    ServerDO::onCreationDone();
}

void Computer::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

// Change announcement -------------------------------------------------------------------------

void Computer::notifyChange()
{
    ServerDO::notifyChange();
    if (mChangePosted || !mComputerChangedEvent.GetNumberConnectedSlots())
        return;
    // One emission for the changes of one turn (a new key alone counts two). The posted call
    // holds the computer, so it never meets a destroyed one.
    mChangePosted = true;
    SmartPtr<Computer> self(this);
    hx::threading::post2current(hx::delegate::makeFunctorBox([self] { self->emitChanged(); }));
}

void Computer::emitChanged()
{
    mChangePosted = false;
    if (mComputerChangedEvent.GetNumberConnectedSlots())
        mComputerChangedEvent(SmartPtr<Computer>(this));
}

// Users -----------------------------------------------------------------------------------------

std::string Computer::entryKey(const UUID& entry)
{
    return createKey(cUserEntry, entry);
}

melko::COMPONENT_ROLE Computer::componentRole() const
{
    SmartPtr<ProductRole> role = objectRepository() ? objectRepository()->findLocal<ProductRole>() : SmartPtr<ProductRole>();
    return role ? role->role() : melko::roleUndefined;
}

void Computer::signOn(const SmartPtr<LoggedOnUser>& user)
{
    signOnInto(mLoggedOnUser, SmartPtr<User>(user.get()));
}

void Computer::signOn(const SmartPtr<ConsoleUser>& user)
{
    signOnInto(mConsoleUser, SmartPtr<User>(user.get()));
}

void Computer::signOff(const SmartPtr<LoggedOnUser>& user)
{
    signOffFrom(mLoggedOnUser, SmartPtr<User>(user.get()));
}

void Computer::signOff(const SmartPtr<ConsoleUser>& user)
{
    signOffFrom(mConsoleUser, SmartPtr<User>(user.get()));
}

void Computer::signOff(const std::string& key)
{
    eraseKey(key);
}

void Computer::signOnInto(Slot& slot, const SmartPtr<User>& user)
{
    if (!user || !serviceRepository())
        return;
    if (slot.user.get() != user.get() || !slot.entry) {
        slot.entry = std::make_shared<UUID>();
        slot.user = user;
    }
    SmartPtr<TemporaryUserDescription> description =
        TemporaryUserDescription::create(*serviceRepository(), user, componentRole());
    setExpiringKey(entryKey(*slot.entry), valueText(description));
}

void Computer::signOffFrom(Slot& slot, const SmartPtr<User>& user)
{
    if (!user || slot.user.get() != user.get())
        return;
    if (slot.entry)
        eraseKey(entryKey(*slot.entry));
    slot.entry.reset();
    slot.user = SmartPtr<User>();
}

SmartPtr<TemporaryUserDescription> Computer::tryRetrieveUserDescription(const std::string& key) const
{
    if (partFromKey(key, 0) != cUserEntry)
        return SmartPtr<TemporaryUserDescription>();
    SmartPtr<TemporaryUserDescription> description(new TemporaryUserDescription);
    if (!readValue(get(key), description.get()))
        return SmartPtr<TemporaryUserDescription>();
    return description;
}

Computer::UserDescriptions Computer::allUserDescriptions() const
{
    UserDescriptions descriptions;
    for (const std::string& key : get())
        if (SmartPtr<TemporaryUserDescription> description = tryRetrieveUserDescription(key))
            descriptions.emplace(key, description);
    return descriptions;
}

SmartPtr<TemporaryUserDescription> Computer::findByType(const std::string& userType, UAC_Level_State rights) const
{
    for (const auto& [key, description] : allUserDescriptions())
        if (description->userType == userType && description->levelableState == rights)
            return description;
    return SmartPtr<TemporaryUserDescription>();
}

SmartPtr<TemporaryUserDescription> Computer::findByType(const std::string& userType) const
{
    for (const auto& [key, description] : allUserDescriptions())
        if (description->userType == userType)
            return description;
    return SmartPtr<TemporaryUserDescription>();
}

Computer::Identities Computer::usersIdentitiesOfType(const std::string& userType) const
{
    return usersIdentitiesOfType(allUserDescriptions(), userType);
}

Computer::Identities Computer::usersIdentitiesOfType(const UserDescriptions& all, const std::string& userType)
{
    Identities identities;
    for (const auto& [key, description] : all)
        if (description->userType == userType)
            identities.push_back(description->userIdentity);
    return identities;
}

ConsoleUserIdentity Computer::consoleUserIdentity() const
{
    SmartPtr<TemporaryUserDescription> found = findByType(cConsoleUser, SystemRights_Active);
    if (!found)
        found = findByType(cConsoleUser, AdminRights_Active);
    if (!found)
        found = findByType(cConsoleUser);
    return found ? ConsoleUserIdentity(found->userIdentity) : ConsoleUserIdentity();
}

Computer::Identities Computer::loggedOnUsersIdentities() const
{
    return usersIdentitiesOfType(cLoggedOnUser);
}

Computer::Identities Computer::consoleUserIdentities() const
{
    return usersIdentitiesOfType(cConsoleUser);
}

Computer::Identities Computer::allUsersIdentities() const
{
    const UserDescriptions all = allUserDescriptions();
    Identities identities = usersIdentitiesOfType(all, cLoggedOnUser);
    for (const Identity& console : usersIdentitiesOfType(all, cConsoleUser))
        identities.push_back(console);
    return identities;
}

UserIdentity Computer::findIndentityByLogon(const std::string& logonName) const
{
    for (const auto& [key, description] : allUserDescriptions())
        if (description->userType == cLoggedOnUser && description->logonName == logonName)
            return description->userIdentity;
    return UserIdentity();
}

LoggedOnUserIdentity Computer::loggedOnUserOfWindowsSession(hx::threading::LOGON_SESSION_ID session) const
{
    for (const auto& [key, description] : allUserDescriptions())
        if (description->windowsSessionId == session && description->userType == cLoggedOnUser &&
            description->levelableState != SystemRights_Active)
            return LoggedOnUserIdentity(description->userIdentity);
    return LoggedOnUserIdentity();
}

UserIdentity Computer::userWithSystemRightsOfWindowsSession(hx::threading::LOGON_SESSION_ID session) const
{
    for (const auto& [key, description] : allUserDescriptions())
        if (description->windowsSessionId == session && description->levelableState == SystemRights_Active)
            return description->userIdentity;
    return UserIdentity();
}

UserIdentity Computer::userWithSystemRightsOfComputer() const
{
    for (const auto& [key, description] : allUserDescriptions())
        if (description->levelableState == SystemRights_Active)
            return description->userIdentity;
    return UserIdentity();
}

bool Computer::isRemoteHost() const
{
    return hasRemoteHostEntry(allUserDescriptions());
}

bool Computer::hasRemoteHostEntry(const UserDescriptions& all)
{
    for (const auto& [key, description] : all)
        if (description->role == melko::remoteHost)
            return true;
    return false;
}

bool Computer::isRemoteHostOnline() const
{
    const UserDescriptions all = allUserDescriptions();
    if (!hasRemoteHostEntry(all))
        return false;
    for (const auto& [key, description] : all)
        if (description->userType == cLoggedOnUser || description->userType == cConsoleUser)
            return true;
    return false;
}

// Passwords ----------------------------------------------------------------------------------

Computer::PasswordPair Computer::storedPair(const char* key) const
{
    PasswordPair pair;
    if (!has_w_pattern(key) || !readValue(get(key), &pair))
        return ::service::SecurityService::randomPswd();
    return pair;
}

bool Computer::verifies(const char* key, const std::string& password) const
{
    return RemoteHostDefaultSettings::verifies(storedPair(key), password);
}

void Computer::storePair(const char* key, const PasswordPair& hashAndSalt)
{
    setPersistantKeyAsValue(key, RemoteHostDefaultSettings::withoutEmptyPassword(hashAndSalt));
}

void Computer::storePassword(const char* key, const std::string& password)
{
    if (password.empty())
        return;
    storePair(key, ::service::SecurityService::encryptPswd(password, storedPair(key)));
}

void Computer::computerAccessPassword(const std::string& password)
{
    storePassword(cAccessPassword, password);
}

void Computer::computerAccessPassword(const PasswordPair& hashAndSalt)
{
    storePair(cAccessPassword, hashAndSalt);
}

Computer::PasswordPair Computer::computerAccessPassword() const
{
    return storedPair(cAccessPassword);
}

bool Computer::isCorrectComputerAccessPassword(const std::string& password) const
{
    return verifies(cAccessPassword, password);
}

void Computer::settingsAccessPassword(const std::string& password)
{
    storePassword(cSettingsPassword, password);
}

void Computer::settingsAccessPassword(const PasswordPair& hashAndSalt)
{
    storePair(cSettingsPassword, hashAndSalt);
}

Computer::PasswordPair Computer::settingsAccessPassword() const
{
    return storedPair(cSettingsPassword);
}

bool Computer::isCorrectSettingsAccessPassword(const std::string& password) const
{
    return verifies(cSettingsPassword, password);
}

// Policies and switches ------------------------------------------------------------------------

void Computer::setRemoteAccessPolicy(RemoteAccessPolicy policy)
{
    setPersistantKey(cRemoteAccessPolicyKey, std::to_string(static_cast<unsigned>(policy)));
}

Computer::RemoteAccessPolicy Computer::getRemoteAccessPolicy() const
{
    if (!isRemoteHostOnline() || !has_w_pattern(cRemoteAccessPolicyKey))
        return RemoteAccessAllowed;
    unsigned long long number = 0;
    // A text that is no policy number fails closed.
    if (!leadingNumber(get(cRemoteAccessPolicyKey), &number) || number != RemoteAccessAllowed)
        return RemoteAccessForbidden;
    return RemoteAccessAllowed;
}

void Computer::setSwitch(const char* key, bool on)
{
    setPersistantKeyAsValue(key, on);
}

bool Computer::switchIsOn(const char* key) const
{
    bool on = false;
    return getAsValue(&on, key);
}

void Computer::forbidAdHocSession(bool forbid)
{
    setSwitch(cForbidAdHocSession, forbid);
}

bool Computer::isAdHocSessionForbidden() const
{
    return componentRole() == melko::remoteHost && switchIsOn(cForbidAdHocSession);
}

void Computer::deactivateHotKey(bool deactivate)
{
    setSwitch(cDeactivateHotKey, deactivate);
}

bool Computer::isHotKeyDeactivated() const
{
    return switchIsOn(cDeactivateHotKey);
}

void Computer::forbidFileTransfer(bool forbid)
{
    setSwitch(cDeactivateFileTransfer, forbid);
}

bool Computer::isFileTransferForbidden() const
{
    return switchIsOn(cDeactivateFileTransfer);
}

// Versions -------------------------------------------------------------------------------------

void Computer::currentVersion(const std::string& version)
{
    setPersistantKey("CurrentVersion", version);
}

std::string Computer::currentVersion() const
{
    return get("CurrentVersion", "");
}

void Computer::currentAvailableVersion(const std::string& version)
{
    setPersistantKey("CurrentAvailableVersion", version);
}

std::string Computer::currentAvailableVersion() const
{
    return get("CurrentAvailableVersion", "");
}

void Computer::updateBehaviour(ActionOnVersionIsAvailable action)
{
    setPersistantKeyAsValue("UpdateBehaviour", static_cast<int32_t>(action));
}

Computer::ActionOnVersionIsAvailable Computer::updateBehaviour() const
{
    int32_t action = NoAutomaticUpdate;
    getAsValue(&action, "UpdateBehaviour");
    return action == UpdateAutomatically ? UpdateAutomatically : NoAutomaticUpdate;
}

// Identities -----------------------------------------------------------------------------------

ComputerIdentity Computer::computerIdentity() const
{
    return ComputerIdentity(getIdentity());
}

Identity Computer::computerInquriesIdentity() const
{
    return Identity::createIdentifier("Inquiries", Identity(getIdentity()).name());
}

} // namespace application::dm
