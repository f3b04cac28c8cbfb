#pragma once
// The configuration over its settings stores: the per-user store (0600), the store shared by
// the platform's products, the all-users store "melko" (0644) with its 0600 companion for the
// keys that carry secrets, and the remote host's settings. A local singleton the repository
// creates with the command line and both storage modes; every call on the main thread.
// Getters read their store anew; setters write a changed value and announce it (merged into
// one announcement per queue turn).

#include "domainmodel/config/Configuration.h"
#include "domainmodel/config/RemoteHostSettings.h"
#include "domainmodel/config/SessionComments.h"
#include "domainmodel/values/StorageMode.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "io/SettingsPersister.h"
#include "startup/ProductEnums.h"
#include "transport/Url.h"

#include <optional>
#include <string>

namespace hx {
class commandLineInterface;
}

namespace application::dm {

class ProductRole;

class Configuration_w_Qt : public Configuration {
public:
    // The keys that carry secrets; below the all-users store they live in its 0600 companion.
    static const char* const cSecretKeys[];
    // The option that names the operator's root certificate for this run, and its help.
    static constexpr const char* cOperatorRootCertificate = "operatorRootCertificate";
    static constexpr const char* cOperatorRootCertificateHelp =
        "The operator's root certificate (a PEM file) that route detection, the HTTPS tunnel and the web "
        "access trust beside the built-in roots.\n@param1: path of the file.";
    // Four hosts of the maker's connection servers, "makerServer1" ... "makerServer4" in the
    // all-users store; by default the test connection server's two addresses.
    static constexpr int cMakerServerCount = 4;

    Configuration_w_Qt();
    ~Configuration_w_Qt() override;

    // Creation, in this order, by the repository.
    void set(hx::commandLineInterface* commandLine);
    // Registers the options the configuration reads with their argument prototypes.
    static void registerOptions(hx::commandLineInterface& commandLine);
    // The connect ID a start was given: "connectTo", then "SessionId", then the ID in its
    // bundle's name (bundleId), each one given overriding those before; otherwise when none is.
    static std::string connectIdGivenAtStart(hx::commandLineInterface& commandLine, const std::string& bundleId,
                                             const std::string& otherwise);
    void set(const UserStorage& storage);
    void set(const GlobalStorage& storage);
    void onCreationDone() override;
    void onShutdownBegin() override;

    // Stores: the whole per-user store, or the all-users store with its companion and the
    // remote host's settings; no announcement.
    void clearUserSettings();
    void clearGlobalSettings();
    // The SSH client key (PEM text or key file path, kept in the 0600 companion) and the
    // server host key to pin, handed out with the server address. The keys of a process's
    // session are those it stored itself or else the first it found stored: keys another
    // process stores later (in the shared all-users store) apply from this process's next start,
    // so a running client keeps the host key it connected with.
    void setServerKeys(const std::string& clientKey, const std::string& serverHostKey);
    // A server for this run only (the local connection server a process runs inside): until
    // the configuration ends, getServerAddress answers it with these keys; no store holds it.
    void useServerForThisRun(const Url_w_SSH_Auth& address, const std::string& clientKey,
                             const std::string& serverHostKey);
    std::string makerServer(int index) const;
    // The operator's root certificate file: the option cOperatorRootCertificate, else the
    // all-users store's "OperatorRootCertificate"; empty for none.
    std::string getOperatorRootCertificateFile() const;

