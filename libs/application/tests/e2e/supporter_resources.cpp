// A supporter's resources against the test connection server, run as the command of
// `testing/connection-server run -- …`: client a is the supporter's process; he logs in and his
// process publishes him and his OS-session resource. Client b, another supporter's process on
// another computer, builds the resources by a's identity: the rights find a's resource by its
// published session and privileges, the first process address of a uid wins in its server-side
// part, a new forwarding a publishes reaches b's observers after the rebuild, and a customer's
// identity is refused with sl_WrongType (100131). A process b starts on a's side is delivered to b
// as a remote process object over a's supporter resources.
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/resource/Ps.h"
#include "domainmodel/resource/SupporterResources.h"
#include "e2e/SupporterLoginTypes.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "remote_process/PsClientService.h"
#include "support/ServiceHarness.h"
#include "support/SessionResourceDouble.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::SessionResourceDouble;

namespace {

const std::string cAccount = "ann@example.org";
const std::string cPassword = "ann-Pa55";

// The local end is the same for all forwardings, so they differ only in uid and remote host. The
// tests compare that host through getServer().
application::dm::PsUrl process(const std::string& uid, const std::string& remoteHost)
{
    return application::dm::PsUrl(uid, sl::Url("127.0.0.1", 4000), sl::Url(remoteHost, 5000));
}

// Deriving from CallBack lets the client connect a member function to the change event of its
// resources and drop the connection with disconnect_all().
class Client : public hx::delegate::CallBack {
public:
    Client(const sl::Url& target, const sl::Url& socks5) : services(target, socks5) {}
    ~Client() override
    {
        // Connections go first, so no change event can reach onResourcesChanged while resources is
        // being released. The objects are released on the worker, where they were made, and
        // services.stop() has to come after this because run() needs the worker.
        run([&] {
            disconnect_all();
            ps.reset();
            resources.reset();
            customer.reset();
            screen.reset();
            supporter.reset();
            delete objects;
            objects = nullptr;
        });
        services.stop();
    }
    void start()
    {
        services.start([](service::ServiceRepository& repository) {
            test_support::registerSupporterLoginServices(repository);
            repository.registerType<service::PsClientService>();
        });
        run([&] {
            objects = application::service::DO_Repository::createConnected_Repository(services.repository);
            test_support::registerSupporterLoginTypes(*objects);
            // Both clients run this same start(), so a and b know the same local and distributed
            // types, whichever of them publishes an object and whichever builds on it.
            objects->localRepository().creator().registerType<SupporterResources>();
            objects->localRepository().creator().registerType<Ps>();
            auto& distributed = objects->distributedRepository()->creator();
            distributed.registerType<SessionResourceDouble>();
            distributed.registerType<test_support::TestLoggedOnUser>();
            auth = objects->instance<Authentication>();
            supporter = objects->createDistributed<Supporter>();
        });
    }
    bool working()
    {
        return eventually([&] { return auth->isWorking(); });
    }
    void run(const std::function<void()>& work) { services.worker.run(work); }
    bool eventually(const std::function<bool()>& condition) { return services.eventually(condition); }
    hx::ErrorID login()
    {
        // The result is shared with the callback, so an answer arriving after the wait has ended
        // still writes to live memory. Without an answer the returned code is only the pair's
        // default, and the failed expectation is what marks the test.
        auto result = std::make_shared<std::pair<bool, hx::ErrorID>>();
        run([&] { supporter->loginAsTeamAdmin(cAccount, cPassword, [result](hx::ErrorID code) { *result = {true, code}; }); });
        EXPECT_TRUE(eventually([result] { return result->first; }));
        return result->second;
    }
    // This process's OS session, published with the supporter's resource identity.
    void publishScreen(const std::string& computer)
    {
        // The process list is filled before notifyChange() announces it, and the supporter then
        // carries the address of the screen, which is how another client gets from the supporter
        // to it. The customer is made here too, so addressOf(customer) needs this call first.
        run([&] {
            screen = objects->createDistributed<SessionResourceDouble>();
            screen->session = hx::threading::SessionId2;
            screen->processes = {process("p1", "relay-1"), process("p1", "relay-9"), process("p2", "relay-2")};
            screen->notifyChange();
            supporter->computerUUID(UUID(computer));
            supporter->windowsSessionResource(screen->getAddr());
            customer = objects->createDistributed<test_support::TestLoggedOnUser>();
        });
    }
    std::string addressOf(const SmartPtr<DistributedDO_Base>& object)
    {
        std::string text;
        run([&] { text = object->getAddr(); });
        return text;
    }
    // The answer of createByIdentity with this process's supporter as own user, asked again
    // while the other process's entries are on their way.
    hx::ErrorID createResourcesOf(const std::string& identity)
    {
        auto answer = std::make_shared<std::pair<SmartPtr<DomainObject>, hx::ErrorID>>();
        auto asking = std::make_shared<bool>(false);
        eventually([&] {
            // Only an object or sl_WrongType ends the wait. Other failures count as "not yet" and
            // lead to a new question at a later poll, until eventually() gives up.
            if (answer->first || answer->second == hx::sl_WrongType)
                return true;
            // One question is open at a time. The flag is set before the call, because a callback
            // that answered within the call would otherwise have its reset overwritten and no
            // further question would be asked.
            if (!*asking) {
                *asking = true;
                SupporterResources::createByIdentity(
                    UserIdentity(identity), SmartPtr<User>(supporter.get()), objects,
                    [answer, asking](const SmartPtr<DomainObject>& made) {
                        answer->first = made;
                        *asking = false;
                    },
                    [answer, asking](hx::ErrorID failed) {
                        answer->second = failed;
                        *asking = false;
                    });
            }
            return false;
        });
        hx::ErrorID error = hx::NoError;
        run([&] {
            resources = SmartPtr<SupporterResources>(dynamic_cast<SupporterResources*>(answer->first.get()));
            // The result is judged by the object, not by the stored code: if a first attempt fails
            // and a second succeeds, answer->second still holds the old failure, yet NoError is
            // returned.
            error = resources ? hx::NoError : answer->second;
            // Connecting inside run() makes currentThreadInfo() name the worker, the thread on
            // which seen is read and cleared.
            if (resources)
                resources->getChangeEvent().connect(this, &Client::onResourcesChanged,
                                                    hx::threading::currentThreadInfo());
        });
        return error;
    }
    void onResourcesChanged()
    {
        // Records what an observer can read at the moment of the announcement. A missing p1 gives
        // "-", since at() would throw for it.
        const auto& urls = resources->findPsUrls();
        seen.push_back(urls.count("p1") ? urls.at("p1").getServer() : "-");
    }

