#include "presentation/settings/SettingsTabSupportInRH.h"

#include "domainmodel/config/Configuration.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/values/Url.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "log/FullLog.h"
#include "presentation/UI/DesktopOpener.h"
#include "presentation/settings/FieldTexts.h"
#include "presentation/settings/ServerField.h"
#include "presentation/settings/SettingsFormStyles.h"
#include "service/DO_Repository.h"
#include "transport/Url.h"

#include <QDir>
#include <QUrl>

namespace {

QString supportTr(const char* text)
{
    return QCoreApplication::translate("SettingsTabSupportInRH", text);
}

} // namespace

SettingsTabSupportInRH::SettingsTabSupportInRH(application::service::DO_Repository& repository, QWidget* parent,
                                               const boost::function<void()>& takeOver, bool hideConnectionStateRow)
    : SettingsTabBase<Ui::SettingsTabSupportInRH>(repository, parent), hideConnectionStateRow(hideConnectionStateRow),
      mRow(this, form(), "SettingsTabSupportInRH")
{
    setup(takeOver);
}

void SettingsTabSupportInRH::setup(const boost::function<void()>& takeOver)
{
    setupLineEditAttributes();
    hideNotUsedChilds();
    form().openLogDirectory->setAttribute(Qt::WA_LayoutUsesWidgetRect, true);
    connecting(takeOver);
    prefillQuvenallGroupBox();
    prefillLogingOutputGroupBox();
    prefillComputerNameBox();
}

void SettingsTabSupportInRH::setupLineEditAttributes()
{
    form().lineEditQuvenalServerAddress->setAttribute(Qt::WA_MacShowFocusRect, false);
}

void SettingsTabSupportInRH::hideNotUsedChilds()
{
    form().setVisible(!hideConnectionStateRow);
    const SmartPtr<application::dm::ProductRole> role = productRole();
    form().computerNameGroup->setVisible(role && role->role() == melko::remoteHost);
}

void SettingsTabSupportInRH::connecting(const boost::function<void()>& takeOver)
{
    // The row binds the desired connection and the button; it shows the current state at once.
    mRow.setup(*objects(), takeOver);
    QObject::connect(form().openLogDirectory, &QPushButton::clicked, this, [this] { onOpenLogDirectory(); });
    QObject::connect(form().reestimateComputerName, &QPushButton::clicked, this,
                     [this, takeOver] { onResetComputerName(takeOver); });
}

void SettingsTabSupportInRH::prefillView()
{
    mRow.updateConnectionView();
    prefillQuvenallGroupBox();
    prefillLogingOutputGroupBox();
    prefillComputerNameBox();
}

void SettingsTabSupportInRH::prefillQuvenallGroupBox()
{
    tools::setText(form().lineEditQuvenalServerAddress, configuration()->getServerAddress().url().getServer());
    mShownServer.fill(form().lineEditQuvenalServerAddress->text());
}

void SettingsTabSupportInRH::prefillLogingOutputGroupBox()
{
    const bool logging = configuration()->isLoggingToFileEnabled();
    mShownLogging.fill(logging);
    form().checkBoxLoggingActivated->setChecked(logging);
    const SmartPtr<application::dm::ProductRole> role = productRole();
    if (role && role->isWebMode()) {
        form().checkBoxLoggingActivated->setEnabled(false);
        form().checkBoxLoggingActivated->setToolTip(supportTr("Diese Funktion ist in der mobilen Version nicht verfügbar!"));
    }
}

void SettingsTabSupportInRH::prefillComputerNameBox()
{
    const std::string name = configuration()->getComputerIdentity().name();
    if (name.empty()) {
        form().computerName->setText(supportTr("noch festzulegen"));
        form().computerName->setToolTip(supportTr("Der Name wird beim nächsten Start des Moduls neu bestimmt."));
        return;
    }
    tools::setText(form().computerName, name);
    form().computerName->setToolTip(supportTr("Der Name ihres Computers, um diesen aus der Ferne ereichen zu können. "));
}

