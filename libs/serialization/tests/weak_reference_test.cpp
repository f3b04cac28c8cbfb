// Weak references: made from objects, compared with them, resolved by the name resolution
// into a path and a way, and turned into subscriptions.
#include "presentation/WeakReferenceData.h"
#include "rpc/NameResolution.h"
#include "rpc/RPC_Server.h"
#include "support/RemotableTestClasses.h"

#include <gtest/gtest.h>

namespace {

using demo::CounterProxy;
using demo::CounterServer;
using sl::presentation::WeakReferenceData;

// A server named `name` whose one network neighbour registered as `neighbour`.
struct NodeWithNeighbour {
    // An empty neighbour leaves the node connected to its channel but with nobody registered,
    // which is how the tests get a node that knows no way out. Otherwise the constructor plays the
    // neighbour's part of the registration itself, so one server is enough.
    NodeWithNeighbour(const std::string& name, const std::string& neighbour, bool neighbourIsRoot, bool isRoot = false)
        : server(sl::RPC_Server::Create(name, isRoot, false, false, demo::testTypes(),
                                        sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, name, {}})),
          channel(new test_support::RecordingChannel)
    {
        sl::SourceSinkConnector::connect(*server, *channel);
        if (!neighbour.empty()) {
            // Lives to the end of the block, so both events are raised while it holds the
            // channel's id. ResolutionTable raises its route update the same way.
            test_support::Receiving receiving(server, channel->id());
            server->getNameResolution()->OnRegistrationEvent(neighbour, neighbourIsRoot);
            server->getNameResolution()->OnRegistrationResponse(name + "/", hx::NoError);
        }
    }
    // Runs before the members are released, so the server and its channel both still exist while
    // Destroy works.
    ~NodeWithNeighbour() { sl::RPC_Server::Destroy(server.get()); }
    SmartPtr<sl::RPC_Server> server;
    SmartPtr<test_support::RecordingChannel> channel;
};

} // namespace