    // Declared first and therefore destroyed last, after the smart pointers below.
    test_support::ServiceHarness services;
    // Owned; null before start() and deleted on the worker by the destructor.
    application::service::DO_Repository* objects = nullptr;
    SmartPtr<Authentication> auth;
    SmartPtr<Supporter> supporter;
    SmartPtr<SessionResourceDouble> screen;
    SmartPtr<test_support::TestLoggedOnUser> customer;
    // Stays empty until createResourcesOf() succeeds; onResourcesChanged relies on it being set.
    SmartPtr<SupporterResources> resources;
    SmartPtr<Ps> ps;
    std::vector<std::string> seen; // on the worker
};

class ConnectionServerSupporterResources : public test_support::TwoClientsOnTheServer<Client> {};

TEST_F(ConnectionServerSupporterResources, TheLoggedInSupportersPublishedResourceServesAnotherSupportersProcess)
{
    ASSERT_EQ(a.login(), hx::NoError);
    a.publishScreen("pc-a");
    // Only a logs in; b's supporter merely serves as the own user. Its computer differs from a's
    // "pc-a", matching the check below that the resources are not local.
    b.run([&] { b.supporter->computerUUID(UUID("pc-b")); });
    ASSERT_EQ(b.createResourcesOf(a.addressOf(SmartPtr<DistributedDO_Base>(a.supporter.get()))), hx::NoError);
    // Three entries were published, but p1 occurs twice, so two uids remain: p1 with relay-1, not
    // relay-9, and p2 with relay-2.
    ASSERT_TRUE(b.eventually([&] { return b.resources->findPsUrls().size() == 2; }));
    b.run([&] {
        const SmartPtr<SupporterResources>& resources = b.resources;
        EXPECT_FALSE(resources->resourcesAreLocal());
        EXPECT_EQ(resources->findPsUrls().at("p1").getServer(), "relay-1");
        EXPECT_EQ(resources->findPsUrls().at("p2").getServer(), "relay-2");
        // rights 0 to 4 for a resource with user rights in session 2, then for session 1
        const std::vector<bool> inSession2{false, true, true, true, false};
        // The index is the rights value itself: 1, 2 and 3 find the resource in session 2, while 0
        // and 4 find nothing. In session 1 none of the five does.
        for (uint32_t rights = 0; rights < inSession2.size(); ++rights) {
            const auto kind = CurrentResource::ResourceRights(rights);
            EXPECT_EQ(bool(resources->findResource(hx::threading::SessionId2, kind)), inSession2[rights]) << rights;
            EXPECT_FALSE(resources->findResource(hx::threading::SessionId1, kind)) << rights;
        }
        // Emptied before a publishes again, so that only later announcements count below.
        b.seen.clear();
    });
    a.run([&] {
        a.screen->processes = {process("p1", "relay-7")};
        a.screen->notifyChange();
    });
    // Told only after the rebuild: the announcement reads the new forwarding.
    EXPECT_TRUE(b.eventually([&] { return !b.seen.empty() && b.seen.back() == "relay-7"; }));
}

TEST_F(ConnectionServerSupporterResources, AProcessStartedOnTheSupportersSideIsDeliveredAsARemoteProcessObject)
{
    ASSERT_EQ(a.login(), hx::NoError);
    a.publishScreen("pc-a");
    // Set before b asks, since this is the answer the double gives; the id in it returns below as
    // the part after "Ps~" in the identity of b's object.
    a.run([&] { a.screen->reply = R"(["0a1b2c3d-0000-4000-8000-00000000000b"])"; });
    ASSERT_EQ(b.createResourcesOf(a.addressOf(SmartPtr<DistributedDO_Base>(a.supporter.get()))), hx::NoError);
    auto failures = std::make_shared<std::vector<hx::ErrorID>>();
    b.run([&] {
        Ps::runAsAttached(b.objects, b.resources->supporter(),
                          ExecutableOptionsEx("/bin/cat", "", hx::threading::SessionId2), AttachOptions(),
                          [&](const SmartPtr<Ps>& made) { b.ps = made; },
                          [failures](hx::ErrorID failed) { failures->push_back(failed); });
    });
    // Either outcome ends the wait, so a refusal shows up at once as a failure in the list and not
    // as a timeout.
    ASSERT_TRUE(b.eventually([&] { return b.ps || !failures->empty(); }));
    b.run([&] {
        EXPECT_TRUE(failures->empty());
        // Inside the lambda this leaves only the lambda: it keeps the lines below from using a
        // null ps, but the test itself continues.
        ASSERT_TRUE(b.ps);
        EXPECT_EQ(b.ps->getIdentity(), "Ps~0a1b2c3d-0000-4000-8000-00000000000b");
        EXPECT_TRUE(dynamic_cast<SupporterResources*>(b.ps->resource().get()));
        // The stand-in endpoint never connects.
        EXPECT_FALSE(b.ps->isConnected());
    });
    std::vector<std::string> calls;
    a.run([&] { calls = a.screen->calls; });
    ASSERT_EQ(calls.size(), 1u);
    // rfind with position 0 is a prefix test, so whatever follows the program path in the recorded
    // call is left open.
    EXPECT_EQ(calls.front().rfind("runAsAttached /bin/cat", 0), 0u) << calls.front();
}

TEST_F(ConnectionServerSupporterResources, ACustomersIdentityIsNoSupportersAndIsRefused)
{
    ASSERT_EQ(a.login(), hx::NoError);
    a.publishScreen("pc-a");
    // sl_WrongType is final for createResourcesOf(), so the refusal comes back without another
    // attempt.
    EXPECT_EQ(b.createResourcesOf(a.addressOf(SmartPtr<DistributedDO_Base>(a.customer.get()))), hx::sl_WrongType);
    b.run([&] { EXPECT_FALSE(b.resources); });
}

} // namespace