// A change is the person's, from what the page was filled with: what another settings dialog
// stored meanwhile is neither stored here nor a reason to reconnect.
bool SettingsTabSupportInRH::dataHasChanged() const
{
    const QString typed = form().lineEditQuvenalServerAddress->text();
    const tools::ServerFieldEntry entry = tools::readServerField(typed);
    // A field that names no usable host is refused when taken over, so it changes nothing.
    if (mShownServer.differs(typed) && entry.kind != tools::ServerFieldEntry::Unusable &&
        entry.typedHost != tools::readServerField(mShownServer.filled()).typedHost)
        return true;
    return mShownLogging.differs(form().checkBoxLoggingActivated->isChecked());
}

bool SettingsTabSupportInRH::hasChangedDataWhichRequiresReconnect() const
{
    return pendingReconnect || dataHasChanged();
}

void SettingsTabSupportInRH::overtake()
{
    pendingReconnect = dataHasChanged() || pendingReconnect;
    overtakeServerConfiguration();
    overtakeLogConfiguration();
}

// A field left as it was filled stores nothing: the server another settings dialog stored
// meanwhile stays.
void SettingsTabSupportInRH::overtakeServerConfiguration()
{
    if (!mShownServer.differs(form().lineEditQuvenalServerAddress->text())) {
        markServerField(false);
        return;
    }
    const tools::ServerFieldEntry entry = tools::readServerField(form().lineEditQuvenalServerAddress->text());
    if (entry.kind == tools::ServerFieldEntry::Unusable) {
        hx::FullLog(hx::LogWarning) << "the connection server field names no usable host; the stored server stays";
        markServerField(true);
        return;
    }
    if (entry.kind == tools::ServerFieldEntry::Usable)
        configuration()->setServerAddress(
            application::dm::Url_w_SSH_Auth(application::dm::Url(entry.address), sl::Url_w_SSH_Auth()));
    else
        configuration()->setServerToDefaultAddress();
    markServerField(false);
    // The field shows what was stored: the host alone, whatever scheme or port was typed.
    prefillQuvenallGroupBox();
}

// Only a switch the person turned is stored, so that another dialog's choice stays otherwise.
void SettingsTabSupportInRH::overtakeLogConfiguration()
{
    const bool on = form().checkBoxLoggingActivated->isChecked();
    if (mShownLogging.takeChange(on))
        configuration()->setEnableLoggingOutputInFile(on);
}

void SettingsTabSupportInRH::markServerField(bool refused)
{
    settings_forms::markRefused(form().lineEditQuvenalServerAddress, refused);
}

void SettingsTabSupportInRH::onOpenLogDirectory()
{
    configuration()->createLoggingFolderIfNotExists();
    const QString folder = QDir::toNativeSeparators(QString::fromUtf8(configuration()->getLoggingFileOutputPath().c_str()));
    // Made from the name, not parsed from a text: a "#", "?" or "%" in a folder's name stays part
    // of its path instead of starting a fragment, a query or an escape.
    if (!tools::openInDesktop(QUrl::fromLocalFile(folder)))
        hx::FullLog(hx::LogError) << "Could not open logging folder";
}

void SettingsTabSupportInRH::onResetComputerName(const boost::function<void()>& takeOver)
{
    configuration()->setComputerIdentity(application::dm::ComputerIdentity(std::string()), std::string());
    // The server field and the log box keep what the user has put there: the take-over below
    // applies them with the other pages, so refilling them from the stored values would lose it.
    mRow.updateConnectionView();
    prefillComputerNameBox();
    pendingReconnect = true;
    if (takeOver)
        takeOver();
}

SmartPtr<application::dm::ProductRole> SettingsTabSupportInRH::productRole() const
{
    return objects()->findLocal<application::dm::ProductRole>();
}

SmartPtr<application::dm::Configuration> SettingsTabSupportInRH::configuration() const
{
    return objects()->instance<application::dm::Configuration>();
}
