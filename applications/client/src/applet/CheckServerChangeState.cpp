// The domain model's signals come before Qt's headers, whose "emit" keyword would clash.
#include "command_line/CommandLine.h"
#include "domainmodel/config/Configuration.h"
#include "service/DO_Repository.h"

#include "applet/CheckServerChangeState.h"

#include "StartModes.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "startup/Applet/AppEvent.h"
#include "tools/GatewayAddress.h"

#include <QObject>

using application::AppEvent;
using application::dm::Url_w_SSH_Auth;

CheckServerChangeState* CheckServerChangeState::createAndAddTo(application::AppStateMachine& machine,
                                                               application::service::DO_Repository& repository,
                                                               hx::commandLineInterface* commandLine)
{
    return new CheckServerChangeState(machine, repository, commandLine);
}

CheckServerChangeState::CheckServerChangeState(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository,
                                               hx::commandLineInterface* commandLine)
    : AppState("CheckServerChangeState", &machine, &repository), mCommandLine(commandLine)
{
}

CheckServerChangeState::~CheckServerChangeState()
{
    disconnect_all();
}

SmartPtr<application::dm::Configuration> CheckServerChangeState::configuration() const
{
    return objects()->instance<application::dm::Configuration>();
}

Url_w_SSH_Auth CheckServerChangeState::requestedServer() const
{
    const std::string gateway = mCommandLine ? hx::getFirstOptionString(*mCommandLine, quvenal::GATEWAY_SERVER, "")
                                             : std::string();
    return Url_w_SSH_Auth(tools::getGatewayAdress(gateway), "", "", "");
}

Url_w_SSH_Auth CheckServerChangeState::currentServer() const
{
    const SmartPtr<application::dm::Configuration> config = configuration();
    return config ? config->getServerAddress() : Url_w_SSH_Auth();
}

void CheckServerChangeState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    const SmartPtr<application::dm::Configuration> config = configuration();
    if (!config) {
        sendDoneEvent();
        return;
    }
    const Url_w_SSH_Auth requested = requestedServer();
    if (config->wouldSwitchToCustomerServer(requested) || config->wouldSwitchFromCustomerServer(requested)) {
        askUserHowToProceed(requested);
        return;
    }
    config->selectWorkingServer(requested);
    sendDoneEvent();
}

void CheckServerChangeState::askUserHowToProceed(const Url_w_SSH_Auth& requested)
{
    const QString text =
        QObject::tr("Der Aufruf dieses Moduls stellt den Verbindungsserver von '%0' zu '%1' um.<br>Sie haben die "
                    "Möglichkeit den neuen Server zu übernehmen, den derzeitigen Server beizubehalten oder den "
                    "aktuellen Start ohne Änderungen abzubrechen.")
            .arg(QString::fromStdString(currentServer().url().getServer()).toHtmlEscaped(),
                 QString::fromStdString(requested.url().getServer()).toHtmlEscaped());
    hx::delegate::signal<void(const Url_w_SSH_Auth&)> overwrite;
    overwrite.connect(this, &CheckServerChangeState::onOverwrite);
    QUVbasicDialog::threeButton(
        nullptr, QUVbasicDialog::LabelInfo, QObject::tr("Verbindungsserver wird geändert"), text,
        QObject::tr("Übernehmen"), QObject::tr("Beibehalten"), QObject::tr("Abbrechen"),
        [overwrite, requested] { overwrite(requested); }, hx::delegate::guardedCall(this, &CheckServerChangeState::onKeepOldServer),
        hx::delegate::guardedCall(this, &CheckServerChangeState::sendQuitEvent));
}

// The question may still be open when the state is left (a log-off ends the start): an answer
// given afterwards stores nothing and posts nothing, and the state keeps its place on the bus.
void CheckServerChangeState::onOverwrite(const Url_w_SSH_Auth& requested)
{
    if (!isActive())
        return;
    if (const SmartPtr<application::dm::Configuration> config = configuration())
        config->setServerAddress(requested);
    sendDoneEvent();
}

void CheckServerChangeState::onKeepOldServer()
{
    if (isActive())
        sendDoneEvent();
}

void CheckServerChangeState::sendDoneEvent()
{
    post2EventBus(AppEvent<application::DONE_EVENT>::create());
}

void CheckServerChangeState::sendQuitEvent()
{
    if (isActive())
        post2EventBus(AppEvent<application::QUIT_EVENT>::create());
}
