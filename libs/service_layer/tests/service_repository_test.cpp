// The service repository: lazy creation by type name, the configuration function before
// onCreationDone, one service per name, and shutdown in type-name order with the network
// connection last.
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared log of what the recorded services do: each one appends its construction, its creation and
// its shutdown here, and the configuration functions can add their own lines. Tests compare the
// whole vector, so a missing, doubled or misplaced step fails them. The fixture empties it before
// each test, and a test empties it again midway to look only at what follows.
std::vector<std::string> gEvents;

// The name is a template argument, so each name gives a distinct type. The argument must be an
// array with static storage, as a string literal is not allowed there; hence the named constants
// below.
template <const char* Name> class Recorded : public service::Service {
public:
    // Registration and typed lookup pass no name, yet the service is found under this one.
    static constexpr const char* cTypeName = Name;

    Recorded() { gEvents.push_back(std::string("construct ") + Name); }
    void onCreationDone() override
    {
        // Logged before the base call; the suffix shows whether the repository was already set by
        // then.
        gEvents.push_back(std::string("created ") + Name + (repository() ? " with repository" : ""));
        Service::onCreationDone();
    }
    void onShutdownBegin() override
    {
        gEvents.push_back(std::string("shutdown ") + Name);
        Service::onShutdownBegin();
    }
};

constexpr char cWeb[] = "WebAccessService";
constexpr char cKeepAlive[] = "KeepAliveService";
constexpr char cRpc[] = "RpcService";
constexpr char cNetwork[] = "NetworkConnectionService";
using Web = Recorded<cWeb>;
using KeepAlive = Recorded<cKeepAlive>;
using Rpc = Recorded<cRpc>;
using Network = Recorded<cNetwork>;

class ServiceRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override { gEvents.clear(); }
};

TEST_F(ServiceRepositoryTest, ServicesAreCreatedOnFirstLookupConfiguredFirstAndKeptOnePerName)
{
    service::ServiceRepository repository;
    repository.registerType<Rpc>([](service::Service* created) {
        gEvents.push_back(std::string("configure") + (created->repository() ? " with repository" : ""));
        EXPECT_FALSE(created->creationDone());
    });
    EXPECT_TRUE(gEvents.empty()); // nothing exists after registration
    // get() only looks up, while instance() creates: the registered type still answers empty here.
    EXPECT_FALSE(repository.get("RpcService"));

    SmartPtr<Rpc> first = repository.instance<Rpc>();
    SmartPtr<service::Service> second = repository.instance("RpcService");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(first->creationDone());
    EXPECT_EQ(gEvents, (std::vector<std::string>{"construct RpcService", "configure with repository",
                                                 "created RpcService with repository"}));
    EXPECT_EQ(repository.get("RpcService").get(), first.get());
}

TEST_F(ServiceRepositoryTest, UnknownNamesAnswerEmptyEveryTime)
{
    service::ServiceRepository repository;
    EXPECT_FALSE(repository.instance("ZozServerService"));
    EXPECT_FALSE(repository.instance("RdpServerService"));
    // Asked a second time to show that the first failed lookup left nothing behind under that
    // name.
    EXPECT_FALSE(repository.instance("ZozServerService"));
    EXPECT_FALSE(repository.create("RdpServerService"));
}

TEST_F(ServiceRepositoryTest, RegisteringAgainReplacesTheFactoryAndExistingEntriesStay)
{
    service::ServiceRepository repository;
    repository.registerType<Web>();
    SmartPtr<service::Service> running = repository.instance("WebAccessService");
    int configured = 0;
    repository.registerType<Web>([&configured](service::Service*) { ++configured; });
    EXPECT_EQ(repository.instance("WebAccessService").get(), running.get());
    SmartPtr<service::Service> fresh = repository.create("WebAccessService");
    EXPECT_NE(fresh.get(), running.get());
    // The one configuration comes from create(), which builds a new object with the replaced
    // factory; instance() returned the running service without calling it.
    EXPECT_EQ(configured, 1);

    repository.registerType("WebAccessService", fresh);
    EXPECT_EQ(repository.get("WebAccessService").get(), running.get());
    repository.registerType("Empty", SmartPtr<service::Service>());
    EXPECT_FALSE(repository.get("Empty"));
    // The key is the name given, not the object's own type name: a WebAccessService is found under
    // "Entered".
    repository.registerType("Entered", fresh);
    EXPECT_EQ(repository.instance("Entered").get(), fresh.get());
}

// The network connection, through which the others reach the server, goes after them all.
TEST_F(ServiceRepositoryTest, DestructionShutsCreatedServicesDownInTypeNameOrderTheNetworkConnectionLast)
{
    SmartPtr<service::Service> kept;
    {
        service::ServiceRepository repository;
        repository.registerType<Web>();
        repository.registerType<KeepAlive>();
        repository.registerType<Rpc>();
        repository.registerType<Network>();
        // This order differs from the registration order and from the expected shutdown order, so
        // neither can pass by accident. By name alone the network connection would come second,
        // between KeepAliveService and RpcService.
        repository.instance("WebAccessService");
        repository.instance("NetworkConnectionService");
        repository.instance("RpcService");
        kept = repository.instance("KeepAliveService");
        gEvents.clear();
    }
    EXPECT_EQ(gEvents, (std::vector<std::string>{"shutdown KeepAliveService", "shutdown RpcService",
                                                 "shutdown WebAccessService", "shutdown NetworkConnectionService"}));
    EXPECT_TRUE(kept->shutdownBegun()); // alive while referenced
    // The repository has dropped its reference, which leaves only the one in kept.
    EXPECT_EQ(kept->refCount(), 1);

    gEvents.clear();
    {
        service::ServiceRepository repository;
        repository.registerType<Web>();
    }
    // A type registered but never looked up is neither constructed nor shut down.
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(ServiceRepositoryTest, ServicesFindTheirSiblingsFromTheirCreationOn)
{
    service::ServiceRepository repository;
    repository.registerType<Web>();
    SmartPtr<service::Service> sibling;
    // The lookup runs inside the creation of RpcService, so instance() is entered again for
    // another name before the outer call returns.
    repository.registerType<Rpc>([&sibling](service::Service* created) { sibling = created->instance("WebAccessService"); });
    repository.instance("RpcService");
    ASSERT_TRUE(sibling);
    EXPECT_EQ(sibling.get(), repository.get("WebAccessService").get());
    // Constructed directly, this service belongs to no repository, so its lookup answers empty.
    service::Service orphan;
    EXPECT_FALSE(orphan.instance("WebAccessService"));
}

} // namespace
