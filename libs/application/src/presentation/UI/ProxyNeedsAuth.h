#pragma once
// The small dialog that asks for the login of the web proxy through which the module reaches the
// connection server, when the proxy refused the stored login or has none. It names the proxy last
// used, offers user name, password and (for proxies that need one) a domain, can keep the login
// for all users of the computer, and applies it at once: the login is stored in the configuration
// and the desired connection reconnects when its parameters changed.
//
// The stored password is never put into the form: an empty password field on "Ok" keeps the one
// stored. "Ok" changes only the login of the network settings as stored at that moment, in one
// step with their write for which the same step of another process waits, so that settings
// changed elsewhere while the dialog was open, in this process or another, are not overwritten. Closing only hides the dialog;
// it lives as long as the holder of the pointer that createAndShowQueryForActiveProxy answers.
// Main thread.

#include "delegate/CallBack.h"
#include "network/ProxySettings.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"

#include <QDialog>

#include <boost/shared_ptr.hpp>

#include <memory>

namespace application::dm {
class Configuration;
}

class Ui_ProxyNeedsAuth;

class ProxyNeedsAuth : public QDialog, public hx::delegate::CallBack, public application::DM_AccessTools {
    Q_OBJECT
public:
    // Shown at once without a nested event loop. Modal exactly when a parent is given. The holder
    // may outlive the parent: a dialog the parent already deleted is not deleted again.
    static boost::shared_ptr<ProxyNeedsAuth> createAndShowQueryForActiveProxy(
        QWidget* parent, application::service::DO_Repository& repository);

    ProxyNeedsAuth(QWidget* parent, application::service::DO_Repository& repository);
    ~ProxyNeedsAuth() override;

    SmartPtr<application::dm::Configuration> config() const { return mConfiguration; }

public Q_SLOTS:
    void onAccept();
    void onReject();
    void onConnectionSettings();

private:
    // Puts the login of the form into the settings; an empty password field keeps their password.
    void enterLoginInto(::service::ProxySettings& settings) const;
    void setupUI();
    void prefillDialogWithSettings();
    void forceUseOfChangedSettings();
    void onConnectionSettingsChanged();

    std::unique_ptr<Ui_ProxyNeedsAuth> mForm;
    SmartPtr<application::dm::Configuration> mConfiguration;
};
