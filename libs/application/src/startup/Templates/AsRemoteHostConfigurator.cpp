#include "startup/Templates/AsRemoteHostConfigurator.h"

#include "command_line/CommandLine.h"
#include "command_line/DelayedStart.h"
#include "delegate/QueuedCalls.h"
#include "delegate/ResultHandler.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/LocalComputerAsSource.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/online/DesiredConnection.h"
#include "log/FullLog.h"
#include "network/TrustedAuthorities.h"
#include "private/MelkoApplicationBase.h"
#include "private/PerformSleep.h"
#include "rpc/LoopbackService.h"
#include "service/DO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "service/NetworkConnectionService.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteService.h"
#include "startup/Controller/StartupModel.h"
#include "startup/LocalConnectionServer.h"
#include "startup/ProductEnums.h"
#include "startup/SecretOption.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "tools/Identifiers.h"
#include "tools/GatewayAddress.h"
#include "tools/TextEncoding.h"
#include "transport/CACertStore.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>

namespace application::controller {

namespace {

using ObjectAnswer = test::ResultHandler<SmartPtr<dm::DomainObject>, int, int, int>;
using FailureAnswer = test::ResultHandler<hx::ErrorID, int, int, int>;

// The storage mode of both stores of a configurator run.
const dm::StorageMode cStorageMode = static_cast<dm::StorageMode>(3);

// The answer of one asynchronous find, waited for at most timeoutMs.
struct FindAnswer {
    explicit FindAnswer(unsigned int timeoutMs) : mTimeoutMs(timeoutMs) {}
    application::service::DO_Repository::Found onFound() { return found.cb1(); }
    application::service::DO_Repository::Failure onFailure() { return failed.cb1(); }
    void await() { test::waitForAnswer(mTimeoutMs, found, failed); }
    hx::ErrorID failure() const { return failed.done ? failed.value1 : hx::NoError; }
    template <class T> SmartPtr<T> object() const
    {
        return found.done ? SmartPtr<T>(dynamic_cast<T*>(found.value1.get())) : SmartPtr<T>();
    }

