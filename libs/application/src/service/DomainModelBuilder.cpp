#include "service/DomainModelBuilder.h"

#include "ControlFlow.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterServiceImpl.h"
#include "domainmodel/chat/CurrentPosting.h"
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesDearchiveServiceImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiriesRefreshService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/resource/LocalWindowsSessionResource.h"
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/session/RecorderEntity.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/SwitchProductGeneration.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/authentication/AccountPrivileges.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "domainmodel/computer/RemoteAccessToShowingUser.h"
#include "domainmodel/computer/impl/ComputerIODevicesImpl.h"
#include "domainmodel/computer/impl/LocalComputerImpl.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/resource/ComputerResources.h"
#include "domainmodel/resource/Ps.h"
#include "domainmodel/resource/SupporterResources.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "ftp/SFTP_ClientServiceImpl.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/KeyValueService.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/NetworkConnectionService_w_ServerHandshake.h"
#include "network/PortRedirectionServiceImpl.h"
#include "network/WebAccessService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "remote_access/EndpointFactoryServices.h"
#include "remote_access/RemoteAccessClientServiceImpl.h"
#include "remote_access/vnc/VncServerServiceImpl.h"
#include "remote_process/PsClientService.h"
#include "rpc/KeepAliveService.h"
#include "rpc/LoopbackService.h"
#include "rpc/RpcServiceImpl.h"
#include "security/SecurityService.h"
#include "s3/S3Service.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/private/ComputerFactoryImpl.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/private/ChatFactory.h"
#include "service/private/SessionFactoryImpl.h"
#include "service/private/ExecuteServiceImpl.h"
#include "service/private/PsServerServiceImpl.h"
#include "service/private/InquiryRdModelProjectionFactoryImpl.h"
#include "service/private/InquiryFactoryImpl.h"
#include "service/private/SystemSessionCommandRunner.h"
#include "service/private/UpdateServiceImpl.h"
#include "service/private/ExternalToolDeployImpl.h"
#include "system_info/SystemInfoServerServiceImpl.h"
#include "threading/Threads.h"
#include "transport/Url.h"

#include <boost/scoped_ptr.hpp>


