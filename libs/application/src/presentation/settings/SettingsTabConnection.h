#pragma once
// The page "Verbindung" of all three settings dialogs: a proxy configured by hand, the offroad
// mode and the user agent the connection presents, kept as one proxy-settings record of the
// configuration. The page edits a copy and writes it back when the dialog takes it over, with
// the proxy login as stored then (the proxy-login dialog's, which the row opens); a stored user
// agent that is none of the presets is kept and shown as an entry of its own. The
// connection-state row sits below. Main thread.

#include "presentation/settings/ConnectionStateRow.h"
#include "presentation/settings/SettingsTabBase.h"
#include "presentation/settings/SettingsTabConnectionForm.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace service {
struct ProxySettings;
}

class SettingsTabConnection : public SettingsTabBase<Ui::SettingsTabConnection> {
public:
    // The 16 presets, in the order the box lists them: label and agent string.
    static const std::pair<const char*, const char*> cUserAgents[16];

    SettingsTabConnection(application::service::DO_Repository& repository, QWidget* parent,
                          const boost::function<void()>& takeOver, bool hideConnectionStateRow);

    void overtake() override;
    bool hasChangedDataWhichRequiresReconnect() const override;
    bool dataHasChanged() const;

    void setup(const boost::function<void()>& takeOver);
    void overtakeFromConnectionSetting();
    void overtakeFromExtentedConnectionSetting();
    void prefillProxyConfigurationSettings();
    void prefillExtentedConnectionSettings();
    void prefillView();
    void addUserAgentItem(const QString& label, const QString& agent);
    std::string getSelectedUserAgent() const;
    void setupLineEditAttributes();
    void onChangedConnectionState();

    ConnectionStateRow& row() { return mRow; }

private:
    uint16_t portFromUi() const;
    bool typedProxyIsRefused() const;
    bool proxyHasChanged() const;
    // Puts onto the stored record the parts that the last take-over changed from those shown.
    void takeChangesOnto(const ::service::ProxySettings& shown, ::service::ProxySettings& stored) const;

    boost::shared_ptr<::service::ProxySettings> editedProxySettings;
    bool pendingReconnect = false;
    ConnectionStateRow mRow;
};