    ObjectAnswer found;
    FailureAnswer failed;
    unsigned int mTimeoutMs;
};

} // namespace

AsRemoteHostConfigurator::AsRemoteHostConfigurator(std::istream& secrets, std::ostream& errors)
    : mSecrets(secrets), mErrors(errors)
{
}
AsRemoteHostConfigurator::AsRemoteHostConfigurator() : AsRemoteHostConfigurator(std::cin, std::cerr) {}
AsRemoteHostConfigurator::~AsRemoteHostConfigurator() = default;

void AsRemoteHostConfigurator::onAppPreInit(hx::ErrorID code, const SmartPtr<StartupModel>& model,
                                            const OnResult& onResult)
{
    if (model)
        hx::DelayedStart::wait4Index(model->commandLine(), 0, false);
    StartupTemplateBase::onAppPreInit(code, model, onResult);
}

void AsRemoteHostConfigurator::onAppInit(hx::ErrorID, const OnResult& onResult)
{
    createDomainModelForRH_Configuration();
    const hx::ErrorID built = mBuilder->buildResult();
    if (built != hx::NoError) {
        hx::FullLog(hx::LogError) << "got an error (" << built << ") , leave application ... ";
        if (!onResult.empty())
            onResult(built);
        return;
    }
    if (!onResult.empty())
        onResult(mError);
}

void AsRemoteHostConfigurator::onAppRun(hx::ErrorID code, const OnResult& onResult)
{
    // The phase reports once, after the options: the given code, else the end of the process.
    hx::ErrorID result = code;
    hx::merge(&result, applyOptions());
    hx::merge(&result, hx::hx_Quit);
    if (!onResult.empty())
        onResult(result);
}

void AsRemoteHostConfigurator::onAppExit(hx::ErrorID, const OnResult& onResult)
{
    if (!mBuilder) {
        postResult(hx::NoError, onResult);
        return;
    }
    // The local computer goes with the domain model.
    mLocalComputer.reset();
    SmartPtr<AsRemoteHostConfigurator> self(this);
    mBuilder->demolish([self, onResult](hx::ErrorID code) { self->onDemolished(code, onResult); });
}

void AsRemoteHostConfigurator::onDemolished(hx::ErrorID code, const OnResult& onResult)
{
    mBuilder.reset();
    postResult(code, onResult);
}

void AsRemoteHostConfigurator::createDomainModelForRH_Configuration()
{
    mBuilder.reset(dm::buildForClientModule(nullptr, quvenal::UNDEFINED_PRIVILEGE_MODE));
    createAndConfigureRootObjectsForRH_Configuration();
}

void AsRemoteHostConfigurator::createAndConfigureRootObjectsForRH_Configuration()
{
    application::service::DO_Repository& repository = *mBuilder->objects();
    repository.localRepository().add(repository.createLocalSingleton<dm::ProductRole>(
        melko::remoteHostSetup, quvenal::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE));
    SmartPtr<dm::Configuration_w_Qt> configuration = repository.createLocalSingleton<dm::Configuration_w_Qt>(
        &commandLine(), dm::UserStorage::create(cStorageMode), dm::GlobalStorage::create(cStorageMode));
    if (!configuration)
        return;
    repository.localRepository().add(configuration);
    // Inside a run of the local connection server, its SSH entry is the server to register at.
    if (const std::optional<LocalConnectionServer> server = LocalConnectionServer::fromEnvironment())
        server->applyTo(*configuration);
    // Route detection, the HTTPS tunnel and the web access trust the operator's root from here
    // on, before the connection makes its first request.
    sl::CACertStore::setOperatorRootCertificateFile(configuration->getOperatorRootCertificateFile());
    ::service::trustOperatorRoot();
    configuration->setDesiredOnlineState(dm::ONLINE);
    // Made on this first request; it lives on in the repository and connects at once.
    repository.instance<dm::DesiredConnection>();
    // Once connected, the local computer finds or creates this computer's record.
    const SmartPtr<dm::LocalComputer> computer = repository.instance<dm::LocalComputer>();
    if (!mLocalComputer && computer)
        mLocalComputer = SmartPtr<dm::LocalComputerSource>(new dm::LocalComputerAsSource(computer));
}

hx::ErrorID AsRemoteHostConfigurator::applyOptions()
{
    SmartPtr<dm::Configuration> config = configuration();
    if (!config)
        return hx::NoError;
    // Both passwords are read before anything is written, so that an installer told of a
    // password that could not be read finds the settings as they were.
    std::optional<std::string> settingsPassword, accessPassword;
    if (!readSecret(cSettingsPassword, &settingsPassword) || !readSecret(cAccessPassword, &accessPassword))
        return hx::melko_InvalidParameter;
    // Switched on with no settings password, the settings could never be opened again.
    const bool enable = hx::hasOption(commandLine(), cEnableSettingsPassword);
    if (enable && !settingsPasswordWillBeStored(*config, settingsPassword)) {
        mErrors << "option --" << cEnableSettingsPassword << " refused: it needs a settings password that is not "
                << "empty, given with --" << cSettingsPassword << " or stored before" << std::endl;
        return hx::melko_InvalidParameter;
    }
    const std::string gateway = firstOption(quvenal::GATEWAY_SERVER);
    config->selectWorkingServer(dm::Url_w_SSH_Auth(tools::getGatewayAdress(gateway), "", "", ""));
    if (settingsPassword)
        config->setSettingsAccessPassword(hx::AnsiToUtf8(*settingsPassword));
    if (enable || hx::hasOption(commandLine(), cDisableSettingsPassword))
        config->setEnablePasswordForSettingsDialog(enable);
    if (hx::hasOptionString(commandLine(), cPreferredCompany))
        config->setPreferedCompanyAccount(firstOption(cPreferredCompany));
    if (accessPassword)
        config->setComputerAccessPassword(hx::AnsiToUtf8(*accessPassword));
    if (hx::hasOptionString(commandLine(), cRegisterAtCompany))
        registerAtCompanyAccount(firstOption(cRegisterAtCompany));
    // Executing other programs is never switched on here, so there is nothing to remove; the
    // service still exists for the run.
    if (hx::hasOptionString(commandLine(), cRemoveRemoteProcDll) && services())
        services()->instance(::service::ExecuteService::cTypeName);
    return hx::NoError;
}

bool AsRemoteHostConfigurator::settingsPasswordWillBeStored(dm::Configuration& config,
                                                            const std::optional<std::string>& given)
{
    return (given && !given->empty()) || !config.getSettingsAccessPassword().first.empty();
}

bool AsRemoteHostConfigurator::readSecret(const char* option, std::optional<std::string>* secret)
{
    if (!hx::hasOptionString(commandLine(), option))
        return true;
    std::string value;
    if (SecretOption(mSecrets).read(option, firstOption(option), &value) != hx::NoError) {
        mErrors << SecretOption::refusal(option) << std::endl;
        return false;
    }
    *secret = std::move(value);
    return true;
}

void AsRemoteHostConfigurator::registerAtCompanyAccount(std::string companyId)
{
    dm::CompanyAccountNameIdentity company;
    hx::ErrorID result = hx::NoError;
    if (!tools::extractRawCompanyID(&companyId)) {
        result = hx::melko_InvalidParameter;
    } else {
        company = dm::CompanyAccountNameIdentity(companyId);
        if (company.empty())
            result = hx::melko_InvalidParameter;
    }
    if (result == hx::NoError) {
        result = unlessExitRequested(awaitOnlineState(objects(), services(), cWaitMs));
        if (result == hx::NoError)
            result = unlessExitRequested(addMyselfToRemoteHostListOfSupporter(company));
        if (result == hx::NoError)
            result = unlessExitRequested(overtakeSupporterDefaultSettingsForRemoteHost(company));
        if (result == hx::NoError)
            result = unlessExitRequested(awaitServerApiCallsAreDone(services()));
        configuration()->setPreferedCompanyAccount(companyId);
    }
    dumpResultOfAddingComputer(result, company);
}

hx::ErrorID AsRemoteHostConfigurator::unlessExitRequested(hx::ErrorID stepResult)
{
    return hx::MelkoApplicationBase::exitRequested() ? hx::ErrorID(hx::hx_Quit) : stepResult;
}

hx::ErrorID AsRemoteHostConfigurator::awaitOnlineState(application::service::DO_Repository* objects,
                                                       ::service::ServiceRepository* services,
                                                       unsigned int timeoutMs)
{
    SmartPtr<::service::NetworkConnectionService> connection;
    if (services)
        connection = SmartPtr<::service::NetworkConnectionService>(dynamic_cast<::service::NetworkConnectionService*>(
            services->instance(::service::NetworkConnectionService::cTypeName).get()));
    auto lastError = [&connection] { return connection ? connection->lastError() : hx::ErrorID(hx::NoError); };
    const uint64_t start = hx::time::time_ms();
    while (objects && !objects->isConnectedToServer() && lastError() == hx::NoError) {
        if (timeoutMs != cWaitWithoutLimit && hx::time::time_ms() - start >= timeoutMs)
            break;
        if (hx::MelkoApplicationBase::exitRequested())
            break;
        hx::performSleepEx(1);
    }
    if (objects && objects->isConnectedToServer())
        return hx::NoError;
    return lastError() != hx::NoError ? lastError() : hx::ErrorID(hx::sl_GeneralException);
}

SmartPtr<dm::CompanyAccount> AsRemoteHostConfigurator::findCompanyAccount(const dm::CompanyAccountNameIdentity& company,
                                                                          application::service::DO_Repository* objects,
                                                                          hx::ErrorID& failure)
{
    FindAnswer answer(cWaitMs);
    objects->findCompanyAccountFromCompanyAccountNameIdentity(company, answer.onFound(), answer.onFailure());
    answer.await();
    failure = answer.failure();
    return answer.object<dm::CompanyAccount>();
}

SmartPtr<dm::Computer> AsRemoteHostConfigurator::awaitComputerObject()
{
    // Without a local computer there is nothing that could bring the record.
    if (!mLocalComputer)
        return {};
    const uint64_t start = hx::time::time_ms();
    SmartPtr<dm::Computer> computer = mLocalComputer->computer();
    while (!computer && hx::time::time_ms() - start < cWaitMs && !hx::MelkoApplicationBase::exitRequested()) {
        hx::performSleepEx(1);
        computer = mLocalComputer->computer();
    }
    return computer;
}

hx::ErrorID AsRemoteHostConfigurator::addMyselfToRemoteHostListOfSupporter(const dm::CompanyAccountNameIdentity& company,
                                                                           application::service::DO_Repository* objects)
{
    hx::ErrorID failure = hx::NoError;
    SmartPtr<dm::CompanyAccount> account = findCompanyAccount(company, objects, failure);
    if (failure != hx::NoError)
        return failure;
    // A look-up that ends without an account leaves no company to add the computer to.
    if (!account)
        return hx::sl_UnknownObject;
    FindAnswer list(cWaitMs);
    objects->findAssignedComputersFromCompanyAccount(account, list.onFound(), list.onFailure());
    list.await();
    if (list.failure() != hx::NoError)
        return list.failure();
    SmartPtr<dm::AssignedComputers> computers = list.object<dm::AssignedComputers>();
    if (!computers)
        return hx::sl_UnknownObject;
    SmartPtr<dm::Computer> computer = awaitComputerObject();
    if (!computer)
        return hx::hx_DoesNotExists;
    computers->addComputerIfNew(dm::ComputerIdentity(computer->getIdentity()), account);
    mChangedRecords.push_back(SmartPtr<dm::ServerDO>(computers.get()));
    return hx::NoError;
}

hx::ErrorID AsRemoteHostConfigurator::addMyselfToRemoteHostListOfSupporter(const dm::CompanyAccountNameIdentity& company)
{
    return addMyselfToRemoteHostListOfSupporter(company, objects());
}

hx::ErrorID AsRemoteHostConfigurator::overtakeSupporterDefaultSettingsForRemoteHost(
    const dm::CompanyAccountNameIdentity& company, application::service::DO_Repository* objects)
{
    hx::ErrorID failure = hx::NoError;
    SmartPtr<dm::CompanyAccount> account = findCompanyAccount(company, objects, failure);
    SmartPtr<dm::Computer> computer = awaitComputerObject();
    if (!account || !computer || !account->areRHDefaultSettingsUsed())
        return hx::sl_UnknownObject;
    SmartPtr<dm::Configuration> config = configuration();
    if (!config)
        return hx::sl_UnknownObject;
    takeOverCompanyDefaults(*account, *config, *computer);
    mChangedRecords.push_back(SmartPtr<dm::ServerDO>(computer.get()));
    return hx::NoError;
}

void AsRemoteHostConfigurator::takeOverCompanyDefaults(const dm::CompanyAccount& account,
                                                       dm::Configuration& configuration, dm::Computer& computer)
{
    configuration.setComputerAccessPassword(account.defaultRhAccessPw());
    configuration.setSettingsAccessPassword(account.defaultRhSettingsPw());
    // After the pair: a company without a settings password leaves the switch off.
    configuration.setEnablePasswordForSettingsDialog(account.defaultIsUsedRhSettingsPw());
    computer.computerAccessPassword(account.defaultRhAccessPw());
    computer.settingsAccessPassword(account.defaultRhSettingsPw());
    computer.forbidAdHocSession(account.defaultIsAdHocSessionForbidden());
    computer.deactivateHotKey(account.defaultIsHotKeyDeactivated());
    computer.forbidFileTransfer(account.defaultIsFileTransferDeactivated());
    computer.updateBehaviour(account.defaultHasAutomaticRemoteHostUpdate() ? dm::Computer::UpdateAutomatically
                                                                           : dm::Computer::NoAutomaticUpdate);
}

hx::ErrorID AsRemoteHostConfigurator::overtakeSupporterDefaultSettingsForRemoteHost(
    const dm::CompanyAccountNameIdentity& company)
{
    return overtakeSupporterDefaultSettingsForRemoteHost(company, objects());
}

// A queue turn is not enough: a record pushes its changes from its change announcement, and
// the push is done only when the server has answered it. Until then the process must not end.
hx::ErrorID AsRemoteHostConfigurator::awaitServerApiCallsAreDone(::service::ServiceRepository* services)
{
    const uint64_t start = hx::time::time_ms();
    while (!writesOfChangedRecordsAnswered()) {
        if (hx::time::time_ms() - start >= cWaitMs || hx::MelkoApplicationBase::exitRequested())
            return hx::sl_TimeOut;
        hx::performSleepEx(1);
    }
    SmartPtr<::service::LoopbackService> loopback = services ? services->instance<::service::LoopbackService>()
                                                              : SmartPtr<::service::LoopbackService>();
    if (!loopback)
        return hx::NoError;
    test::ResultHandler<int, int, int, int> echoed;
    FailureAnswer failed;
    const auto onEchoed = echoed.cb0();
    const auto onFailed = failed.cb1();
    hx::threading::post2current(
        hx::delegate::makeFunctorBox([loopback, onEchoed, onFailed] { loopback->echo(onEchoed, onFailed); }));
    test::waitForAnswer(cWaitMs, echoed, failed);
    return hx::NoError;
}

bool AsRemoteHostConfigurator::writesOfChangedRecordsAnswered() const
{
    return std::all_of(mChangedRecords.begin(), mChangedRecords.end(),
                       [](const SmartPtr<dm::ServerDO>& record) { return record->writesAnswered(); });
}

void AsRemoteHostConfigurator::dumpResultOfAddingComputer(hx::ErrorID result,
                                                         const dm::CompanyAccountNameIdentity& company)
{
    mRegistrationResult = result;
    SmartPtr<dm::Computer> computer = mLocalComputer ? mLocalComputer->computer() : SmartPtr<dm::Computer>();
    hx::FullLog(hx::LogProfile) << outcomeLine(result, computer ? computer->getIdentity() : "", company);
}

std::string AsRemoteHostConfigurator::outcomeLine(hx::ErrorID result, const std::string& computer,
                                                  const std::string& company)
{
    std::ostringstream line;
    if (result == hx::NoError)
        line << "added '" << computer << "' sucessfully to the remote hosts of '" << company << "'";
    else
        line << "failed to add this computer to the remote hosts of '" << company << "' due to: " << result;
    return line.str();
}

hx::commandLineInterface& AsRemoteHostConfigurator::commandLine() const
{
    return model()->commandLine();
}

SmartPtr<dm::Configuration> AsRemoteHostConfigurator::configuration() const
{
    return objects() ? objects()->findLocal<dm::Configuration_w_Qt>() : SmartPtr<dm::Configuration_w_Qt>();
}

std::string AsRemoteHostConfigurator::firstOption(const char* name) const
{
    return hx::getFirstOptionString(commandLine(), name, "");
}

application::service::DO_Repository* AsRemoteHostConfigurator::objects() const
{
    return mBuilder ? mBuilder->objects() : nullptr;
}

::service::ServiceRepository* AsRemoteHostConfigurator::services() const
{
    return mBuilder ? mBuilder->services() : nullptr;
}

} // namespace application::controller