namespace application::dm {

namespace {

constexpr unsigned int cRpcTimeOutMs = 15000;

using Registrar = void (*)(::service::ServiceRepository&);

template <class T> void registerService(::service::ServiceRepository& services)
{
    services.registerType<T>();
}

struct ServiceType {
    const char* name;
    Registrar registrar;
};

// The client module's services in their order; the RPC service follows separately.
const std::vector<ServiceType>& clientServiceTypes()
{
    static const std::vector<ServiceType> types{
        {"KeyValueService", &registerService<::service::KeyValueService>},
        {"NetworkConnectionService", &registerService<::service::NetworkConnectionService_w_ServerHandshake>},
        {"PortRedirectionService", &registerService<::service::PortRedirectionServiceImpl>},
        {"ZozClientService", &registerService<::service::ZozClientServiceImpl>},
        {"VncClientService", &registerService<::service::VncClientServiceImpl>},
        {"RdpClientService", &registerService<::service::RdpClientServiceImpl>},
        {"RemoteAccessClientService", &registerService<::service::RemoteAccessClientServiceImpl>},
        {"S3Service", &registerService<::service::S3Service>},
        {"PsClientService", &registerService<::service::PsClientService>},
        {"PsServerService", &registerService<::service::PsServerServiceImpl>},
        {"SFTP_ServerService", &registerService<::service::SFTP_ServerServiceImpl>},
        {"SFTP_ClientService", &registerService<::service::SFTP_ClientServiceImpl>},
        {"OS_AbstractionService", &registerService<::service::OS_AbstractionServiceImpl>},
        {"ExecuteService", &registerService<::service::ExecuteServiceImpl>},
        {"SystemInfoServerService", &registerService<::service::SystemInfoServerServiceImpl>},
        {"LoopbackService", &registerService<::service::LoopbackService>},
        {"KeepAliveService", &registerService<::service::KeepAliveService>},
        {"UpdateService", &registerService<::service::UpdateServiceImpl>},
        {"SecurityService", &registerService<::service::SecurityService>},
        {"IPC_ClientService", &registerService<::service::IPC_ClientService>},
        {"IPC_ServerService", &registerService<::service::IPC_ServerService>},
        {"WebAccessService", &registerService<::service::WebAccessService>},
        {"ExternalToolDeploy", &registerService<::service::ExternalToolDeployImpl>},
        {"VncServerService", &registerService<::service::VncServerServiceImpl>},
    };
    return types;
}

void configureRpcWithEndpoint(::service::Service* rpc, ::service::middleware::RpcEndpoint* endpoint)
{
    ::service::RpcServiceImpl::configure(rpc, SmartPtr<::service::middleware::RpcEndpoint>(endpoint), cRpcTimeOutMs);
}

} // namespace

DM_Builder::DM_Builder()
{
    markPhase(cMarkConstructed);
}

DM_Builder::~DM_Builder() = default;

void DM_Builder::markPhase(uint32_t mark) const
{
    hx::debug::ControlFlowTrace& slot = hx::debug::gControlFlow[cPhaseSlot];
    slot.count.store(mark);
    slot.object.store(this);
    slot.thread.store(pthread_self());
    slot.order.store(hx::debug::gControlCountTraces++);
}

void DM_Builder::createServiceRepo()
{
    mServices = new ::service::ServiceRepository;
}

void DM_Builder::createConnectedObjectRepo()
{
    mObjects = application::service::DO_Repository::createConnected_Repository(mServices);
}

void DM_Builder::createIsolatedObjectRepo()
{
    mObjects = application::service::DO_Repository::createIsolated_Repository(mServices);
}

void DM_Builder::demolish(const boost::function<void(hx::ErrorID)>& done)
{
    markPhase(cMarkDemolishing);
    tearDownRepositories();
    if (!done.empty() && ownerThread())
        ownerThread()->post(hx::delegate::makeFunctorBox([done] { done(hx::NoError); }));
    mDemolished = true;
}

void DM_Builder::tearDownRepositories()
{
    delete mObjects;
    mObjects = nullptr;
    delete mServices;
    mServices = nullptr;
}

DM_Builder* buildForClientModule(::service::middleware::RpcEndpoint* endpoint, quvenal::PrivilegeOfProcess privilege)
{
    auto* builder = new DM_Builder;
    builder->markPhase(DM_Builder::cMarkBuilding);
    builder->createServiceRepo();
    addDefaultClientDM_Objects(builder->services(), endpoint, privilege);
    if (privilege == quvenal::STARTED_AS_SERVICE)
        builder->createIsolatedObjectRepo();
    else
        builder->createConnectedObjectRepo();
    addDefaultClientDM_Objects(builder->objects());
    builder->markPhase(DM_Builder::cMarkBuilt);
    return builder;
}

void addDefaultClientDM_Objects(::service::ServiceRepository* services, ::service::middleware::RpcEndpoint* endpoint,
                                quvenal::PrivilegeOfProcess privilege)
{
    for (const ServiceType& type : clientServiceTypes())
        type.registrar(*services);
    // Not one of the client module's services by name: the operating system's side of the
    // session commands that the OS-session resource runs.
    services->registerType<::service::SystemSessionCommandRunner>();
    if (endpoint) {
        services->registerType<::service::RpcServiceImpl>(
            [endpoint](::service::Service* rpc) { configureRpcWithEndpoint(rpc, endpoint); });
    } else if (privilege != quvenal::STARTED_AS_SERVICE) {
        services->registerType<::service::RpcServiceImpl>([services](::service::Service* rpc) {
            createEndpointAndConfigureRpcService(rpc, services, cRpcTimeOutMs);
        });
    }
}

void addDefaultClientDM_Objects(application::service::DO_Repository* objects)
{
    application::service::DomainObjectCreator& local = objects->localRepository().creator();
    local.registerType<ProductRole>();
    local.registerType<ProductVersion>();
    local.registerType<LocalWindowsSessionResource>();
    local.registerType<ComputerIODevicesImpl>();
    local.registerType<LogEventService>();
    local.registerType<Configuration_w_Qt>();
    local.registerType<DesiredConnectionImpl>();
    local.registerType<PeriodicUpdater>();
    local.registerType<PeriodicUpdaterForRemoteHost>();
    local.registerType<RemoteAccessToShowingUser>();
    // This computer: its record, its users and the watcher of its support case.
    local.registerType<LocalComputerImpl>();
    local.registerType<SwitchProductGeneration>();
    local.registerType<ComputerResources>();
    local.registerType<SupporterResources>();
    local.registerType<Ps>();
    local.registerType<InstallRemoteHostService>();
    // Without any task creator: the jobs it is asked to start are refused.
    local.registerType<TaskList>();
    local.registerType<ChatImpl>();
    local.registerType<LogEventToChatService>();
    local.registerType<ChatToFileService>();
    // Each owning session's recorder, over this process's remote-access endpoint.
    local.registerType<RecorderEntity>();
    // The live read model of a support case, made by the read-model factory.
    local.registerType<InquiryRdModelProjectionActive>();
    local.registerType<application::service::ChatFactory>();
    local.registerType<application::service::SessionFactoryImpl>();
    // Made anew for every archived case that a view asks about.
    local.registerType<InquiryRdModelProjectionArchive>();
    // Read models of support cases, live or archived, for the repository's requests.
    local.registerType<application::service::InquiryRdModelProjectionFactoryImpl>();
    local.registerType<KeepNotConfirmedInquiryAbstracts>();
    // Made by each session for the participants of its support case.
    local.registerType<AccessControlService>();
    // Finds or creates this computer's record on the server for whoever asks first.
    local.registerType<application::service::ComputerFactoryImpl>();
    // The local computer's watcher of its own support case, made by the local computer.
    local.registerType<LocalComputerInquiryImpl>();
    // Every support case of a company as read models, made with its two records on request.
    local.registerType<InquiriesRdModelProjection>();
    // The supporter's creation of support cases and sessions, one job per call.
    local.registerType<CreateAndAddInquiryBySupporterServiceImpl>();
    // Makes, re-creates from the archive and destroys support cases with their parts.
    local.registerType<application::service::InquiryFactoryImpl>();
    // One archiving run over a company's support cases, made with its references on request.
    local.registerType<InquiriesAndArchiveUpdaterService>();
    // The privileges of a supporter's login, made by the supporter after each login.
    local.registerType<AccountPrivileges>();
    // One per restoring of an archived case, made by the list read model.
    local.registerType<InquiriesDearchiveServiceImpl>();
    // Follows a supporter's display name into his reserved cases; made with its references.
    local.registerType<InquiriesRefreshService>();
    if (application::service::ServerDO_Repository* records = objects->serverObjects()) {
        records->creator()->registerType<Computer>();
        // The company's records, read by the Rareri-Doza set-up.
        records->creator()->registerType<CompanyAccount>();
        records->creator()->registerType<CompanyAccountName>();
        records->creator()->registerType<CompanyAccountSettings>();
        records->creator()->registerType<AssignedComputers>();
        // A chat's two records.
        records->creator()->registerType<ChatRecordOnServer>();
        records->creator()->registerType<CurrentPosting>();
        // The name record of a session, created by the session factory and found by number.
        records->creator()->registerType<SessionName>();
        // A support case's description text, a record of its own.
        records->creator()->registerType<InquiryDescription>();
        // The support-case lists of a company and of a computer.
        records->creator()->registerType<InquiriesImpl>();
        records->creator()->registerType<ComputerInquiries>();
        // The support case itself.
        records->creator()->registerType<Inquiry>();
        // The company's archive of support cases.
        records->creator()->registerType<InquiriesArchive>();
    }
    if (application::service::DistributedDO_Repository* distributed = objects->distributedRepository()) {
        distributed->creator().registerType<LoggedOnUser>();
        distributed->creator().registerType<ConsoleUser>();
        distributed->creator().registerType<Supporter>();
        distributed->creator().registerType<Taxameter>();
        distributed->creator().registerType<SessionImpl>();
        // This process's own session resource and the copies of other processes' ones.
        distributed->creator().registerType<WindowsSessionResourceImpl>();
    }
}

void createEndpointAndConfigureRpcService(::service::Service* rpcService, ::service::ServiceRepository* services,
                                          unsigned int timeOutMs)
{
    auto network = services->instance<::service::NetworkConnectionService>();
    boost::scoped_ptr<::service::middleware::JSON_ChannelFactory> factory(
        new ::service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1:8123"), network));
    SmartPtr<::service::middleware::RpcEndpoint> endpoint(
        new ::service::middleware::RpcEndpointOverTransportLayer(network, factory, cRpcTimeOutMs));
    ::service::RpcServiceImpl::configure(rpcService, endpoint, timeOutMs);
}

const std::vector<std::string>& clientServiceTypeNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const ServiceType& type : clientServiceTypes())
            all.emplace_back(type.name);
        all.emplace_back("RpcService");
        return all;
    }();
    return names;
}

} // namespace application::dm
