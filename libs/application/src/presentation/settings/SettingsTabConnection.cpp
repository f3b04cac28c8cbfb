#include "presentation/settings/SettingsTabConnection.h"

#include "domainmodel/config/Configuration.h"
#include "log/FullLog.h"
#include "network/ProxySettings.h"
#include "presentation/settings/FieldTexts.h"
#include "service/DO_Repository.h"
#include "transport/detection/ProxyAddress.h"

#include <QIntValidator>
#include <QLocale>
#include <QVariant>

const std::pair<const char*, const char*> SettingsTabConnection::cUserAgents[16] = {
    {"Internet Explorer 10.6",
     "Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR 3.0.4506.2152; "
     ".NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0"},
    {"Internet Explorer 10", "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/5.0)"},
    {"Internet Explorer 9.0", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"},
    {"Internet Explorer 8.0", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)"},
    {"Firefox 25.01", "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0"},
    {"Firefox 24.0", "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:24.0) Gecko/20100101 Firefox/24.0"},
    {"Firefox 23.0", "Mozilla/5.0 (Windows NT 6.2; rv:22.0) Gecko/20130405 Firefox/23.0"},
    {"Chrome 32.0.1667.0",
     "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/32.0.1667.0 Safari/537.36"},
    {"Chrome 31.0.1650.16",
     "Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/31.0.1650.16 Safari/537.36"},
    {"Chrome 30.0.1599.17",
     "Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.17 Safari/537.36"},
    {"Opera 12.00", "Opera/9.80 (Windows NT 6.1; U; es-ES) Presto/2.9.181 Version/12.00"},
    {"Opera 11.10", "Opera/9.80 (Windows NT 6.0; U; en) Presto/2.8.99 Version/11.10"},
    {"Opera 8.51", "Mozilla/5.0 (Windows NT 5.1; U) Opera 8.51"},
    {"Safari 6.0",
     "Mozilla/5.0 (iPad; CPU OS 6_0 like Mac OS X) AppleWebKit/536.26 (KHTML, like Gecko) Version/6.0 Mobile/10A5355d "
     "Safari/8536.25"},
    {"Mozilla 2.2", "Mozilla/5.0 (Windows; U; Windows NT 6.1; rv:2.2) Gecko/20110201"},
    {"Netscape 9.1.0285", "Mozilla/5.0 (Windows; U; Win 9x 4.90; SG; rv:1.9.2.4) Gecko/20101104 Netscape/9.1.0285"},
};

namespace {

// A plain QIntValidator lets a line edit keep any number with as many digits as its top, so
// 70000 could be typed and was stored as port 0; here such a number cannot be typed at all.
// Nor can the group separator of the person's language ("8.080" in German): the port is read
// from plain digits.
class SettingsTabConnectionPortValidator : public QIntValidator {
public:
    explicit SettingsTabConnectionPortValidator(QObject* parent) : QIntValidator(0, 65535, parent)
    {
        QLocale plainDigits = QLocale::c();
        plainDigits.setNumberOptions(QLocale::RejectGroupSeparator);
        setLocale(plainDigits);
    }

    State validate(QString& input, int& position) const override
    {
        const State state = QIntValidator::validate(input, position);
        bool isNumber = false;
        const qlonglong value = input.toLongLong(&isNumber, 10);
        return state == Intermediate && isNumber && value > top() ? Invalid : state;
    }
};

} // namespace

SettingsTabConnection::SettingsTabConnection(application::service::DO_Repository& repository, QWidget* parent,
                                             const boost::function<void()>& takeOver, bool hideConnectionStateRow)
    : SettingsTabBase<Ui::SettingsTabConnection>(repository, parent),
      editedProxySettings(new ::service::ProxySettings()), mRow(this, form(), "SettingsTabConnection")
{
    form().setVisible(!hideConnectionStateRow);
    setup(takeOver);
}

void SettingsTabConnection::setup(const boost::function<void()>& takeOver)
{
    setupLineEditAttributes();
    *editedProxySettings = objects()->instance<application::dm::Configuration>()->networkSettings();
    form().lineEditPort->setValidator(new SettingsTabConnectionPortValidator(form().lineEditPort));
    prefillProxyConfigurationSettings();
    prefillExtentedConnectionSettings();
    // The row binds the desired connection and shows the current state last.
    mRow.setup(*objects(), takeOver);
}

void SettingsTabConnection::setupLineEditAttributes()
{
    form().lineEditServerAdresse->setAttribute(Qt::WA_MacShowFocusRect, false);
    form().lineEditPort->setAttribute(Qt::WA_MacShowFocusRect, false);
}

void SettingsTabConnection::onChangedConnectionState()
{
    mRow.updateConnectionView();
}

void SettingsTabConnection::prefillView()
{
    prefillProxyConfigurationSettings();
    prefillExtentedConnectionSettings();
    mRow.updateConnectionView();
}

void SettingsTabConnection::prefillProxyConfigurationSettings()
{
    form().checkBoxConfigureProxyManuel->setChecked(!editedProxySettings->autodetect);
    if (!form().checkBoxConfigureProxyManuel->isChecked())
        return;
    tools::setText(form().lineEditServerAdresse, editedProxySettings->addr.host);
    if (editedProxySettings->addr.port == 0)
        tools::clearText(form().lineEditPort);
    else
        form().lineEditPort->setText(QString::number(editedProxySettings->addr.port));
}

void SettingsTabConnection::prefillExtentedConnectionSettings()
{
    form().checkBoxOffroadModus->setChecked(editedProxySettings->behaviour.offroad);
    QComboBox* box = form().comboBoxInternetBrowser;
    box->clear();
    for (const auto& [label, agent] : cUserAgents)
        addUserAgentItem(QString::fromUtf8(label), QString::fromUtf8(agent));
    const QString stored = QString::fromUtf8(editedProxySettings->behaviour.userAgent.c_str());
    int current = box->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An agent the user stored elsewhere stays selectable, so taking over does not erase it.
    if (current < 0 && !stored.isEmpty()) {
        addUserAgentItem(stored, stored);
        current = box->count() - 1;
    }
    box->setCurrentIndex(current);
}

void SettingsTabConnection::addUserAgentItem(const QString& label, const QString& agent)
{
    form().comboBoxInternetBrowser->addItem(QIcon(), label, agent);
}

std::string SettingsTabConnection::getSelectedUserAgent() const
{
    const QComboBox* box = form().comboBoxInternetBrowser;
    if (box->currentIndex() < 0)
        return std::string();
    return box->currentData(Qt::UserRole).toString().toUtf8().toStdString();
}

uint16_t SettingsTabConnection::portFromUi() const
{
    bool ok = false;
    const uint port = form().lineEditPort->text().toUInt(&ok, 10);
    return ok && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

// A proxy host the HTTP tunnel could never start with: stored, it would keep every connection
// through the proxy from coming up. An empty host is a manual setting without a proxy.
bool SettingsTabConnection::typedProxyIsRefused() const
{
    const std::string host = tools::getText(form().lineEditServerAdresse);
    if (!form().checkBoxConfigureProxyManuel->isChecked() || host.empty())
        return false;
    return !sl::ProxyAddress{host, std::to_string(portFromUi())}.withDefaultPort().isUsableByTunnel();
}

// A proxy that is refused when taken over changes nothing.
bool SettingsTabConnection::proxyHasChanged() const
{
    if (typedProxyIsRefused())
        return false;
    const bool manual = form().checkBoxConfigureProxyManuel->isChecked();
    if (editedProxySettings->autodetect == manual)
        return true;
    return manual
           && (tools::getText(form().lineEditServerAdresse) != editedProxySettings->addr.host
               || portFromUi() != editedProxySettings->addr.port);
}

bool SettingsTabConnection::dataHasChanged() const
{
    if (proxyHasChanged())
        return true;
    if (form().checkBoxOffroadModus->isChecked() != editedProxySettings->behaviour.offroad)
        return true;
    return getSelectedUserAgent() != editedProxySettings->behaviour.userAgent;
}

bool SettingsTabConnection::hasChangedDataWhichRequiresReconnect() const
{
    return pendingReconnect || dataHasChanged();
}

void SettingsTabConnection::overtakeFromConnectionSetting()
{
    const bool refused = typedProxyIsRefused();
    settings_forms::markRefused(form().lineEditServerAdresse, refused);
    if (refused) {
        hx::FullLog(hx::LogWarning) << "the proxy field names no host name or IPv4 address with its port apart; "
                                       "the stored proxy stays";
        return;
    }
    const bool manual = form().checkBoxConfigureProxyManuel->isChecked();
    editedProxySettings->autodetect = !manual;
    editedProxySettings->addr.host = manual ? tools::getText(form().lineEditServerAdresse) : std::string();
    editedProxySettings->addr.port = manual ? portFromUi() : 0;
}

void SettingsTabConnection::overtakeFromExtentedConnectionSetting()
{
    editedProxySettings->behaviour.offroad = form().checkBoxOffroadModus->isChecked();
    editedProxySettings->behaviour.userAgent = getSelectedUserAgent();
}

// The record is stored whole, so the page writes over the stored one only what the person
// changed on it: the proxy, the offroad switch and the user agent each as they were shown. The
// rest, the login among it (the proxy-login dialog's, which the row opens), stays as the file holds it now,
// also where another settings dialog of this process or another process changed it meanwhile,
// or changes it in the same moment: the configuration reads and writes it in one step that
// such a step of another process waits for.
void SettingsTabConnection::overtake()
{
    pendingReconnect = dataHasChanged();
    const ::service::ProxySettings shown = *editedProxySettings;
    overtakeFromConnectionSetting();
    overtakeFromExtentedConnectionSetting();
    const SmartPtr<application::dm::Configuration> configuration =
        objects()->instance<application::dm::Configuration>();
    configuration->changeUserNetworkSettings(
        [this, &shown](::service::ProxySettings& stored) { takeChangesOnto(shown, stored); });
}

void SettingsTabConnection::takeChangesOnto(const ::service::ProxySettings& shown,
                                            ::service::ProxySettings& stored) const
{
    const ::service::ProxySettings& taken = *editedProxySettings;
    if (taken.autodetect != shown.autodetect || !(taken.addr == shown.addr)) {
        stored.autodetect = taken.autodetect;
        stored.addr = taken.addr;
    }
    if (taken.behaviour.offroad != shown.behaviour.offroad)
        stored.behaviour.offroad = taken.behaviour.offroad;
    if (taken.behaviour.userAgent != shown.behaviour.userAgent)
        stored.behaviour.userAgent = taken.behaviour.userAgent;
}
