// The remote process object over resources that publish process addresses and an endpoint
// double that connects to whatever address it is given: the object is handed over before its
// endpoint has an address, follows the address the resources hold for its uid, shares the
// endpoint with every other object of the uid, and a start with an empty success still runs.
#include "domainmodel/resource/CurrentResource.h"
#include "domainmodel/resource/Ps.h"
#include "remote_process/PsClientService.h"
#include "support/DistributedFixture.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <string>
#include <vector>

using namespace application::dm;

namespace {

// Connects at once to every valid address and then reports a running process.
class EndpointDouble : public service::PsEndpoint {
public:
    using PsEndpoint::PsEndpoint;
    void writeChannel(const std::string& text) override { calls.push_back("write " + text); }
    void terminate() override { calls.push_back("terminate"); }
    void kill() override { calls.push_back("kill"); }
    void setTextCodec(const std::string& codec, const Done&, const Failure&) override
    {
        calls.push_back("codec " + codec);
    }
    void line(uint32_t number, const std::string& text)
    {
        service::Output chunk;
        chunk.insert({number, StdOut, text});
        receiveOutput(chunk);
    }
    void exited(int32_t code)
    {
        service::PsState ended;
        ended.exitCode = code;
        receiveState(ended);
    }

    std::vector<std::string> calls;
    std::vector<std::string> opened;

protected:
    void open(const sl::Url& url) override
    {
        opened.push_back(url.toStringAsIP());
        mOpen = true;
        service::PsState running;
        running.state = QProcess::Running;
        receiveState(running);
    }
    void close() override { mOpen = false; }
    bool channelIsOpen() const override { return mOpen; }

private:
    bool mOpen = false;
};

class EndpointsDouble : public service::PsClientService {
public:
    std::vector<boost::weak_ptr<service::PsEndpoint>> made;

protected:
    boost::shared_ptr<service::PsEndpoint> createEndpoint(const std::string& psUid) override
    {
        boost::shared_ptr<service::PsEndpoint> endpoint(new EndpointDouble(psUid));
        made.push_back(endpoint);
        return endpoint;
    }
};

// Publishes the process addresses the test sets and starts processes by answering a uid on a
// later turn, or the refusal.
class PublishingResources : public CurrentResource {
public:
    const PsUrlMap& findPsUrls() const override { return urls; }
    SmartPtr<WindowsSessionResource> findResource(Session, ResourceRights) const override { return {}; }
    bool resourcesAreLocal() const override { return true; }
    void runAsAttached(const ExecutableOptionsEx& options, const AttachOptions&, const NameDone& success,
                       const Failure& failure) override
    {
        started.push_back(options.executable);
        const std::string uid = startedUid;
        const hx::ErrorID error = refusal;
        hx::threading::post2current(hx::delegate::makeFunctorBox([uid, error, success, failure] {
            if (error)
                failure(error);
            else
                success(uid);
        }));
    }
    void publish(const std::string& uid, const std::string& host)
    {
        urls[uid] = Url(sl::Url(host, 4100));
        notifyChange();
    }
    void drop(const std::string& uid)
    {
        urls.erase(uid);
        notifyChange();
    }

    PsUrlMap urls;
    std::vector<std::string> started;
    std::string startedUid = "0a1b2c3d-0000-4000-8000-000000000001";
    hx::ErrorID refusal = hx::NoError;
};

class RemoteProcess : public ::testing::Test, public test_support::DistributedFixture {
protected:
    RemoteProcess()
    {
        run([this] {
            endpoints = new EndpointsDouble;
            services->registerType(service::PsClientService::cTypeName, SmartPtr<service::Service>(endpoints.get()));
            objects->localRepository().creator().registerType<Ps>();
            resources = new PublishingResources;
        });
    }
    ~RemoteProcess() override
    {
        run([this] {
            delivered.clear();
            resources.reset();
            endpoints.reset();
        });
    }
    // Follows the uid; the object as delivered, with what it said inside the success.
    SmartPtr<Ps> attach(const std::string& uid)
    {
        SmartPtr<Ps> ps;
        run([&] {
            Ps::createAndDeliverPs(SmartPtr<CurrentResource>(resources.get()), objects, uid,
                                   [&](const SmartPtr<Ps>& made) {
                                       ps = made;
                                       connectedInsideSuccess.push_back(made->isConnected());
                                   });
            delivered.push_back(ps);
        });
        return ps;
    }
    EndpointDouble& endpointOf(const SmartPtr<Ps>& ps) { return static_cast<EndpointDouble&>(*ps->endpoint()); }

