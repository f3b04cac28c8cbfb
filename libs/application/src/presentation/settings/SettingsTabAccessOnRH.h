#pragma once
// The remote host's page "Zugriff": the computer ID supporters reach this computer under, the
// access password they must give, the switch for remote access and the settings password
// that protects the settings dialog. Passwords are stored only as salted hashes, so the fields
// start with a fixed placeholder, which the first edit of a field replaces whole, and a
// password is written only when a field holds something else than the placeholder and the
// stored password. An empty access password is refused: it would let anybody who knows the
// computer ID in; so is the settings password's switch with no settings password, which would
// lock the settings for good. Main thread.

#include "presentation/settings/FilledValue.h"
#include "presentation/settings/SettingsTabAccessOnRHForm.h"
#include "presentation/settings/SettingsTabBase.h"

class SettingsTabAccessOnRH : public SettingsTabBase<Ui::SettingsTabAccessOnRH> {
public:
    SettingsTabAccessOnRH(application::service::DO_Repository& repository, QWidget* parent);

    void overtake() override;
    // Shows its own message and red borders when a pair disagrees, the access password is empty
    // or the settings password is switched on without one.
    bool passwordConfirmed() override;

    void setup();
    void setupLineEditAttributes();
    void prefillView();
    // Answers whether the page was visible before.
    bool hide();

private:
    // Whether the settings field's text leaves a settings password stored.
    bool settingsPasswordGiven(const std::string& typed) const;

    // The two switches are stored only when the person turned them.
    FilledValue<bool> mShownRemoteAccess;
    FilledValue<bool> mShownSettingsPassword;
};
