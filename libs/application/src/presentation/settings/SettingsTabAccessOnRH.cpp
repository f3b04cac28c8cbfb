#include "presentation/settings/SettingsTabAccessOnRH.h"

#include "domainmodel/config/Configuration.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/settings/FieldTexts.h"
#include "presentation/settings/PasswordFields.h"
#include "service/DO_Repository.h"
#include "tools/StyleSheets.h"

#include <QCoreApplication>

namespace {

const QColor cAccessBorderReset("#c7c7c4");
const QColor cAccessBorderWrong("#c92f06");

QString accessTr(const char* text)
{
    return QCoreApplication::translate("QWidget", text);
}

} // namespace

SettingsTabAccessOnRH::SettingsTabAccessOnRH(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsTabBase<Ui::SettingsTabAccessOnRH>(repository, parent)
{
    setup();
}

void SettingsTabAccessOnRH::setup()
{
    setupLineEditAttributes();
    prefillView();
}

void SettingsTabAccessOnRH::setupLineEditAttributes()
{
    for (QLineEdit* field : {form().lineEditPasswordAccess, form().lineEditPasswordAccessConfirm,
                             form().lineEditPasswordSettings, form().lineEditPasswortSettingsConfirm}) {
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        tools::PlaceholderSelector::attachTo(field);
    }
}

void SettingsTabAccessOnRH::prefillView()
{
    const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
    mShownRemoteAccess.fill(config->getAllowRemoteAccess());
    form().checkBoxRemoteAccess->setChecked(config->getAllowRemoteAccess());
    // The tip says what the name is and stays so, where the label makes each text its tip.
    const QString tip = form().labelID->toolTip();
    tools::setText(form().labelID, config->getComputerIdentity().name());
    form().labelID->setToolTip(tip);
    form().lineEditPasswordAccess->setText(tools::cPasswordPlaceholder);
    form().lineEditPasswordAccessConfirm->setText(tools::cPasswordPlaceholder);
    mShownSettingsPassword.fill(config->passwordForSettingsDialogRequested());
    form().checkBoxUseSettingsPW->setChecked(config->passwordForSettingsDialogRequested());
    form().lineEditPasswordSettings->setText(tools::cPasswordPlaceholder);
    form().lineEditPasswortSettingsConfirm->setText(tools::cPasswordPlaceholder);
}

void SettingsTabAccessOnRH::overtake()
{
    const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
    if (mShownRemoteAccess.differs(form().checkBoxRemoteAccess->isChecked())) {
        config->setAllowRemoteAccess(form().checkBoxRemoteAccess->isChecked());
        mShownRemoteAccess.fill(config->getAllowRemoteAccess());
    }
    const std::string access = tools::getTrimmedText(form().lineEditPasswordAccess);
    // An empty access password is never stored, whoever calls without confirming first.
    if (!access.empty() && tools::pswdChanged(form().lineEditPasswordAccess, config->getComputerAccessPassword()))
        config->setComputerAccessPassword(access);
    if (tools::pswdChanged(form().lineEditPasswordSettings, config->getSettingsAccessPassword()))
        config->setSettingsAccessPassword(tools::getTrimmedText(form().lineEditPasswordSettings));
    // Each switch counts as turned until the configuration holds it: it refuses the settings
    // switch while no settings password is stored.
    if (mShownSettingsPassword.differs(form().checkBoxUseSettingsPW->isChecked())) {
        config->setEnablePasswordForSettingsDialog(form().checkBoxUseSettingsPW->isChecked());
        mShownSettingsPassword.fill(config->passwordForSettingsDialogRequested());
    }
}

bool SettingsTabAccessOnRH::passwordConfirmed()
{
    QLineEdit* const accessPair[] = {form().lineEditPasswordAccess, form().lineEditPasswordAccessConfirm};
    QLineEdit* const settingsPair[] = {form().lineEditPasswordSettings, form().lineEditPasswortSettingsConfirm};
    const bool accessDiffers = !tools::textEquals(accessPair[0], accessPair[1]);
    const bool accessEmpty = !accessDiffers && tools::getTrimmedText(accessPair[0]).empty();
    const bool settingsDiffers = !tools::textEquals(settingsPair[0], settingsPair[1]);
    const bool settingsMissing = !settingsDiffers && form().checkBoxUseSettingsPW->isChecked() &&
                                 !settingsPasswordGiven(tools::getTrimmedText(settingsPair[0]));
    for (QLineEdit* field : {accessPair[0], accessPair[1], settingsPair[0], settingsPair[1]})
        tools::setBorderColorByPalette(field, cAccessBorderReset);

    QString accessText;
    if (accessDiffers || accessEmpty) {
        accessText = accessDiffers ? accessTr("Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch.")
                                   : accessTr("Das Zugriffspasswort darf nicht leer sein.");
        for (QLineEdit* field : accessPair)
            tools::setBorderColorByPalette(field, cAccessBorderWrong);
    }
    QString settingsText;
    if (settingsDiffers || settingsMissing) {
        settingsText = settingsDiffers
            ? accessTr("Das Einstellungspasswort und das Bestätigungspasswort sind nicht identisch.")
            : accessTr("Das Einstellungspasswort darf nicht leer sein.");
        for (QLineEdit* field : settingsPair)
            tools::setBorderColorByPalette(field, cAccessBorderWrong);
    }
    const QString message = accessDiffers && settingsDiffers
        ? accessTr("Zugriffs- und Einstellungspasswort stimmen nicht mit dem jeweiligen Bestätigungspasswort überein.")
        : QStringList({accessText, settingsText}).join(' ').trimmed();
    if (message.isEmpty())
        return true;
    QUVbasicDialog::showInfoDialog(this, QUVbasicDialog::LabelError, accessTr("Das Passwort wurde nicht bestätigt."),
                                   message, QUVbasicDialog::Action());
    return false;
}

// Switched on without a settings password, the settings could never be opened again: the
// placeholder stands for the stored password, and only while there is one.
bool SettingsTabAccessOnRH::settingsPasswordGiven(const std::string& typed) const
{
    if (typed != tools::cPasswordPlaceholder)
        return !typed.empty();
    return !objects()->instance<application::dm::Configuration>()->getSettingsAccessPassword().first.empty();
}

bool SettingsTabAccessOnRH::hide()
{
    const bool wasVisible = isVisible();
    QWidget::hide();
    return wasVisible;
}
