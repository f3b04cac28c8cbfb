#pragma once
// A configuration for the tests of the connection control, the update search and the views: the
// desired online state, server address, network settings, update address and next search time
// are plain members (setters announce like the real one), and so are the stored connect ID, the
// preferred company and the session number the process was started for; every other setting
// answers its empty default, except the summaries of ended cases, which it keeps in memory.
// Counts what the tested objects ask of it.

#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/config/SessionComments.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/UUID.h"
#include "domainmodel/values/Url.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "graphic/Region.h"
#include "network/ProxySettings.h"
#include "startup/VersionInfo.h"
#include "transport/Url.h"

#include <QByteArray>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class ConfigurationDouble : public application::dm::Configuration {
public:
    using CurrentOnlineState = application::dm::CurrentOnlineState;
    using DateTime = application::dm::DateTime;
    using Url_w_SSH_Auth = application::dm::Url_w_SSH_Auth;
    using Url = application::dm::Url;
    using UUID = application::dm::UUID;
    using ComputerIdentity = application::dm::ComputerIdentity;
    using SessionComments = application::dm::SessionComments;
    using InquiryAbstractValue = application::dm::InquiryAbstractValue;

    CurrentOnlineState getDesiredOnlineState() const override { return desired; }
    void setDesiredOnlineState(const CurrentOnlineState& state) override
    {
        if (state == desired)
            return;
        desired = state;
        notifyChange();
    }
    Url_w_SSH_Auth getServerAddress() const override { return server; }
    void setServerAddress(const Url_w_SSH_Auth& address) override
    {
        server = address;
        notifyChange();
    }
    ::service::ProxySettings networkSettings() const override { return network; }
    void userNetworkSettings(const ::service::ProxySettings& settings) override
    {
        network = settings;
        notifyChange();
    }
    // As the real one: the record stored now, changed, stored through userNetworkSettings.
    void changeUserNetworkSettings(const std::function<void(::service::ProxySettings&)>& change) override
    {
        ::service::ProxySettings settings = networkSettings();
        change(settings);
        userNetworkSettings(settings);
    }
    ::service::ProxySettings cachedNetworkSettings() const override { return cached; }
    void cachedNetworkSettings(const ::service::ProxySettings& settings) override
    {
        cached = settings;
        cachedWrites.push_back(settings);
    }
    sl::Url getGlobalUpdateAddress() const override { return updateAddress; }
    // The current time while none is stored.
    DateTime getNextUpdateCheck() const override { return nextCheck ? *nextCheck : DateTime::Current(); }
    void setNextUpdateCheck(unsigned int seconds) override
    {
        DateTime at = DateTime::Current();
        at.addMs(static_cast<long>(seconds) * 1000);
        nextCheck = at;
        delays.push_back(seconds);
    }
    void sync() override { ++syncs; }

    CurrentOnlineState desired = application::dm::OFFLINE;
    Url_w_SSH_Auth server;
    ::service::ProxySettings network;
    ::service::ProxySettings cached;
    std::vector<::service::ProxySettings> cachedWrites;
    sl::Url updateAddress;
    sl::Url toolConfigAddress;
    std::optional<DateTime> nextCheck;
    PasswordPair computerPassword;
    PasswordPair settingsPassword;
    std::map<std::string, QByteArray> geometries;
    std::string defaultConnectId;
    std::string autoConnectSession;
    std::string preferredCompany;
    bool settingsPasswordRequested = false;
    std::string rightSettingsPassword;
    mutable int settingsPasswordChecks = 0;
    std::vector<std::pair<UUID, SmartPtr<InquiryAbstractValue>>> summaries;
    int savedSummaries = 0;
    bool printKeyForSupportRequest = false;
    bool allowRemoteAccess = false;
    std::vector<unsigned int> delays;
    int syncs = 0;

    // Everything else: empty defaults.
    ComputerIdentity getComputerIdentity() const override { return {}; }
    std::string getComputerSecret() const override { return {}; }
    bool setComputerIdentity(const ComputerIdentity&, const std::string&) override { return true; }
    std::string getLocalFileTransferTarget() const override { return {}; }
    void setLocalFileTransferTarget(const std::string&) override {}
    void ignoredUpdateVersion(const melko::VersionInfo&) override {}
    melko::VersionInfo ignoredUpdateVersion() const override { return {}; }
    int getIndexOfLastViewTab() const override { return 0; }
    void setIndexOfLastViewTab(int) override {}
    std::string getPortalLogin() const override { return {}; }
    void setPortalLogin(const std::string&, const std::string&) override {}
    std::string getPortalPassword() const override { return {}; }
    void setUserAlias(const std::string&) override {}
    std::string getUserAlias() const override { return {}; }
    void setSupporterEmail(const std::string&) override {}
    std::string getSupporterEmail() const override { return {}; }
    void setSupporterPhoneNumber(const std::string&) override {}
    std::string getSupporterPhoneNumber() const override { return {}; }
    void setDefaultConnectId(const std::string& id) override { defaultConnectId = id; }
    std::string getDefaultConnectId() const override { return defaultConnectId; }
    // As a process started with "SessionId" set to autoConnectSession.
    bool useAutoConnectFor(const std::string& id) const override
    {
        return !id.empty() && id == autoConnectSession;
    }
    void setServerToDefaultAddress() override {}
    void selectWorkingServer(const Url_w_SSH_Auth&) override {}
    bool wouldSwitchToCustomerServer(const Url_w_SSH_Auth&) const override { return false; }
    bool wouldSwitchFromCustomerServer(const Url_w_SSH_Auth&) const override { return false; }
    void sharedProxyLogin(const ::service::ProxySettings&) override {}
    void setGlobalUpdateAdress(const Url&) override {}
    sl::Url getGlobalToolConfigAddress() const override { return toolConfigAddress; }
    void setGlobalToolConfigAddress(const Url&) override {}
    QByteArray getGeometry(const std::string& name) const override
    {
        auto found = geometries.find(name);
        return found == geometries.end() ? QByteArray() : found->second;
    }
    void setGeometry(const std::string& name, const QByteArray& geometry) override { geometries[name] = geometry; }
    bool hasGeometry(const std::string& name) const override { return geometries.count(name) != 0; }
    bool synchronizeSessionViews() const override { return false; }
    void setSynchronizeSessionViews(bool) override {}
    bool closeSessionIfLastClientHasLeft() const override { return false; }
    void setCloseSessionIfLastClientHasLeft(bool) override {}
    std::string getSessionLogLocation() const override { return {}; }
    void setSessionLogLocation(const std::string&) override {}
    std::string getLedronaPath() const override { return {}; }
    void setSessionComments(const SessionComments&) override {}
    SessionComments getSessionComments() const override { return {}; }
    bool areSessionStartCommentsRequested() const override { return false; }
    void requestSessionStartComments() override {}
    void dontRequestSessionStartComments() override {}
    bool areSessionEndCommentsRequested() const override { return false; }
    void requestSessionEndComments() override {}
    void dontRequestSessionEndComments() override {}
    bool areFirstGuestEnterCommentsRequested() const override { return false; }
    void requestFirstGuestEnterComments() override {}
    void dontRequestFirstGuestEnterComments() override {}
    void setVisibleShowArea(const hx::Region&) override {}
    hx::Region getVisibleShowArea() const override { return {}; }
    bool TLX_UsageChanges_quv12_to_quv15_Hint_isSuppressed() const override { return false; }
    void suppressTLX_UsageChanges_quv12_to_quv15_Hint(bool) override {}
    bool diagnosisConfigDialogRequestIsSuppressed() const override { return false; }
    void suppressDiagnosisConfigDialogRequest(bool) override {}
    bool loginAdvantagesHintIsSuppressed() const override { return false; }
    void suppressLoginAdvantagesHint(bool) override {}
    // Kept in memory, in the order of saving.
    UUID saveInquiryAbstract(const SmartPtr<InquiryAbstractValue>& summary) override
    {
        const UUID id("summary-" + std::to_string(++savedSummaries));
        summaries.push_back({id, summary});
        return id;
    }
    SmartPtr<InquiryAbstractValue> loadInquiryAbstract(const UUID& id) override
    {
        for (const auto& [kept, summary] : summaries)
            if (kept == id)
                return summary;
        return {};
    }
    void rewriteInquiryAbstract(const UUID& id, const SmartPtr<InquiryAbstractValue>& summary) override
    {
        for (auto& [kept, held] : summaries)
            if (kept == id)
                held = summary;
    }
    void removeInquiryAbstract(const UUID& id) override
    {
        summaries.erase(std::remove_if(summaries.begin(), summaries.end(),
                                       [&id](const auto& entry) { return entry.first == id; }),
                        summaries.end());
    }
    std::deque<UUID> inquiryAbstracts() const override
    {
        std::deque<UUID> ids;
        for (const auto& entry : summaries)
            ids.push_back(entry.first);
        return ids;
    }
    void setPreferedCompanyAccount(const std::string& account) override { preferredCompany = account; }
    std::string getPreferedCompanyAccount() const override { return preferredCompany; }
    void setComputerAccessPassword(const PasswordPair& pair) override { computerPassword = pair; }
    void setComputerAccessPassword(const std::string&) override {}
    bool isComputerAccessPassword(const std::string&) const override { return false; }
    PasswordPair getComputerAccessPassword() const override { return computerPassword; }
    void setEnablePasswordForSettingsDialog(bool) override {}
    bool passwordForSettingsDialogRequested() override { return settingsPasswordRequested; }
    void setSettingsAccessPassword(const std::string&) override {}
    void setSettingsAccessPassword(const PasswordPair& pair) override { settingsPassword = pair; }
    bool isSettingsAccessPassword(const std::string& password) const override
    {
        ++settingsPasswordChecks;
        return !rightSettingsPassword.empty() && password == rightSettingsPassword;
    }
    PasswordPair getSettingsAccessPassword() const override { return settingsPassword; }
    void setAllowRemoteAccess(bool allow) override { allowRemoteAccess = allow; }
    bool getAllowRemoteAccess() const override { return allowRemoteAccess; }
    void setEnableLoggingOutputInFile(bool) override {}
    bool isLoggingToFileEnabled() const override { return false; }
    void createLoggingFolderIfNotExists() const override {}
    std::string getLoggingFileOutputPath() const override { return {}; }
    void setPrintKeyForSupportRequest(bool on) override { printKeyForSupportRequest = on; }
    bool getPrintKeyForSupportRequest() const override { return printKeyForSupportRequest; }
    void setAutomaticActivateTLX(bool) override {}
    bool getAutomaticActivateTLX() const override { return false; }
    void minimizeClientModuleAtEnterSession(bool) override {}
    bool minimizeClientModuleAtEnterSession() const override { return false; }
    void minimizeRH_ModuleAtEnterSession(bool) override {}
    bool minimizeRH_ModuleAtEnterSession() const override { return false; }
    void setWorkspaceSortedColumn(int) override {}
    int getWorkspaceSortedColumn(int) const override { return 0; }
    void sortOrder(int) override {}
    int sortOrder() const override { return 0; }
};

} // namespace test_support
