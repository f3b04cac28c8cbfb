#include "domainmodel/company/CompanyAccountSettings.h"

namespace application::dm {

const char* const cKeyTaxameter = "ShowTaxameter";
const char* const cKeyGenerateReport = "GenerateReport";
const char* const cAskForSupportPermissionByGuest = "AskForSupportPermissionByGuest";
const char* const cUseSessionPassword = "UseSessionPassword";
const char* const cUseRHDefaultSettings = "UseRHDefaultSettings";
const char* const cDefaultRH_Settings = "DefaultRH_Settings";

namespace {

const char* const cToolConfig = "ToolConfig";

} // namespace

void CompanyAccountSettings::onCreationDone()
{
    ServerDO::onCreationDone();
}

void CompanyAccountSettings::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

bool CompanyAccountSettings::boolKey(const char* word, bool fallback) const
{
    bool value = fallback;
    return getAsValue(&value, createKey(word), fallback);
}

void CompanyAccountSettings::writeBool(const char* word, bool value)
{
    setPersistantKeyAsValue(createKey(word), value);
}

// Switches ------------------------------------------------------------------------------------

void CompanyAccountSettings::showTaxameter()
{
    writeBool(cKeyTaxameter, true);
}

void CompanyAccountSettings::hideTaxameter()
{
    writeBool(cKeyTaxameter, false);
}

bool CompanyAccountSettings::shouldTaxameterBeShown() const
{
    return boolKey(cKeyTaxameter, true);
}

void CompanyAccountSettings::generateReport()
{
    writeBool(cKeyGenerateReport, true);
}

void CompanyAccountSettings::dontGenerateReport()
{
    writeBool(cKeyGenerateReport, false);
}

bool CompanyAccountSettings::hasToGeneratedReport() const
{
    return boolKey(cKeyGenerateReport, true);
}

void CompanyAccountSettings::askForSupportPermissionByGuest(bool ask)
{
    writeBool(cAskForSupportPermissionByGuest, ask);
}

bool CompanyAccountSettings::askForSupportPermissionByGuest() const
{
    return boolKey(cAskForSupportPermissionByGuest, true);
}

void CompanyAccountSettings::useSessionPassword(bool use)
{
    writeBool(cUseSessionPassword, use);
}

bool CompanyAccountSettings::useSessionPassword() const
{
    return boolKey(cUseSessionPassword, false);
}

void CompanyAccountSettings::useRHDefaultSettings(bool use)
{
    writeBool(cUseRHDefaultSettings, use);
}

bool CompanyAccountSettings::areRHDefaultSettingsUsed() const
{
    return boolKey(cUseRHDefaultSettings, false);
}

// Rareri-Doza defaults --------------------------------------------------------------------------

SmartPtr<RemoteHostDefaultSettings> CompanyAccountSettings::defaultRH_Settings() const
{
    SmartPtr<RemoteHostDefaultSettings> settings = RemoteHostDefaultSettings::createDefault();
    getAsValue(settings.get(), createKey(cDefaultRH_Settings));
    return settings;
}

void CompanyAccountSettings::defaultRH_Settings(const SmartPtr<RemoteHostDefaultSettings>& settings)
{
    if (settings)
        setPersistantKeyAsValue(createKey(cDefaultRH_Settings), *settings);
}

void CompanyAccountSettings::changeDefaults(const boost::function<void(RemoteHostDefaultSettings&)>& change)
{
    SmartPtr<RemoteHostDefaultSettings> settings = defaultRH_Settings();
    change(*settings);
    defaultRH_Settings(settings);
}

void CompanyAccountSettings::defaultRhAccessPw(const std::string& password)
{
    changeDefaults([&](RemoteHostDefaultSettings& s) { s.accessPassword = RemoteHostDefaultSettings::pairOf(password); });
}

CompanyAccountSettings::PasswordPair CompanyAccountSettings::defaultRhAccessPw() const
{
    return defaultRH_Settings()->accessPassword;
}

bool CompanyAccountSettings::isCorrectDefaultRhAccessPw(const std::string& password) const
{
    return RemoteHostDefaultSettings::verifies(defaultRhAccessPw(), password);
}

void CompanyAccountSettings::defaultRhSettingsPw(const std::string& password)
{
    changeDefaults(
        [&](RemoteHostDefaultSettings& s) { s.settingsPassword = RemoteHostDefaultSettings::pairOf(password); });
}

CompanyAccountSettings::PasswordPair CompanyAccountSettings::defaultRhSettingsPw() const
{
    return defaultRH_Settings()->settingsPassword;
}

bool CompanyAccountSettings::isCorrectDefaultRhSettingsPw(const std::string& password) const
{
    return RemoteHostDefaultSettings::verifies(defaultRhSettingsPw(), password);
}

void CompanyAccountSettings::defaultUseRhSettingsPw(bool use)
{
    changeDefaults([use](RemoteHostDefaultSettings& s) { s.useSettingsPassword = use; });
}

bool CompanyAccountSettings::defaultIsUsedRhSettingsPw() const
{
    return defaultRH_Settings()->useSettingsPassword;
}

void CompanyAccountSettings::forbidAdHocSession(bool forbid)
{
    changeDefaults([forbid](RemoteHostDefaultSettings& s) { s.adHocSessionForbidden = forbid; });
}

bool CompanyAccountSettings::defaultIsAdHocSessionForbidden() const
{
    return defaultRH_Settings()->adHocSessionForbidden;
}

void CompanyAccountSettings::defaultDeactivateHotKey(bool deactivate)
{
    changeDefaults([deactivate](RemoteHostDefaultSettings& s) { s.hotKeyDeactivated = deactivate; });
}

bool CompanyAccountSettings::defaultIsHotKeyDeactivated() const
{
    return defaultRH_Settings()->hotKeyDeactivated;
}

void CompanyAccountSettings::defaultDeactivateFileTransfer(bool deactivate)
{
    changeDefaults([deactivate](RemoteHostDefaultSettings& s) { s.fileTransferDeactivated = deactivate; });
}

bool CompanyAccountSettings::defaultIsFileTransferDeactivated() const
{
    return defaultRH_Settings()->fileTransferDeactivated;
}

void CompanyAccountSettings::defaultAutomaticRemoteHostUpdate(bool automatic)
{
    changeDefaults([automatic](RemoteHostDefaultSettings& s) { s.automaticRemoteHostUpdate = automatic; });
}

bool CompanyAccountSettings::defaultHasAutomaticRemoteHostUpdate() const
{
    return defaultRH_Settings()->automaticRemoteHostUpdate;
}

// Tools -------------------------------------------------------------------------------------------

void CompanyAccountSettings::toolConfiguration(const std::string& name, const SmartPtr<ToolConfig>& config)
{
    if (config)
        setPersistantKeyAsValue(createKey(cToolConfig, name), *config);
}

SmartPtr<ToolConfig> CompanyAccountSettings::toolConfiguration(const std::string& name) const
{
    SmartPtr<ToolConfig> config(new ToolConfig);
    return readValue(get(createKey(cToolConfig, name)), config.get()) ? config : SmartPtr<ToolConfig>();
}

} // namespace application::dm
