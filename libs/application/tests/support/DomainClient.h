#pragma once
// One client process for the distributed-object tests: its services with the key-value
// service, bound at the test server under a home name made of its own process id, and a
// connected domain-object repository that knows the note type.

#include "support/DistributedFixture.h"
#include "support/ServiceHarness.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// A process of its own: its host name and process id make its home name.
template <uint32_t ProcessId> class OsOfProcess : public service::OS_AbstractionService {
public:
    std::string hostName() const override { return "desk.local"; }
    uint32_t currentProcessId() const override { return ProcessId; }
};

// One client: its services with the key-value service, bound at the test server, and a
// connected domain-object repository that knows the notes. Os names its host and process.
template <uint32_t ProcessId, class Os = OsOfProcess<ProcessId>> class DomainClient {
public:
    explicit DomainClient(unsigned short port) : services(port) {}
    ~DomainClient() { stop(); }

    // more registers further distributed types.
    bool start(const std::function<void(application::service::DistributedDO_Repository&)>& more = {})
    {
        services.start([](service::ServiceRepository& repository) {
            repository.registerType<Os>();
            repository.registerType<service::KeyValueService>();
        });
        services.worker.run([&] {
            kv = services.repository->instance<service::KeyValueService>();
            objects = application::service::DO_Repository::createConnected_Repository(services.repository);
            objects->distributedRepository()->creator().registerType<Note>();
            if (more)
                more(*objects->distributedRepository());
        });
        return services.eventually([&] { return kv->isWorking(); });
    }
    // Ends the domain model and the services; the connection closes with them.
    void stop()
    {
        services.worker.run([&] {
            found.clear();
            delete objects;
            objects = nullptr;
            kv.reset();
        });
        services.stop();
    }
    void run(const std::function<void()>& step) { services.worker.run(step); }
    std::string home()
    {
        std::string name;
        run([&] { name = kv->home(); });
        return name;
    }
    // Finds the address until the entry has arrived (a find before it fails with
    // sl_UnknownType); the proxy, or empty after five seconds.
    template <class T = Note> T* follow(const std::string& address)
    {
        T* proxy = nullptr;
        std::vector<hx::ErrorID> errors;
        bool asking = false;
        services.eventually([&] {
            if (!found.count(address) && !asking) {
                asking = true;
                objects->distributedRepository()->find(
                    address, [this, address](const SmartPtr<application::dm::DomainObject>& object) { found[address] = object; },
                    [&asking](hx::ErrorID) { asking = false; });
            }
            return found.count(address) != 0;
        });
        run([&] { proxy = found.count(address) ? dynamic_cast<T*>(found[address].get()) : nullptr; });
        return proxy;
    }

    test_support::ServiceHarness services;
    SmartPtr<service::KeyValueService> kv;
    application::service::DO_Repository* objects = nullptr;
    std::map<std::string, SmartPtr<application::dm::DomainObject>> found;
};

} // namespace test_support