    // Key operations of the abstract configuration.
    ComputerIdentity getComputerIdentity() const override;
    std::string getComputerSecret() const override;
    bool setComputerIdentity(const ComputerIdentity& identity, const std::string& secret) override;
    std::string getLocalFileTransferTarget() const override;
    void setLocalFileTransferTarget(const std::string& folder) override;
    void ignoredUpdateVersion(const melko::VersionInfo& version) override;
    melko::VersionInfo ignoredUpdateVersion() const override;
    int getIndexOfLastViewTab() const override;
    void setIndexOfLastViewTab(int index) override;
    std::string getPortalLogin() const override;
    void setPortalLogin(const std::string& login, const std::string& password) override;
    std::string getPortalPassword() const override;
    void setUserAlias(const std::string& alias) override;
    std::string getUserAlias() const override;
    void setSupporterEmail(const std::string& email) override;
    std::string getSupporterEmail() const override;
    void setSupporterPhoneNumber(const std::string& number) override;
    std::string getSupporterPhoneNumber() const override;
    void setDefaultConnectId(const std::string& id) override;
    std::string getDefaultConnectId() const override;
    bool useAutoConnectFor(const std::string& id) const override;
    CurrentOnlineState getDesiredOnlineState() const override;
    void setDesiredOnlineState(const CurrentOnlineState& state) override;
    Url_w_SSH_Auth getServerAddress() const override;
    void setServerAddress(const Url_w_SSH_Auth& address) override;
    void setServerToDefaultAddress() override;
    void selectWorkingServer(const Url_w_SSH_Auth& candidate) override;
    // The server address from the option "gateway" (HTTPS, port 443), else the default server.
    void presetConnectionServerAdress();
    bool wouldSwitchToCustomerServer(const Url_w_SSH_Auth& address) const override;
    bool wouldSwitchFromCustomerServer(const Url_w_SSH_Auth& address) const override;
    ::service::ProxySettings networkSettings() const override;
    void userNetworkSettings(const ::service::ProxySettings& settings) override;
    void changeUserNetworkSettings(const std::function<void(::service::ProxySettings&)>& change) override;
    ::service::ProxySettings cachedNetworkSettings() const override;
    void cachedNetworkSettings(const ::service::ProxySettings& settings) override;
    void sharedProxyLogin(const ::service::ProxySettings& settings) override;
    sl::Url getGlobalUpdateAddress() const override;
    void setGlobalUpdateAdress(const Url& address) override;
    DateTime getNextUpdateCheck() const override;
    void setNextUpdateCheck(unsigned int seconds) override;
    sl::Url getGlobalToolConfigAddress() const override;
    void setGlobalToolConfigAddress(const Url& address) override;
    QByteArray getGeometry(const std::string& name) const override;
    void setGeometry(const std::string& name, const QByteArray& geometry) override;
    bool hasGeometry(const std::string& name) const override;
    bool synchronizeSessionViews() const override;
    void setSynchronizeSessionViews(bool on) override;
    bool closeSessionIfLastClientHasLeft() const override;
    void setCloseSessionIfLastClientHasLeft(bool on) override;
    std::string getSessionLogLocation() const override;
    void setSessionLogLocation(const std::string& folder) override;
    std::string getLedronaPath() const override;
    void setSessionComments(const SessionComments& comments) override;
    SessionComments getSessionComments() const override;
    bool areSessionStartCommentsRequested() const override;
    void requestSessionStartComments() override;
    void dontRequestSessionStartComments() override;
    bool areSessionEndCommentsRequested() const override;
    void requestSessionEndComments() override;
    void dontRequestSessionEndComments() override;
    bool areFirstGuestEnterCommentsRequested() const override;
    void requestFirstGuestEnterComments() override;
    void dontRequestFirstGuestEnterComments() override;
    void setVisibleShowArea(const hx::Region& area) override;
    hx::Region getVisibleShowArea() const override;
    bool TLX_UsageChanges_quv12_to_quv15_Hint_isSuppressed() const override;
    void suppressTLX_UsageChanges_quv12_to_quv15_Hint(bool on) override;
    bool diagnosisConfigDialogRequestIsSuppressed() const override;
    void suppressDiagnosisConfigDialogRequest(bool on) override;
    bool loginAdvantagesHintIsSuppressed() const override;
    void suppressLoginAdvantagesHint(bool on) override;
    UUID saveInquiryAbstract(const SmartPtr<InquiryAbstractValue>& abstract) override;
    SmartPtr<InquiryAbstractValue> loadInquiryAbstract(const UUID& id) override;
    void rewriteInquiryAbstract(const UUID& id, const SmartPtr<InquiryAbstractValue>& abstract) override;
    void removeInquiryAbstract(const UUID& id) override;
    std::deque<UUID> inquiryAbstracts() const override;
    void setPreferedCompanyAccount(const std::string& account) override;
    std::string getPreferedCompanyAccount() const override;
    void setComputerAccessPassword(const PasswordPair& hashAndSalt) override;
    void setComputerAccessPassword(const std::string& password) override;
    bool isComputerAccessPassword(const std::string& password) const override;
    PasswordPair getComputerAccessPassword() const override;
    void setEnablePasswordForSettingsDialog(bool on) override;
    bool passwordForSettingsDialogRequested() override;
    void setSettingsAccessPassword(const std::string& password) override;
    void setSettingsAccessPassword(const PasswordPair& hashAndSalt) override;
    bool isSettingsAccessPassword(const std::string& password) const override;
    PasswordPair getSettingsAccessPassword() const override;
    void setAllowRemoteAccess(bool on) override;
    bool getAllowRemoteAccess() const override;
    void setEnableLoggingOutputInFile(bool on) override;
    bool isLoggingToFileEnabled() const override;
    void createLoggingFolderIfNotExists() const override;
    std::string getLoggingFileOutputPath() const override;
    void setPrintKeyForSupportRequest(bool on) override;
    bool getPrintKeyForSupportRequest() const override;
    void setAutomaticActivateTLX(bool on) override;
    bool getAutomaticActivateTLX() const override;
    void minimizeClientModuleAtEnterSession(bool on) override;
    bool minimizeClientModuleAtEnterSession() const override;
    void minimizeRH_ModuleAtEnterSession(bool on) override;
    bool minimizeRH_ModuleAtEnterSession() const override;
    void setWorkspaceSortedColumn(int column) override;
    int getWorkspaceSortedColumn(int defaultColumn) const override;
    void sortOrder(int order) override;
    int sortOrder() const override;
    void sync() override;

