#pragma once
// One page of a settings dialog as the dialog sees it: take the entries over into their stores,
// tell whether an entry the server connection depends on changed, and confirm the password
// fields (a tab that refuses tells the user why itself). Main thread.

class QWidget;

class SettingsTab {
public:
    virtual ~SettingsTab() = default;

    virtual void overtake() = 0;
    virtual bool hasChangedDataWhichRequiresReconnect() const { return false; }
    virtual bool passwordConfirmed() { return true; }
    virtual QWidget* widget() = 0;
};
