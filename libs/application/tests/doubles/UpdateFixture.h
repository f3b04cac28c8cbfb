#pragma once
// The setting of the update search, the installer and the generation switch in tests: a
// worker thread as main thread on the stepped timer, a service repository with a scripted
// server connection, update service and recording execute service, and an isolated domain-
// object repository with the configuration double, the product's version and role and the
// session-log hub. Steps run on the worker; settle() lets queued calls run. With a real
// execute service given, it stands in place of the recording one.

#include "doubles/ConfigurationDouble.h"
#include "doubles/RecordingExecuteService.h"
#include "doubles/ScriptedConnection.h"
#include "doubles/ScriptedUpdateService.h"
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/SteppedTimer.h"
#include "support/Worker.h"

#include <functional>

namespace test_support {

class UpdateFixture {
public:
    explicit UpdateFixture(bool withUpdateService = true, ::service::ExecuteService* realExecute = nullptr)
    {
        worker.run([&] {
            services = new ::service::ServiceRepository;
            net = SmartPtr<ScriptedConnection>(new ScriptedConnection);
            execute = SmartPtr<RecordingExecuteService>(new RecordingExecuteService);
            services->registerType(::service::NetworkConnectionService::cTypeName, SmartPtr<::service::Service>(net.get()));
            services->registerType(::service::ExecuteService::cTypeName,
                                   realExecute ? SmartPtr<::service::Service>(realExecute)
                                               : SmartPtr<::service::Service>(execute.get()));
            if (withUpdateService) {
                updates = SmartPtr<ScriptedUpdateService>(new ScriptedUpdateService);
                services->registerType(::service::UpdateService::cTypeName, SmartPtr<::service::Service>(updates.get()));
            }
            objects = application::service::DO_Repository::createIsolated_Repository(services);
            auto& creator = objects->localRepository().creator();
            creator.registerType<ConfigurationDouble>();
            creator.registerType<application::dm::ProductVersion>();
            creator.registerType<application::dm::ProductRole>();
            creator.registerType<application::dm::LogEventService>();
            config = objects->instance<ConfigurationDouble>();
            config->updateAddress = sl::Url("https://updates.melko.test/update.xml");
        });
    }
    ~UpdateFixture()
    {
        worker.run([&] {
            delete objects;
            delete services;
            config.reset();
            net.reset();
            execute.reset();
            updates.reset();
        });
    }

    void run(const std::function<void()>& step) { worker.run(step); }
    // The step, then the calls it queued.
    void settle(const std::function<void()>& step = [] {})
    {
        worker.run(step);
        for (int turn = 0; turn < 4; ++turn)
            worker.run([] {});
    }
    void runningVersion(const std::string& version, melko::COMPONENT_ROLE role = melko::guest)
    {
        run([&] {
            melko::VersionInfo running;
            running.readVersion(version);
            objects->instance<application::dm::ProductVersion>()->set(running);
            objects->instance<application::dm::ProductRole>()->set(role);
        });
    }

    SteppedTimer stepped;
    Worker worker{"main"};
    ::service::ServiceRepository* services = nullptr;
    application::service::DO_Repository* objects = nullptr;
    SmartPtr<ScriptedConnection> net;
    SmartPtr<ScriptedUpdateService> updates;
    SmartPtr<RecordingExecuteService> execute;
    SmartPtr<ConfigurationDouble> config;
};

} // namespace test_support
