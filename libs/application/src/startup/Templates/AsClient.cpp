#include "startup/Templates/AsClient.h"

#include "command_line/CommandLine.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/SwitchProductGeneration.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/LocalComputerAsSource.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "log/FullLog.h"
#include "network/TrustedAuthorities.h"
#include "private/MelkoApplicationBase.h"
#include "process/IPC_Addresses.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "presentation/UI/StandardPalette.h"
#include "process/ProcessRightToLifeObserver.h"
#include "service/DO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "service/ServiceRepository.h"
#include "startup/Controller/StartupModel.h"
#include "startup/LocalConnectionServer.h"
#include "startup/LockFailure.h"
#include "threading/LoginSessions.h"
#include "tools/GatewayAddress.h"
#include "tools/Translations.h"
#include "transport/CACertStore.h"

#include <QApplication>

namespace application::controller {

namespace {

const char* const cToolTipStyle = "QToolTip\n{\n\tbackground-color: white;\n\tcolor: rgb(57,58,66);\n}";

} // namespace

AppletFactory& AsClient::appletFactory()
{
    static AppletFactory factory;
    return factory;
}

AppletFactory& AsClient::headlessAppletFactory()
{
    static AppletFactory factory;
    return factory;
}

InstanceHandOver::Calls& AsClient::handOverCalls()
{
    static InstanceHandOver::Calls calls;
    return calls;
}

AsClient::AsClient() = default;
AsClient::~AsClient() = default;

melko::COMPONENT_ROLE AsClient::componentRole(quvenal::PrivilegeOfProcess privilege)
{
    return quvenal::hasRemoteHostPrivilege(privilege) ? melko::remoteHost : melko::guest;
}

bool AsClient::runsWithoutUi(quvenal::PrivilegeOfProcess privilege)
{
    return privilege == quvenal::STARTED_BY_SERVICE_AS_NON_INTERACTIVE ||
           privilege == quvenal::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE;
}

void AsClient::onAppInit(hx::ErrorID code, const OnResult& onResult)
{
    tryEnforceMyRightToLife(); // asked again by the run phase and the interface
    if (code == hx::NoError) {
        configureQtApplication(!runsWithoutUi(privilege()));
        code = createDomainModelForGuest();
        if (code == hx::NoError)
            setupIPC();
    }
    hx::merge(&mInitResult, code);
    if (mInitResult != hx::NoError)
        hx::FullLog(hx::LogError) << "got an error (" << mInitResult << ") , leave application ... ";
    if (!onResult.empty())
        onResult(mInitResult);
}

void AsClient::onAppRun(hx::ErrorID code, const OnResult& onResult)
{
    hx::ErrorID result = runsWithoutUi(privilege()) ? runWithoutUi() : runWithUi();
    if (result != hx::NoError)
        hx::FullLog(hx::LogError) << "onAppRun start failed due to: " << result;
    hx::merge(&result, code);
    if (!onResult.empty())
        onResult(result);
}

void AsClient::onAppExit(hx::ErrorID, const OnResult& onResult)
{
    mApplet.reset();
    if (!mBuilder) {
        mGuard.reset();
        StartupTemplateBase::onAppExit(hx::NoError, onResult);
        return;
    }
    SmartPtr<AsClient> self(this);
    mBuilder->demolish([self, onResult](hx::ErrorID code) { self->onReadyForContinueDeletion(code, onResult); });
}

void AsClient::onReadyForContinueDeletion(hx::ErrorID code, const OnResult& onResult)
{
    mBuilder.reset();
    mGuard.reset();
    StartupTemplateBase::onAppExit(code, onResult);
}

hx::ErrorID AsClient::tryEnforceMyRightToLife()
{
    mGuard = boost::shared_ptr<::service::ProcessRightToLifeObserver>(new ::service::ProcessRightToLifeObserver(
        hx::threading::CurrentSessionId, quvenal::DefaultProductName, privilege()));
    return mGuard->tryEnforceMyRightToLife(&AsClient::onQuitRequestFromRightToLifeObserver);
}

void AsClient::configureQtApplication(bool showsWindows)
{
    if (!qApp)
        return;
    presentation::useStandardPalette(*qApp);
    qApp->setStyleSheet(cToolTipStyle);
    if (showsWindows) // a start without windows would only log a dictionary it does not need
        tools::installGermanQtTexts();
}

hx::ErrorID AsClient::createDomainModelForGuest()
{
    mBuilder.reset(application::dm::buildForClientModule(nullptr, privilege()));
    createAndConfigureRootObjectsForGuest();
    return mBuilder->buildResult();
}

void AsClient::createAndConfigureRootObjectsForGuest()
{
    application::service::DO_Repository& objects = *mBuilder->objects();
    hx::commandLineInterface& commandLine = model()->commandLine();
    const melko::COMPONENT_ROLE role = componentRole(privilege());

    objects.localRepository().add(objects.createLocalSingleton<dm::ProductRole>(role, privilege()));
    SmartPtr<dm::Configuration_w_Qt> configuration = objects.createLocalSingleton<dm::Configuration_w_Qt>(
        &commandLine, dm::UserStorage::create(privilege()), dm::GlobalStorage::create(privilege()));
    if (!configuration)
        return;
    objects.localRepository().add(configuration);
    if (role == melko::remoteHost) {
        const std::string gateway = hx::getFirstOptionString(commandLine, quvenal::GATEWAY_SERVER, "");
        configuration->selectWorkingServer(dm::Url_w_SSH_Auth(tools::getGatewayAdress(gateway), "", "", ""));
    }
    // Inside a run of the local connection server, its SSH entry is the server to use.
    if (const std::optional<LocalConnectionServer> server = LocalConnectionServer::fromEnvironment())
        server->applyTo(*configuration);
    // Route detection, the HTTPS tunnel and the web access trust the operator's root from here
    // on, before the connection makes its first request.
    sl::CACertStore::setOperatorRootCertificateFile(configuration->getOperatorRootCertificateFile());
    ::service::trustOperatorRoot();
    configuration->setDesiredOnlineState(dm::ONLINE);
    const std::string alias = hx::getFirstOptionString(commandLine, "displayName", "");
    if (!alias.empty())
        configuration->setUserAlias(alias);
    // Made on this first request; it lives on in the repository and connects at once.
    objects.instance<dm::DesiredConnection>();
    // This computer: once connected it finds its record and signs its users on to it.
    const SmartPtr<dm::LocalComputer> computer = objects.instance<dm::LocalComputer>();
    // A guest searches for updates at once; the isolated repository of a service-privileged
    // process has no updaters, so it never searches.
    if (role == melko::guest)
        if (SmartPtr<dm::PeriodicUpdater> updater = objects.instanceOfPeriodicUpdaterWithCurrentProperties())
            updater->forceInstantUpdateSearch();
    // A Rareri-Doza in the user's session installs its updates by itself.
    if (role == melko::remoteHost && dm::PeriodicUpdaterForRemoteHost::isPrivilegeSufficient(privilege()))
        objects.localRepository().add(objects.createLocalSingleton<dm::PeriodicUpdaterForRemoteHost>(
            SmartPtr<dm::LocalComputerSource>(new dm::LocalComputerAsSource(computer))));
    objects.instance<dm::SwitchProductGeneration>();
}

void AsClient::setupIPC()
{
    ::service::ServiceRepository* services = serviceRepository();
    if (!services)
        return;
    const SmartPtr<::service::IPC_ServerService> server = services->instance<::service::IPC_ServerService>();
    const quvenal::PrivilegeOfProcess own = privilege();
    if (mGuard && mGuard->hasRightToLife() == hx::NoError) {
        if (server)
            server->listen([own] { return ::service::endpointNameFrom(own); }, true);
        return;
    }
    // A headless start (a script, an installer) only gives way: it raises no window elsewhere.
    if (runsWithoutUi(own))
        return;
    const SmartPtr<::service::IPC_ClientService> client = services->instance<::service::IPC_ClientService>();
    if (client && mGuard && handOverCalls())
        InstanceHandOver::handOver(*client, mGuard->runningInstances(hx::threading::CurrentSessionId), handOverCalls());
}

quvenal::PrivilegeOfProcess AsClient::privilege() const
{
    return model() ? model()->privilege() : quvenal::UNDEFINED_PRIVILEGE_MODE;
}

hx::ErrorID AsClient::runWithoutUi()
{
    const hx::ErrorID right = mGuard ? mGuard->hasRightToLife() : hx::hx_ApplicationAlreadyRunning;
    if (right == hx::NoError) {
        startApplet(headlessAppletFactory());
        return right;
    }
    // A lock nobody holds but that could not be taken is an error, not a second start.
    hx::ErrorID result = LockFailure::report(mGuard.get());
    hx::merge(&result, right);
    return result;
}

hx::ErrorID AsClient::runWithUi()
{
    startApplet(appletFactory());
    return hx::NoError;
}

void AsClient::startApplet(const AppletFactory& factory)
{
    if (!factory || !mBuilder)
        return;
    mApplet = factory(getDO_Repository(), mGuard, model()->commandLine());
    if (mApplet)
        mApplet->start();
}

application::service::DO_Repository* AsClient::getDO_Repository() const
{
    return mBuilder ? mBuilder->objects() : nullptr;
}

::service::ServiceRepository* AsClient::serviceRepository() const
{
    return mBuilder ? mBuilder->services() : nullptr;
}

void AsClient::onQuitRequestFromRightToLifeObserver()
{
    if (hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance())
        application->exit(hx::hx_Quit);
}

} // namespace application::controller
