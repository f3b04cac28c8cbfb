#pragma once
// The server record of one company account: name, e-mail address, support terms (stored
// compressed), the look of the customer module, the defaults of the company's Rareri-Dozas,
// the post-session policy, recording hints, documentation settings by supporter role, and the
// registered and available supporters. Every setting is a key read on each call (an absent key
// answers its default) and written at once as a persistent key; only the available-supporter
// keys expire. Created by the company-account factory through the repository; owner thread
// (the main thread) only.

#include "auth/CompanyProperties.h"
#include "auth/SupporterDescriptionValue.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/authentication/CompanyAccountIdentity.h"
#include "domainmodel/authentication/CompanyAccountNameIdentity.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/values/SplashScreenUrlValue.h"

#include <boost/function.hpp>

#include <cstdint>
#include <deque>
#include <string>

namespace application::dm {

class Configuration;
class Supporter;

enum RemoteHostAccessPolicy : int32_t { accessBySupportPermission = 0, accessByPassword = 1 };
// What happens to the customer's login session when a support session ends.
enum PostSessionBehaviorPolicy : int32_t { NoAction = 0, LockUser = 1, LogOffUser = 2 };

class CompanyAccount : public ServerDO {
public:
    using SupporterList = std::deque<SmartPtr<::service::SupporterDescriptionValue>>;
    using KnownSupportersCallback = boost::function<void(const SupporterList&)>;
    // The role set of a supporter (service::SupporterRole bits) whose view is asked for.
    using SupporterRoles = int32_t;

