#pragma once
// The process's configuration as the domain model sees it: computer identity, portal login,
// connect id, server address, network settings, update and tool addresses, view geometry,
// session flags and comments, passwords, logging and table sorting. This is the abstract
// interface; the implementation over the settings stores decides keys, stores and defaults.
// A local singleton of the main thread, announcing its changes through notifyChange.

#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/DomainEnumerations.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>

class QByteArray;

namespace hx {
class Region;
}

namespace sl {
class Url;
}

namespace melko {
class VersionInfo;
}

namespace service {
struct ProxySettings;
}

namespace application::dm {

class ComputerIdentity;
class DateTime;
class InquiryAbstractValue;
class SessionComments;
class Url;
class Url_w_SSH_Auth;
class UUID;

class Configuration : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    using PasswordPair = std::pair<std::string, std::string>; // (hash, salt)

    static std::string type() { return "Configuration"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onShutdownBegin() override;

    virtual ComputerIdentity getComputerIdentity() const = 0;
    virtual std::string getComputerSecret() const = 0;
    // True once both name and secret are in their stores' files; false when a store could not
    // write them (a full disk): this process still holds them, and a later sync writes them.
    virtual bool setComputerIdentity(const ComputerIdentity& identity, const std::string& secret) = 0;
    virtual std::string getLocalFileTransferTarget() const = 0;
    virtual void setLocalFileTransferTarget(const std::string& folder) = 0;
    virtual void ignoredUpdateVersion(const melko::VersionInfo& version) = 0;
    virtual melko::VersionInfo ignoredUpdateVersion() const = 0;
    virtual int getIndexOfLastViewTab() const = 0;
    virtual void setIndexOfLastViewTab(int index) = 0;
    virtual std::string getPortalLogin() const = 0;
    virtual void setPortalLogin(const std::string& login, const std::string& password) = 0;
    virtual std::string getPortalPassword() const = 0;
    virtual void setUserAlias(const std::string& alias) = 0;
    virtual std::string getUserAlias() const = 0;
    virtual void setSupporterEmail(const std::string& email) = 0;
    virtual std::string getSupporterEmail() const = 0;
    virtual void setSupporterPhoneNumber(const std::string& number) = 0;
    virtual std::string getSupporterPhoneNumber() const = 0;
    virtual void setDefaultConnectId(const std::string& id) = 0;
    virtual std::string getDefaultConnectId() const = 0;
    virtual bool useAutoConnectFor(const std::string& id) const = 0;
    virtual CurrentOnlineState getDesiredOnlineState() const = 0;
    virtual void setDesiredOnlineState(const CurrentOnlineState& state) = 0;
    virtual Url_w_SSH_Auth getServerAddress() const = 0;
    virtual void setServerAddress(const Url_w_SSH_Auth& address) = 0;
    virtual void setServerToDefaultAddress() = 0;
    virtual void selectWorkingServer(const Url_w_SSH_Auth& candidate) = 0;
    virtual bool wouldSwitchToCustomerServer(const Url_w_SSH_Auth& address) const = 0;
    virtual bool wouldSwitchFromCustomerServer(const Url_w_SSH_Auth& address) const = 0;
    virtual ::service::ProxySettings networkSettings() const = 0;
    virtual void userNetworkSettings(const ::service::ProxySettings& settings) = 0;
    // Stores the user's proxy record as the change leaves it, from the record stored at that
    // moment, while the same step of every other process of the user waits.
    virtual void changeUserNetworkSettings(const std::function<void(::service::ProxySettings&)>& change) = 0;
    virtual ::service::ProxySettings cachedNetworkSettings() const = 0;
    virtual void cachedNetworkSettings(const ::service::ProxySettings& settings) = 0;
    virtual void sharedProxyLogin(const ::service::ProxySettings& settings) = 0;
    virtual sl::Url getGlobalUpdateAddress() const = 0;
    virtual void setGlobalUpdateAdress(const Url& address) = 0;
    virtual DateTime getNextUpdateCheck() const = 0;
    virtual void setNextUpdateCheck(unsigned int seconds) = 0;
    virtual sl::Url getGlobalToolConfigAddress() const = 0;
    virtual void setGlobalToolConfigAddress(const Url& address) = 0;
    virtual QByteArray getGeometry(const std::string& name) const = 0;
    virtual void setGeometry(const std::string& name, const QByteArray& geometry) = 0;
    virtual bool hasGeometry(const std::string& name) const = 0;
    virtual bool synchronizeSessionViews() const = 0;
    virtual void setSynchronizeSessionViews(bool on) = 0;
    virtual bool closeSessionIfLastClientHasLeft() const = 0;
    virtual void setCloseSessionIfLastClientHasLeft(bool on) = 0;
    virtual std::string getSessionLogLocation() const = 0;
    virtual void setSessionLogLocation(const std::string& folder) = 0;
    virtual std::string getLedronaPath() const = 0;
    virtual void setSessionComments(const SessionComments& comments) = 0;
    virtual SessionComments getSessionComments() const = 0;
    virtual bool areSessionStartCommentsRequested() const = 0;
    virtual void requestSessionStartComments() = 0;
    virtual void dontRequestSessionStartComments() = 0;
    virtual bool areSessionEndCommentsRequested() const = 0;
    virtual void requestSessionEndComments() = 0;
    virtual void dontRequestSessionEndComments() = 0;
    virtual bool areFirstGuestEnterCommentsRequested() const = 0;
    virtual void requestFirstGuestEnterComments() = 0;
    virtual void dontRequestFirstGuestEnterComments() = 0;
    virtual void setVisibleShowArea(const hx::Region& area) = 0;
    virtual hx::Region getVisibleShowArea() const = 0;
    virtual bool TLX_UsageChanges_quv12_to_quv15_Hint_isSuppressed() const = 0;
    virtual void suppressTLX_UsageChanges_quv12_to_quv15_Hint(bool on) = 0;
    virtual bool diagnosisConfigDialogRequestIsSuppressed() const = 0;
    virtual void suppressDiagnosisConfigDialogRequest(bool on) = 0;
    virtual bool loginAdvantagesHintIsSuppressed() const = 0;
    virtual void suppressLoginAdvantagesHint(bool on) = 0;
    virtual UUID saveInquiryAbstract(const SmartPtr<InquiryAbstractValue>& abstract) = 0;
    virtual SmartPtr<InquiryAbstractValue> loadInquiryAbstract(const UUID& id) = 0;
    // Writes the summary anew under an identifier it is kept under; an identifier that is not
    // kept (the summary was confirmed meanwhile) stays so.
    virtual void rewriteInquiryAbstract(const UUID& id, const SmartPtr<InquiryAbstractValue>& abstract) = 0;
    virtual void removeInquiryAbstract(const UUID& id) = 0;
    virtual std::deque<UUID> inquiryAbstracts() const = 0;
    virtual void setPreferedCompanyAccount(const std::string& account) = 0;
    virtual std::string getPreferedCompanyAccount() const = 0;
    virtual void setComputerAccessPassword(const PasswordPair& hashAndSalt) = 0;
    virtual void setComputerAccessPassword(const std::string& password) = 0;
    virtual bool isComputerAccessPassword(const std::string& password) const = 0;
    virtual PasswordPair getComputerAccessPassword() const = 0;
    virtual void setEnablePasswordForSettingsDialog(bool on) = 0;
    virtual bool passwordForSettingsDialogRequested() = 0;
    virtual void setSettingsAccessPassword(const std::string& password) = 0;
    virtual void setSettingsAccessPassword(const PasswordPair& hashAndSalt) = 0;
    virtual bool isSettingsAccessPassword(const std::string& password) const = 0;
    virtual PasswordPair getSettingsAccessPassword() const = 0;
    virtual void setAllowRemoteAccess(bool on) = 0;
    virtual bool getAllowRemoteAccess() const = 0;
    virtual void setEnableLoggingOutputInFile(bool on) = 0;
    virtual bool isLoggingToFileEnabled() const = 0;
    virtual void createLoggingFolderIfNotExists() const = 0;
    virtual std::string getLoggingFileOutputPath() const = 0;
    virtual void setPrintKeyForSupportRequest(bool on) = 0;
    virtual bool getPrintKeyForSupportRequest() const = 0;
    virtual void setAutomaticActivateTLX(bool on) = 0;
    virtual bool getAutomaticActivateTLX() const = 0;
    virtual void minimizeClientModuleAtEnterSession(bool on) = 0;
    virtual bool minimizeClientModuleAtEnterSession() const = 0;
    virtual void minimizeRH_ModuleAtEnterSession(bool on) = 0;
    virtual bool minimizeRH_ModuleAtEnterSession() const = 0;
    virtual void setWorkspaceSortedColumn(int column) = 0;
    virtual int getWorkspaceSortedColumn(int defaultColumn) const = 0;
    virtual void sortOrder(int order) = 0;
    virtual int sortOrder() const = 0;
    virtual void sync() = 0;
};

} // namespace application::dm
