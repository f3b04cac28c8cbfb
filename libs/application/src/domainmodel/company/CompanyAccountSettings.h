#pragma once
// The server record of a company account's general switches, its configuration per external
// tool and the defaults its Rareri-Dozas take when they are set up. Every setting is a key
// read on each call (an absent key answers its default) and written at once as a persistent
// key. Created by the domain-object creator and held by the company account; owner thread
// (the main thread) only.

#include "domainmodel/ServerDO.h"
#include "domainmodel/company/RemoteHostDefaultSettings.h"
#include "domainmodel/company/ToolConfig.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

extern const char* const cKeyTaxameter;
extern const char* const cKeyGenerateReport;
extern const char* const cAskForSupportPermissionByGuest;
extern const char* const cUseSessionPassword;
extern const char* const cUseRHDefaultSettings;
extern const char* const cDefaultRH_Settings;

class CompanyAccountSettings : public ServerDO {
public:
    using PasswordPair = RemoteHostDefaultSettings::PasswordPair;

    static std::string type() { return "CompanyAccountSettings"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.1"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    void showTaxameter();
    void hideTaxameter();
    bool shouldTaxameterBeShown() const;
    void generateReport();
    void dontGenerateReport();
    bool hasToGeneratedReport() const;
    void askForSupportPermissionByGuest(bool ask);
    bool askForSupportPermissionByGuest() const;
    void useSessionPassword(bool use);
    bool useSessionPassword() const;
    void useRHDefaultSettings(bool use);
    bool areRHDefaultSettingsUsed() const;

    // The stored defaults, or fresh ones when none are stored (nothing is written then).
    SmartPtr<RemoteHostDefaultSettings> defaultRH_Settings() const;
    void defaultRH_Settings(const SmartPtr<RemoteHostDefaultSettings>& settings);

    // A password setter stores the pair with a fresh salt, the empty password as no password.
    void defaultRhAccessPw(const std::string& password);
    PasswordPair defaultRhAccessPw() const;
    bool isCorrectDefaultRhAccessPw(const std::string& password) const;
    void defaultRhSettingsPw(const std::string& password);
    PasswordPair defaultRhSettingsPw() const;
    bool isCorrectDefaultRhSettingsPw(const std::string& password) const;
    void defaultUseRhSettingsPw(bool use);
    bool defaultIsUsedRhSettingsPw() const;
    void forbidAdHocSession(bool forbid);
    bool defaultIsAdHocSessionForbidden() const;
    void defaultDeactivateHotKey(bool deactivate);
    bool defaultIsHotKeyDeactivated() const;
    void defaultDeactivateFileTransfer(bool deactivate);
    bool defaultIsFileTransferDeactivated() const;
    void defaultAutomaticRemoteHostUpdate(bool automatic);
    bool defaultHasAutomaticRemoteHostUpdate() const;

    // Under "ToolConfig~" and the name with its "~" written "{TILDE}"; null when absent or
    // unreadable.
    void toolConfiguration(const std::string& name, const SmartPtr<ToolConfig>& config);
    SmartPtr<ToolConfig> toolConfiguration(const std::string& name) const;

private:
    bool boolKey(const char* word, bool fallback) const;
    void writeBool(const char* word, bool value);
    // Changes one field of the stored (or fresh) defaults and writes them whole.
    void changeDefaults(const boost::function<void(RemoteHostDefaultSettings&)>& change);
};

} // namespace application::dm
