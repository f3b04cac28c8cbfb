#pragma once
// A connected domain-object repository on a worker thread over a scripted RPC service (home
// "H") and the real key-value client, with the distributed test type "Note" registered. The
// test runs its steps on the worker and lets queued announcements run with settle().

#include "domainmodel/DistributedDO_Base.h"
#include "middleware/common/KeyValueService.h"
#include "presentation/Message.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "support/ScriptedRpc.h"
#include "support/Worker.h"

#include <functional>
#include <string>

namespace test_support {

// A distributed object with one text as its state.
class Note : public application::dm::DistributedDO_Base {
public:
    static std::string type() { return "Note"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "2.1"; }
    void serialize(sl::Message& message) const override { message.WriteString(text); }
    void deserialize(sl::Message& message) override { message.ReadString(text); }
    void onDisconnected(hx::ErrorID error) override { disconnects.push_back(error); }
    void onShutdownBegin() override
    {
        if (shutdownOrder)
            shutdownOrder->push_back(getIdentity());
        if (duringShutdown)
            duringShutdown();
        DistributedDO_Base::onShutdownBegin();
    }
    void setText(const std::string& now)
    {
        text = now;
        notifyChange();
    }

    std::string text;
    std::vector<hx::ErrorID> disconnects;
    std::vector<std::string>* shutdownOrder = nullptr;
    // What the object's shutdown runs besides, as queued calls a shutdown waits through may.
    std::function<void()> duringShutdown;
};

class DistributedFixture {
public:
    DistributedFixture()
    {
        worker.run([this] {
            services = new service::ServiceRepository;
            rpc = new ScriptedRpc;
            services->registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
            services->registerType<service::KeyValueService>();
            objects = application::service::DO_Repository::createConnected_Repository(services);
            repository().creator().registerType<Note>();
        });
    }
    ~DistributedFixture()
    {
        worker.run([this] {
            delete objects;
            delete services;
            rpc.reset();
        });
    }

    application::service::DistributedDO_Repository& repository() { return *objects->distributedRepository(); }
    void run(const std::function<void()>& step) { worker.run(step); }
    // Lets announcements and posted answers run, each turn queued behind the earlier ones.
    void settle()
    {
        for (int turn = 0; turn < 6; ++turn)
            worker.run([] {});
    }
    SmartPtr<Note> createNote()
    {
        SmartPtr<Note> note;
        run([&] { note = objects->createDistributed<Note>(); });
        return note;
    }

    Worker worker{"domain model"};
    service::ServiceRepository* services = nullptr;
    SmartPtr<ScriptedRpc> rpc;
    application::service::DO_Repository* objects = nullptr;
};

} // namespace test_support