    static std::string type() { return "CompanyAccount"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // Configuration by the creating factory.
    void set(const CompanyAccountNameIdentity& identity);
    // Null changes nothing; the list is always written, e-mail and name only when not empty.
    void set(const SmartPtr<::service::CompanyProperties>& properties);
    void set(bool readOnly) { mReadOnly = readOnly; }
    // Attaches the company's settings record; its changes are announced as the account's own.
    void set(const SmartPtr<CompanyAccountSettings>& settings);
    const SmartPtr<CompanyAccountSettings>& companySettings() const { return mSettings; }
    bool isReadOnly() const { return mReadOnly; }
    // The process's local configuration (empty without a repository or one registered).
    SmartPtr<Configuration> config() const;
    // Found on the server and nothing else.
    bool isConnectedToServer() const { return syncState() == 3; }

    // Identities of the related records, named after this account's name part.
    Identity inquiriesIdentity() const;
    Identity inquiriesArchiveIdentity() const;
    Identity assignedComputersIdentity() const;
    CompanyAccountNameIdentity companyAccountNameIdentity() const;

    std::string name() const;
    void namedByUser(const std::string& name);
    std::string email() const;
    void email(const std::string& email);

    // The terms (HTML). An absent, undecodable or oversized value answers "".
    std::string companyAGBs() const;
    void companyAGBs(const std::string& html);
    bool AGBsAreActive() const;
    void AGBsAreActive(bool active);

    SplashScreenUrlValue guestFinishSplashScreen() const;
    void guestFinishSplashScreen(const SplashScreenUrlValue& screen);
    bool showCustomAdScreenAtClient() const;
    void showCustomAdScreenAtClient(bool show);
    std::string guestModulColor() const;
    void guestModulColor(const std::string& colour);
    std::string guestModulTextColor() const;
    void guestModulTextColor(const std::string& colour);
    bool getHintGuestOnSessionRecording() const;
    void setHintGuestOnSessionRecording(bool hint);
    bool isAutomaticRecordingStart() const;
    void setSessionRecordingStartAutomatically(bool automatic);

    // Defaults of the company's Rareri-Dozas.
    bool isToTurnOffMonitorAtDefault() const;
    void turnOffMonitorAtDefault();
    void leaveMonitorOnAtDefault();
    bool isToTurnOffLocalInputAtDefault() const;
    void turnOffLocalInputAtDefault();
    void leaveLocalInputOnAtDefault();
    bool isToTurnWallpaperAtDefault() const;
    void turnOffWallpaperAtDefault();
    void leaveWallpaperOnAtDefault();
    bool isRHAccessByPasswordDefault() const;
    void accessRHByPasswordDefault();
    void accessRHBySupportPermissionDefault();
    // ComputerIODevicesPolicy flags composed from the three defaults above.
    uint32_t ioDevicePolicy() const;

    // Handed on to the attached company settings; without them a setter does nothing and a
    // getter answers the company's default (passwords: the empty pair, no password).
    using PasswordPair = CompanyAccountSettings::PasswordPair;
    void toolConfiguration(const std::string& name, const SmartPtr<ToolConfig>& config);
    SmartPtr<ToolConfig> toolConfiguration(const std::string& name) const;
    void showTaxameter();
    void hideTaxameter();
    bool shouldTaxameterBeShown() const;
    void generateReport();
    void dontGenerateReport();
    bool hasToGeneratedReport() const;
    void useSessionPassword(bool use);
    bool useSessionPassword() const;
    void askForSupportPermissionByGuest(bool ask);
    bool askForSupportPermissionByGuest() const;
    void useRHDefaultSettings(bool use);
    bool areRHDefaultSettingsUsed() const;
    void defaultRhAccessPw(const std::string& password);
    PasswordPair defaultRhAccessPw() const;
    bool isCorrectDefaultRhAccessPw(const std::string& password) const;
    void defaultRhSettingsPw(const std::string& password);
    PasswordPair defaultRhSettingsPw() const;
    bool isCorrectDefaultRhSettingsPw(const std::string& password) const;
    void defaultUseRhSettingsPw(bool use);
    bool defaultIsUsedRhSettingsPw() const;
    void defaultForbidAdHocSession(bool forbid);
    bool defaultIsAdHocSessionForbidden() const;
    void defaultDeactivateHotKey(bool deactivate);
    bool defaultIsHotKeyDeactivated() const;
    void defaultDeactivateFileTransfer(bool deactivate);
    bool defaultIsFileTransferDeactivated() const;
    void defaultAutomaticRemoteHostUpdate(bool automatic);
    bool defaultHasAutomaticRemoteHostUpdate() const;

    PostSessionBehaviorPolicy sessionEndPolicy() const;
    bool isRemoteHostUserIsLockedAtSessionEnd() const;
    bool isRemoteHostUserIsLoggedOutAtSessionEnd() const;
    void resetSessionEndState();
    void lockRemoteHostUserAtSessionEnd();
    void logoutRemoteHostUserAtSessionEnd();

    // Stored and answered unchanged.
    std::string forcedMinVersion() const;
    void forcedMinVersion(const std::string& version);

    // Documentation settings as the supporter with these roles sees them.
    static bool isLocalAdmin(SupporterRoles roles);
    static bool isSupporterAdmin(SupporterRoles roles);
    bool isAllowedToSetSettingsForTeam(SupporterRoles roles) const;
    bool documentationSettingsAreSetToLocked() const;
    bool documentationSettingsLockedForSupporter(SupporterRoles roles) const;
    void lockDocumentationSettingsForSupporter(SupporterRoles roles);
    void unlockDocumentationSettingsForSupporter(SupporterRoles roles);
    bool areSessionStartCommentsRequested(SupporterRoles roles) const;
    void requestSessionStartComments(SupporterRoles roles);
    void dontRequestSessionStartComments(SupporterRoles roles);
    bool areSessionEndCommentsRequested(SupporterRoles roles) const;
    void requestSessionEndComments(SupporterRoles roles);
    void dontRequestSessionEndComments(SupporterRoles roles);
    bool areFirstGuestEnterCommentsRequested(SupporterRoles roles) const;
    void requestFirstGuestEnterComments(SupporterRoles roles);
    void dontRequestFirstGuestEnterComments(SupporterRoles roles);
    std::string sessionLogPathForSupporter(SupporterRoles roles) const;
    void setSessionlogPath(const std::string& path, SupporterRoles roles);

    // Registered supporters (from the company properties of a login).
    SupporterList registeredSupporters() const;
    std::string displayNameOfRegisteredSupporter(const std::string& accountName) const;
    // Available supporters: the expiring key "Supporter"~address holding the object's address.
    void addAvailableSupporter(const SmartPtr<DistributedDO_Base>& supporter);
    void removedAvailableSupporter(const SmartPtr<DistributedDO_Base>& supporter);
    std::deque<Identity> availableSupporterIdentities() const;
    bool atLeastOneSupporterAvailable() const;
    // Later, the registered supporters followed by a new description of every available
    // supporter that is not registered. The callback must not be empty.
    void knownSupporters(const KnownSupportersCallback& callback);
    // A description of the list has the supporter's account name or e-mail address.
    static bool isRegistered(const Supporter& supporter, const SupporterList& list);

    // The limit of the inflated terms; a larger value reads as "".
    static constexpr size_t cMaxTermsBytes = cMaxUncompressedBytes;
    // The stored form of terms, and back ("" when it does not read or exceeds the limit).
    static std::string compressTerms(const std::string& html);
    static std::string decompressTerms(const std::string& stored);
    static std::string defaultTerms();

private:
    void setupDefaultCompanySettings();
    bool has(const std::string& key) const;
    bool boolKey(const std::string& key, bool fallback) const;
    int32_t intKey(const std::string& key, int32_t fallback) const;
    void writeBool(const std::string& key, bool value);
    void writeInt(const std::string& key, int32_t value);
    // The company key of a comment kind, or the local configuration's answer, by role.
    bool commentsRequested(SupporterRoles roles, const std::string& key, bool (Configuration::*local)() const) const;
    void requestComments(SupporterRoles roles, const std::string& key, bool request, void (Configuration::*local)());
    Identity relatedIdentity(const std::string& typeWord) const;
    using FoundObjects = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<DomainObject>>>;
    void onAvailableSupporters(const SmartPtr<FoundObjects>& found, KnownSupportersCallback callback);

    // The value of a settings getter, or fallback without settings.
    template <class R> R fromSettings(R (CompanyAccountSettings::*get)() const, R fallback) const
    {
        return mSettings ? ((*mSettings).*get)() : fallback;
    }
    template <class A> void toSettings(void (CompanyAccountSettings::*set)(A), A value)
    {
        if (mSettings)
            ((*mSettings).*set)(value);
    }

    bool mReadOnly = false;
    SmartPtr<CompanyAccountSettings> mSettings;
};

} // namespace application::dm