TEST(WeakReferences, AnObjectRecognisesTheReferencesThatNameIt)
{
    NodeWithNeighbour node("b", "", false);
    SmartPtr<CounterServer> counter(new CounterServer(hx::Empty()));
    // Together with the server's name this makes the full path "b/n", against which the cases are
    // set.
    counter->setZozPathElements("n");
    ASSERT_TRUE(node.server->assignObject(counter.get()));
    const std::string type = counter->getTypeInfo()->GetXmlName();

    struct Case {
        const char* name;
        SmartPtr<WeakReferenceData> reference;
        bool mine;
    };
    // A path matches when it is "b/n" or ends in it at a segment border. "x/ab/n" also ends in the
    // characters "b/n", but an "a" stands before them instead of a slash, so it names another
    // server. The type has to agree as well, while a null reference counts as the object itself.
    const std::vector<Case> cases = {
        {"null", SmartPtr<WeakReferenceData>(), true},
        {"exact", WeakReferenceData::createWeakReference("b/n", type), true},
        {"longer path ending in it", WeakReferenceData::createWeakReference("x/y/b/n", type), true},
        {"shorter path", WeakReferenceData::createWeakReference("n", type), false},
        {"another server whose name ends in ours", WeakReferenceData::createWeakReference("x/ab/n", type), false},
        {"other class", WeakReferenceData::createWeakReference("b/n", "Gauge"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeakReferenceData::isMyself(*counter, c.reference), c.mine) << c.name;

    SmartPtr<CounterServer> loose(new CounterServer(hx::Empty()));
    loose->setZozPathElements("app/loose");
    // This object was never assigned, so no server name comes before its path. The type still
    // equals the one read from the other counter, as both are of one class.
    const SmartPtr<WeakReferenceData> bare = WeakReferenceData::createWeakReference(*loose);
    EXPECT_EQ(bare->mResourcePath, "app/loose") << "without a server the bare path";
    EXPECT_EQ(bare->mType, type);
    EXPECT_EQ(WeakReferenceData::getStaticTypeInfo()->GetXmlName(), "WeakReference");
}

TEST(WeakReferences, ResolutionTable)
{
    struct Case {
        const char* name;
        std::string node;
        std::string neighbour;
        bool neighbourIsRoot;
        std::string resourcePath;
        std::string path;
        sl::BehaviourTraitsConstants behaviour;
        // Used only in rows that have a neighbour. The default lets the other rows leave it out.
        std::string neighboursRoot = "R/";
    };
    // The part after this node's own segment decides: "R/N/obj" leaves "obj", served here, while
    // "R/N/C/obj" leaves "C/obj", which lies behind a further node and makes this one a client.
    // Where no way is found, the last segment comes back with IS_UNKNOWN.
    const std::vector<Case> cases = {
        {"ends with this node", "N", "", false, "R/N/obj", "obj", sl::IS_SERVER},
        {"behind this node", "N", "", false, "R/N/C/obj", "C/obj", sl::IS_CLIENT},
        {"bare name", "N", "", false, "obj", "obj", sl::IS_SERVER},
        {"through the neighbour's root path", "N", "P/", false, "R/Q/obj", "P/R/Q/obj", sl::IS_CLIENT},
        {"no way known", "N", "", false, "R/Q/obj", "obj", sl::IS_UNKNOWN},
        {"another node whose name ends in ours", "b", "", false, "x/ab/n", "n", sl::IS_UNKNOWN},
        {"behind another node whose name ends in ours", "b", "", false, "R/ab/C/obj", "obj", sl::IS_UNKNOWN},
        {"behind this node, at a node whose name ends in ours", "b", "", false, "R/b/ab/obj", "ab/obj",
         sl::IS_CLIENT},
        {"behind this node after another that ends in ours", "b", "", false, "R/ab/b/C/obj", "C/obj",
         sl::IS_CLIENT},
        {"the neighbour leads to a root whose name only ends in the reference's", "N", "P/", false, "R/Q/obj", "obj",
         sl::IS_UNKNOWN, "AR/"},
        {"the neighbour leads to that root through another", "N", "P/", false, "R/Q/obj", "P/AR/R/Q/obj",
         sl::IS_CLIENT, "AR/R/"},
    };
    for (const Case& c : cases) {
        NodeWithNeighbour node(c.node, c.neighbour, c.neighbourIsRoot);
        if (!c.neighbour.empty()) {
            test_support::Receiving receiving(node.server, node.channel->id());
            // With neighbour "P/" and the root "R/", the reference "R/Q/obj" becomes "P/R/Q/obj".
            // The root "AR/R/" ends in the whole segment "R/", so its lead goes in between:
            // "P/AR/R/Q/obj". "AR/" alone shares only characters and gives no way.
            node.server->getNameResolution()->OnUpdateRouteEvent({""}, {{c.neighboursRoot, true}});
        }
        // No row expects this value, so a call that left the output untouched would fail.
        sl::BehaviourTraitsConstants behaviour = sl::IS_UNINITIALIZED;
        EXPECT_EQ(node.server->getNameResolution()->ResolveWeakReference(
                      &behaviour, WeakReferenceData::createWeakReference(c.resourcePath, "Counter")),
                  c.path)
            << c.name;
        EXPECT_EQ(behaviour, c.behaviour) << c.name;
    }
    NodeWithNeighbour node("N", "", false);
    // Starts as a valid answer to show that a null reference overwrites it.
    sl::BehaviourTraitsConstants behaviour = sl::IS_SERVER;
    EXPECT_EQ(node.server->getNameResolution()->ResolveWeakReference(&behaviour, SmartPtr<WeakReferenceData>()), "");
    EXPECT_EQ(behaviour, sl::IS_UNKNOWN);
}

TEST(WeakReferences, SubscribingThroughAReference)
{
    NodeWithNeighbour node("N", "X/", false);
    SmartPtr<CounterProxy> proxy(new CounterProxy);
    proxy->setZozPathElements("waiting");
    // "X/" is a registered neighbour, so the path is not the obstacle: the proxy has no server
    // yet. The same call succeeds below once it is assigned.
    EXPECT_EQ(WeakReferenceData::subscribe(*proxy, WeakReferenceData::createWeakReference("X/home", "Counter"), {}),
              hx::sl_ServerNotFound);
    ASSERT_TRUE(node.server->assignObject(proxy.get()));
    EXPECT_EQ(WeakReferenceData::subscribe(*proxy, WeakReferenceData::createWeakReference("Z/home", "Counter"), {}),
              hx::sl_CannotResolveRoute);
    EXPECT_EQ(proxy->getZozPath(), "waiting") << "nothing changed";
    EXPECT_EQ(WeakReferenceData::subscribe(*proxy, WeakReferenceData::createWeakReference("X/home", "Counter"), {}),
              hx::NoError);
    // Success moves the proxy from its own path to the one the reference resolved to.
    EXPECT_EQ(proxy->getZozPath(), "X/home");
    EXPECT_TRUE(proxy->getSubscribtionState() & sl::IExternizable::Subscribing);
    // The channel has been there since the start, so a count of one also shows that the two
    // refused attempts sent no request.
    EXPECT_EQ(node.channel->allCalls("SubscribeRequest"), 1);
}
