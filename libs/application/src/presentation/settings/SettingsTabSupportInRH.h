#pragma once
// The page "Service" of all three settings dialogs: the connection server's address, logging
// to a file, and on the remote host the computer name with a reset that discards the
// computer's identity. The server field is stored as HTTPS on port 443; an empty field stores
// the maker's default server, and a field without a usable host is refused (red border,
// nothing stored) instead of silently becoming the default. The connection-state row sits
// below. Once a change was taken over, the page keeps asking for a reconnect. Main thread.

#include "presentation/settings/ConnectionStateRow.h"
#include "presentation/settings/FilledValue.h"
#include "presentation/settings/SettingsTabBase.h"
#include "presentation/settings/SettingsTabSupportInRHForm.h"

#include <boost/function.hpp>

namespace application::dm {
class Configuration;
class ProductRole;
}

class SettingsTabSupportInRH : public SettingsTabBase<Ui::SettingsTabSupportInRH> {
public:
    SettingsTabSupportInRH(application::service::DO_Repository& repository, QWidget* parent,
                           const boost::function<void()>& takeOver, bool hideConnectionStateRow);

    void overtake() override;
    bool hasChangedDataWhichRequiresReconnect() const override;
    bool dataHasChanged() const;

    void setup(const boost::function<void()>& takeOver);
    void overtakeServerConfiguration();
    void overtakeLogConfiguration();
    void prefillQuvenallGroupBox();
    void prefillLogingOutputGroupBox();
    void prefillComputerNameBox();
    void prefillView();
    void hideNotUsedChilds();
    void connecting(const boost::function<void()>& takeOver);
    void onOpenLogDirectory();
    void onResetComputerName(const boost::function<void()>& takeOver);
    void setupLineEditAttributes();
    SmartPtr<application::dm::ProductRole> productRole() const;

    ConnectionStateRow& row() { return mRow; }

private:
    SmartPtr<application::dm::Configuration> configuration() const;
    void markServerField(bool refused);

    bool hideConnectionStateRow;
    bool pendingReconnect = false;
    // The server field and the log switch as last filled from the stored settings.
    FilledValue<QString> mShownServer;
    FilledValue<bool> mShownLogging;
    ConnectionStateRow mRow;
};