    SmartPtr<EndpointsDouble> endpoints;
    SmartPtr<PublishingResources> resources;
    std::vector<SmartPtr<Ps>> delivered;
    std::vector<bool> connectedInsideSuccess;
};

TEST_F(RemoteProcess, TwoObjectsOfAUidShareOneEndpointThatConnectsOnALaterTurn)
{
    run([&] { resources->publish("p1", "127.0.0.1"); });
    settle();
    SmartPtr<Ps> first = attach("p1");
    SmartPtr<Ps> second = attach("p1");
    ASSERT_TRUE(first && second);
    // The second, delivered on a later turn, finds the shared endpoint connected already.
    EXPECT_EQ(connectedInsideSuccess, (std::vector<bool>{false, true}));
    settle();
    run([&] {
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->getIdentity(), "Ps~p1");
        EXPECT_EQ(second->getIdentity(), "Ps~p1");
        EXPECT_EQ(first->endpoint().get(), second->endpoint().get());
        EXPECT_TRUE(first->isConnected());
        EXPECT_EQ(first->state(), QProcess::Running);
        EXPECT_EQ(endpointOf(first).opened, std::vector<std::string>{"127.0.0.1:4100"});
        first->writeChannel("ls\n");
        second->terminate();
        EXPECT_EQ(endpointOf(first).calls, (std::vector<std::string>{"write ls\n", "terminate"}));
        // One object goes; the other keeps the endpoint.
        delivered.clear();
        first.reset();
    });
    settle();
    run([&] {
        EXPECT_EQ(endpoints->made.size(), 1u);
        EXPECT_FALSE(endpoints->made.front().expired());
        EXPECT_TRUE(second->isConnected());
        second.reset();
    });
}

TEST_F(RemoteProcess, TheEndpointFollowsTheAddressTheResourcesPublishForItsUid)
{
    const SmartPtr<Ps> ps = attach("p2");
    settle();
    run([&] {
        EXPECT_FALSE(ps->isConnected());
        EXPECT_FALSE(ps->remoteStateIsInitialized());
        EXPECT_EQ(ps->first(), 4294967295u);
        EXPECT_EQ(ps->last(), 4294967295u);
        resources->publish("p2", "relay");
    });
    settle();
    run([&] {
        EXPECT_TRUE(ps->isConnected());
        endpointOf(ps).exited(3);
        resources->drop("p2");
    });
    settle();
    run([&] {
        EXPECT_FALSE(ps->isConnected());
        EXPECT_TRUE(ps->remoteStateIsInitialized());
        EXPECT_EQ(ps->state(), QProcess::NotRunning);
        EXPECT_EQ(ps->exitCode(), 3);
        EXPECT_TRUE(ps->endpoint()->url().getServer().empty());
        EXPECT_EQ(endpointOf(ps).opened, std::vector<std::string>{"relay:4100"});
    });
}

TEST_F(RemoteProcess, OutputIsReadByRangeAndARangeStartingAboveItsEndIsEmpty)
{
    const SmartPtr<Ps> ps = attach("p3");
    run([&] {
        for (uint32_t number = 3; number <= 6; ++number)
            endpointOf(ps).line(number, "line " + std::to_string(number));
    });
    struct Case {
        uint32_t from, to;
        std::vector<uint32_t> lines;
    };
    const std::vector<Case> cases{
        {0, 4294967295u, {3, 4, 5, 6}}, {4, 5, {4, 5}}, {7, 9, {}}, {5, 4, {}}, {9, 2, {}}, {4294967295u, 0, {}},
    };
    run([&] {
        EXPECT_EQ(ps->first(), 3u);
        EXPECT_EQ(ps->last(), 6u);
        for (const Case& c : cases) {
            std::vector<uint32_t> lines;
            for (const auto& entry : ps->get(c.from, c.to))
                lines.push_back(entry.first);
            EXPECT_EQ(lines, c.lines) << c.from << ".." << c.to;
        }
        EXPECT_EQ(ps->get(6, 6).at(6).text, "line 6");
    });
}

TEST_F(RemoteProcess, AStartWithAnEmptySuccessRunsAndItsObjectGoesAtOnceWhileARefusalReachesTheFailure)
{
    std::vector<hx::ErrorID> failures;
    run([&] {
        Ps::executeAndDeliverPs(SmartPtr<CurrentResource>(resources.get()), objects,
                                ExecutableOptionsEx("/bin/cat", "", hx::threading::SessionId1), AttachOptions(),
                                Ps::Success(), [&](hx::ErrorID error) { failures.push_back(error); });
    });
    settle();
    run([&] {
        EXPECT_EQ(resources->started, std::vector<std::string>{"/bin/cat"});
        ASSERT_EQ(endpoints->made.size(), 1u);
        EXPECT_TRUE(endpoints->made.front().expired());
        resources->refusal = hx::sl_ConnectionClosed;
        Ps::executeAndDeliverPs(SmartPtr<CurrentResource>(resources.get()), objects,
                                ExecutableOptionsEx("/bin/cat", "", hx::threading::SessionId1), AttachOptions(),
                                [&](const SmartPtr<Ps>&) { ADD_FAILURE() << "delivered after a refusal"; },
                                [&](hx::ErrorID error) { failures.push_back(error); });
    });
    settle();
    run([&] {
        EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
        EXPECT_EQ(endpoints->made.size(), 1u);
    });
}

} // namespace