    // The session-log location's parts.
    std::string getSessionLogPathInternal() const;
    std::string modifyPathForMobileApp(const std::string& path) const;

    // Old single-key passwords (scrambled) and their move into pairs.
    bool hasSR4StyleComputerAccessPassword() const;
    std::string getSR4StyleComputerAccessPassword() const;
    bool hasSR4StyleSettingsAccessPassword() const;
    std::string getSR4StyleSettingsAccessPassword() const;
    void tryMigrateSettingsAccessPassword();
    void tryMigrateComputerAccessPassword();

private:
    SmartPtr<ProductRole> productRole() const;
    SmartPtr<ProductRole> existingProductRole() const;
    bool isUSBMode() const;
    bool isWebMode() const;
    void openStores();
    // Writes pending changes and reads other processes' changes of the per-user, all-users
    // (with companion) and platform-shared stores.
    void syncStores() const;
    void moveSecretsIntoCompanion();
    void fillDefaultValues();
    void checkForCustomSessionComments();
    void presetDefaultConnectId();
    // The store that holds an all-users key: the companion for the secret keys.
    const SettingsPersister::Ptr& allUsersStoreFor(const std::string& key) const;

    // Readers answer the fallback without the store; writers do nothing without it.
    static std::string textIn(const SettingsPersister::Ptr& store, const std::string& key, const std::string& fallback);
    static bool flagIn(const SettingsPersister::Ptr& store, const std::string& key, bool fallback);
    static int numberIn(const SettingsPersister::Ptr& store, const std::string& key, int fallback);
    // Writes the value and announces, unless there is no store or the value equals current.
    void change(const SettingsPersister::Ptr& store, const std::string& key, const QVariant& value, bool changed);
    void changeFlag(const SettingsPersister::Ptr& store, const std::string& key, bool current, bool value);
    void changeRemoteHostFlag(const std::string& key, bool current, bool value);

    ::service::ProxySettings proxySettingsIn(const SettingsPersister::Ptr& store, const std::string& key) const;
    // The user's proxy record as stored, without the shared login.
    ::service::ProxySettings usersOwnNetworkSettings() const;
    void writeProxySettings(const SettingsPersister::Ptr& store, const std::string& key,
                            const ::service::ProxySettings& settings);

    PasswordPair passwordPair(const std::string& name) const;
    bool verifiesPassword(const std::string& name, const std::string& password) const;
    void setPasswordPair(const std::string& name, const PasswordPair& hashAndSalt);
    void setPlainPassword(const std::string& name, const std::string& password);
    bool hasOldPassword(const std::string& name) const;
    std::string oldPassword(const std::string& name) const;
    void migratePassword(const std::string& name);
    bool isMakerServer(const std::string& host) const;
    Url_w_SSH_Auth storedServerAddress() const;
    sl::Url storedServerUrl() const;
    void storeServerUrl(const sl::Url& address);
    // An address stored whole by an earlier version gives its passphrase to the companion.
    void moveServerPassphraseIntoCompanion();

    struct ServerKeys {
        std::string client;
        std::string host;
    };
    // The keys of this session: kept from the first read that finds a key.
    ServerKeys sessionKeys() const;

    mutable std::optional<ServerKeys> mSessionKeys;
    SessionComments mSessionComments;
    hx::commandLineInterface* mCommandLine = nullptr;
    UserStorage mUserStorage{StorageMode(0)};
    GlobalStorage mGlobalStorage{StorageMode(0)};
    SettingsPersister::Ptr mUserSettings;
    SettingsPersister::Ptr mAllUserSettings;
    SettingsPersister::Ptr mAllUserSecrets;
    SettingsPersister::Ptr mSharedSettings;
    SmartPtr<RemoteHostSettings> mRemoteHostSettings;
    sl::Url mUpdateInfoUrl;
    melko::COMPONENT_ROLE mRole = melko::roleUndefined;
    CurrentOnlineState mDesiredOnlineState = CurrentOnlineState(0);
    std::optional<Url_w_SSH_Auth> mServerForThisRun;
};

} // namespace application::dm
