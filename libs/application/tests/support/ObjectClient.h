#pragma once
// One client of the server objects for tests: a service harness on a worker with the
// key-value service and a connected object repository whose server-object creator knows the
// test record types; the answers of its requests are recorded on the worker (or on the main
// thread, when its harness is put there), in order.

#include "domainmodel/ServerDO.h"
#include "domainmodel/values/Identity.h"
#include "middleware/common/KeyValueService.h"
#include "service/DO_Repository.h"
#include "service/DomainObjectCreator.h"
#include "service/ServerDO_Repository.h"
#include "support/ServiceHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A followed record type with a version.
class Inquiry : public application::dm::ServerDO {
public:
    static std::string type() { return "Inquiry"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "2.1"; }
    // The store's time-outs of this record's pushes as its observer has taken them: a case that
    // lets the clock run waits for them, as the retry's pause starts when the observer takes one.
    void onPushAnswered(hx::ErrorID error) override
    {
        if (error == hx::sl_TimeOut)
            ++timedOutPushes;
    }
    unsigned timedOutPushes = 0;
};

// A record type that is read once.
class Archive : public application::dm::NotSubscribingServerDO {
public:
    static std::string type() { return "Archive"; }
    std::string getType() const override { return type(); }
};

class ObjectClient {
public:
    using Repository = application::service::ServerDO_Repository;
    using Object = SmartPtr<application::dm::DomainObject>;

    // The outcome of one request.
    struct Answer {
        Object object;
        hx::ErrorID error = hx::ErrorID(0);
        bool arrived = false;
        int order = 0; // among all answers of this client
    };
    using AnswerPtr = std::shared_ptr<Answer>;

    explicit ObjectClient(unsigned short port) : services(port) {}
    ObjectClient(const sl::Url& target, const sl::Url& socks5) : services(target, socks5) {}
    ~ObjectClient()
    {
        services.run([&] {
            mAnswers.clear();
            delete objects;
            objects = nullptr;
            kv.reset();
        });
        services.stop();
    }

    // more registers further services (an OS service that gives the client a home of its own).
    void start(const std::function<void(service::ServiceRepository&)>& more = {})
    {
        services.start([&more](service::ServiceRepository& repository) {
            repository.registerType<service::KeyValueService>();
            if (more)
                more(repository);
        });
        services.run([&] {
            kv = services.repository->instance<service::KeyValueService>();
            objects = application::service::DO_Repository::createConnected_Repository(services.repository);
            repository().creator()->registerType<Inquiry>();
            repository().creator()->registerType<Archive>();
        });
    }
    bool working()
    {
        return services.eventually([&] { return kv->isWorking(); });
    }
    Repository& repository() { return *objects->serverObjects(); }
    void run(const std::function<void()>& work) { services.run(work); }
    bool eventually(const std::function<bool()>& condition) { return services.eventually(condition); }

    // A fresh answer and its two callbacks, to be handed to one request on the worker.
    AnswerPtr answer()
    {
        mAnswers.push_back(std::make_shared<Answer>());
        return mAnswers.back();
    }
    Repository::Success onSuccess(const AnswerPtr& answer)
    {
        return [this, answer](const Object& object) {
            answer->object = object;
            arrive(*answer);
        };
    }
    Repository::Failure onFailure(const AnswerPtr& answer)
    {
        return [this, answer](hx::ErrorID error) {
            answer->error = error;
            arrive(*answer);
        };
    }
    bool answered(const AnswerPtr& answer)
    {
        return eventually([answer] { return answer->arrived; });
    }
    // A record of that type made under the name (or found, when create is false), as T.
    template <class T> SmartPtr<T> made(const std::string& typeWord, const std::string& name, bool create = true)
    {
        auto answer = this->answer();
        run([&] {
            if (create)
                repository().create(typeWord, name, "", onSuccess(answer), onFailure(answer));
            else
                repository().find(application::dm::Identity(typeWord, name), onSuccess(answer), onFailure(answer));
        });
        EXPECT_TRUE(answered(answer));
        SmartPtr<T> record;
        run([&] { record = ::dynamic_pointer_cast<T>(answer->object); });
        EXPECT_TRUE(record) << answer->error;
        return record;
    }
    // A new chat made through the repository: its identity, or an empty text when none came.
    std::string newChat()
    {
        auto answer = this->answer();
        run([&] { objects->createChat(onSuccess(answer), onFailure(answer)); });
        EXPECT_TRUE(answered(answer));
        std::string identity;
        run([&] { identity = answer->object ? answer->object->getIdentity() : std::string(); });
        return identity;
    }
    // The whole record as the store holds it now, read through this client (from the test's
    // thread, not the worker).
    service::KeyValueService::FieldMap record(const std::string& key)
    {
        auto result = std::make_shared<std::pair<bool, service::KeyValueService::FieldMap>>();
        run([&] {
            kv->get(key, [result](const service::KeyValueService::FieldMap& values) {
                *result = {true, values};
            }, {});
        });
        eventually([result] { return result->first; });
        return result->second;
    }
    // Reads the record until it meets the condition, for up to twenty seconds (see eventually).
    bool recordEventually(const std::string& key,
                          const std::function<bool(const service::KeyValueService::FieldMap&)>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition(record(key)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    ServiceHarness services;
    SmartPtr<service::KeyValueService> kv;
    application::service::DO_Repository* objects = nullptr;

private:
    void arrive(Answer& answer)
    {
        EXPECT_FALSE(answer.arrived) << "answered twice";
        answer.arrived = true;
        answer.order = ++mArrivals;
    }

    std::vector<AnswerPtr> mAnswers;
    int mArrivals = 0;
};

// The sync state of a record held as a domain object.
inline application::dm::ServerDO::SyncState syncState(const ObjectClient::Object& object)
{
    return static_cast<application::dm::ServerDO*>(object.get())->syncState();
}

inline application::dm::ServerDO& record(const ObjectClient::Object& object)
{
    return *static_cast<application::dm::ServerDO*>(object.get());
}

} // namespace test_support
