// The introspection records and the introspection service of every RPC server: cached
// descriptions, the mirror and its three events, the update period and its timer, the
// local-only subscriptions.
#include "presentation/IntrospectorServer.h"
#include "presentation/SerializableObjectInfo.h"
#include "rpc/RPC_Server.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace {

using demo::CounterServer;
using sl::SerializableObjectInfo;
using sl::SerializablePropertyInfo;
using sl::SerializableTypeInfo;
using sl::presentation::IntrospectorServer;
using test_support::RecordingServer;

// The method name and the digit go into the text as they are, without escaping, so callers pass
// plain identifiers. root ends up as the single argument, 1 or 0. The same shape serves the
// subscribe request and the later change of the root state, which is why the method is a
// parameter.
std::string subscriptionCall(const char* method, bool root)
{
    return std::string("<Msg><Cmd ref=\"IntrospectorRMI\" foo=\"") + method + "\"><Val val=\"" + (root ? "1" : "0") +
           "\"/></Cmd></Msg>";
}

std::string subscribeRequest(bool root)
{
    return subscriptionCall("SubscribeRequest", root);
}

// Two objects, the second owned by the first.
struct OwnerAndChild {
    // Both members are built by their initializers before this body runs. The EXPECT checks cannot
    // abort a constructor's caller, so a failed assignment shows up as a test failure while the
    // test goes on.
    explicit OwnerAndChild(const SmartPtr<sl::RPC_Server>& server)
    {
        EXPECT_TRUE(server->assignObject(owner.get()));
        // The child gets its root and its place in the owner before the server is handed it, so at
        // that moment it is already an owned object. The tests count on this when they look for
        // "child" below "owner" and not at the top level.
        child->setRootObj(owner.get());
        owner->RegisterChild(child.get());
        EXPECT_TRUE(server->assignObject(child.get()));
    }
    SmartPtr<CounterServer> owner{new CounterServer("app/owner")};
    SmartPtr<CounterServer> child{new CounterServer("app/child")};
};

// Runs a step of a test when a remote object's subscribers change, before its own hook.
class SubscribersChanging : public hx::delegate::CallBack {
public:
    // May be empty, in which case a change passes without effect.
    std::function<void()> step;
    void onChanged(sl::IExternizable*)
    {
        // The exchange empties step before the call, so a step runs once at most even if another
        // change arrives while it is running. The last test needs this: its step sets a promise
        // and takes a future from another, and either would throw if done twice.
        if (step)
            std::exchange(step, nullptr)();
    }
};

} // namespace

// Records ----------------------------------------------------------------------------------

TEST(IntrospectionRecords, DescriptionsAreCachedPerSourceAndCarryTheirFixedContent)
{
    const sl::TypeInfo* type = CounterServer::getStaticTypeInfo();
    const SmartPtr<SerializableTypeInfo> first = SerializableTypeInfo::Create(type);
    EXPECT_EQ(first, SerializableTypeInfo::Create(type)) << "the second request builds nothing";
    EXPECT_EQ(first->mBaseClass, SerializableTypeInfo::Create(sl::IExternizable::getStaticTypeInfo()));
    // The bound of 10 keeps a cyclic chain from looping for good: the loop would stop at 10 and
    // the check below would fail.
    int depth = 0;
    for (SmartPtr<SerializableTypeInfo> base = first; base && depth < 10; base = base->mBaseClass)
        ++depth;
    EXPECT_LT(depth, 10) << "the chain of bases ends";
    // Empty although the type does have a property mCount and a method add, both looked up below:
    // a type's record is expected to carry neither its names nor its members.
    EXPECT_TRUE(first->mXmlName.empty() && first->mCppName.empty());
    EXPECT_TRUE(first->mMethods.empty() && first->mProperties.empty() && first->mAnnotations.empty());
    EXPECT_EQ(first->mTypeTraits, 0u);
    EXPECT_FALSE(first->mNestedType);

    const SmartPtr<SerializablePropertyInfo> property =
        SerializablePropertyInfo::Create(type->GetProperty("mCount"));
    EXPECT_EQ(property->mName, "mCount");
    EXPECT_EQ(property->mComment, "");
    EXPECT_TRUE(property->mType);

    const sl::MethodInfo* add = type->GetMethod("add");
    const SmartPtr<sl::SerializableMethodInfo> method = sl::SerializableMethodInfo::Create(add);
    EXPECT_EQ(method->mFuncName, "add");
    EXPECT_EQ(method->mAttributes, sl::AddressLabel::BROADCAST);
    ASSERT_TRUE(method->mSignature);
    EXPECT_EQ(method->mSignature->mArguments.size(), 1u);
    EXPECT_FALSE(method->mSignature->mIsStatic);
    EXPECT_EQ(method, sl::SerializableMethodInfo::Create(add));
}

TEST(IntrospectionRecords, AnObjectRecordNestsWhatTheObjectOwnsAndItsDescriptionLeavesWithIt)
{
    RecordingServer server("records", 0);
    OwnerAndChild objects(server.server());
    const SmartPtr<SerializableObjectInfo> record = SerializableObjectInfo::Create(objects.owner.get());
    ASSERT_TRUE(record->mTypeDescr);
    // The name is the last segment of the path: "app/owner" gives "owner". The key of the child's
    // record, "child", comes from "app/child" in the same way.
    EXPECT_EQ(record->mTypeDescr->mName, "owner");
    EXPECT_EQ(record->mTypeDescr->mComment, "this is a root instance.");
    ASSERT_EQ(record->mChilds.size(), 1u);
    ASSERT_TRUE(record->mChilds.count("child"));
    EXPECT_TRUE(record->mChilds.at("child")->mChilds.empty());
    EXPECT_TRUE(record->mFooStatistic.empty());
    EXPECT_EQ(record->getRpcServer(), SmartPtr<sl::RPC_Server>()) << "building registers nothing";

    // A later object at the same address must not inherit the description.
    const sl::IExternizable* address = objects.child.get();
    {
        auto& cache = SerializablePropertyInfo::gKnownIExternizable();
        hx::threading::LockableGuard guard(&cache);
        EXPECT_TRUE(cache.count(address));
    }
    // The child leaves its owner before the test lets go of its own reference. record stays in
    // scope to the end, so the cache entry has to go with the object and not with the record that
    // was built from it.
    objects.owner->DeregisterChild(objects.child.get());
    objects.child.reset();
    auto& cache = SerializablePropertyInfo::gKnownIExternizable();
    // Declared last, so it is released first when the test ends, before record, the owner and the
    // server are destroyed.
    hx::threading::LockableGuard guard(&cache);
    EXPECT_FALSE(cache.count(address));
}

TEST(IntrospectionRecords, EventsChangeTheChildrenAndFindLooksAtDirectChildrenFirst)
{
    SmartPtr<SerializableObjectInfo> root(new SerializableObjectInfo);
    SmartPtr<SerializableObjectInfo> a(new SerializableObjectInfo), b(new SerializableObjectInfo);
    SmartPtr<SerializableObjectInfo> deepUnderA(new SerializableObjectInfo), deepUnderB(new SerializableObjectInfo);
    SmartPtr<SerializableObjectInfo> direct(new SerializableObjectInfo), later(new SerializableObjectInfo);
    // Both branches hold a record under the same name "x", and b is added to the root before a.
    // Finding the one below a therefore shows that the order of names decides, not the order of
    // insertion.
    a->AddInstance("x", deepUnderA);
    b->AddInstance("x", deepUnderB);
    root->AddInstance("b", b);
    root->AddInstance("a", a);
    EXPECT_EQ(root->Find("x"), deepUnderA) << "below the child with the smallest name";
    root->AddInstance("x", direct);
    EXPECT_EQ(root->Find("x"), direct) << "a direct child wins";
    root->AddInstance("x", later);
    EXPECT_EQ(root->Find("x"), direct) << "an existing name keeps its record";
    EXPECT_FALSE(root->Find("nowhere"));

    // The record moves to the new key as it is: Find("y") must return the same object that "x"
    // held.
    root->RenameInstance("x", "y");
    EXPECT_EQ(root->mChilds.count("x"), 0u);
    EXPECT_EQ(root->Find("y"), direct);
    root->RenameInstance("absent", "z");
    EXPECT_EQ(root->mChilds.count("z"), 0u) << "an absent name moves nothing";
    root->RemoveInstance("absent");
    root->RemoveInstance("y");
    // Left are a and b: adding "x" made three entries, the second "x" added none, the rename kept
    // three, the absent names changed nothing, and removing "y" leaves two.
    EXPECT_EQ(root->mChilds.size(), 2u);
    root->Clear();
    EXPECT_TRUE(root->mChilds.empty());
    EXPECT_FALSE(root->mTypeDescr);
}

// Service ----------------------------------------------------------------------------------

TEST(IntrospectionService, TimerIntervalsFollowThePeriodWithoutWrapping)
{
    struct Case {
        uint32_t period;
        unsigned int ticks;
    };
    // The expected values follow period * 100000 / 16000, rounded down: 10 gives 62.5 and so 62,
    // 100 gives 625. For 50000 the product is 5,000,000,000, beyond 32 bits; wrapped, it would
    // come out as 44064 instead of 312500.
    for (const Case& c : {Case{1, 6}, Case{10, 62}, Case{100, 625}, Case{0, 0}, Case{50000, 312500}})
        EXPECT_EQ(IntrospectorServer::intervalTicks(c.period, 16000), c.ticks) << c.period;
}

TEST(IntrospectionService, EveryServerRegistersItsServiceAsItsRepository)
{
    RecordingServer server("home", 0);
    EXPECT_TRUE(server->hasObject("IntrospectorRMI"));
    // The cast turns the service into its repository base, so that both sides are pointers of one
    // type and the check compares identity, not content.
    EXPECT_EQ(server->getObjectRepository(), static_cast<sl::ObjectRepository*>(server->getIntrospector().get()));
    EXPECT_EQ(server->getIntrospector()->updatePeriod(), 10u);
    EXPECT_FALSE(server->getIntrospector()->isActive());
}

TEST(IntrospectionService, ThePeriodStartsTheTimerOnlyWhenItChanges)
{
    // Declared before the server and thus destroyed after it, so the server and its service do not
    // outlive the timer they run with.
    test_support::SteppedTimer timer;
    RecordingServer server("period", 0);
    IntrospectorServer& service = *server->getIntrospector();
    EXPECT_FALSE(service.hasTimer());
    // The period is 10 at the start, so the 0 that becomes 1 counts as a change and starts the
    // timer.
    service.SetUpdatePeriodRequest(0);
    EXPECT_EQ(service.updatePeriod(), 1u) << "0 becomes 1";
    EXPECT_TRUE(service.hasTimer()) << "a new period starts the timer without any subscriber";
    timer.ticks(1);
    // The count is taken after one step, and again after one step below, so both readings are made
    // in the same state and differ only if the repeated period touched the timer.
    const size_t timers = timer.timer().activeTimers();
    service.SetUpdatePeriodRequest(1);
    timer.ticks(1);
    EXPECT_EQ(timer.timer().activeTimers(), timers) << "the same period neither restarts nor stops it";
    service.SetUpdatePeriodRequest(100);
    timer.ticks(700);
    EXPECT_EQ(service.updatePeriod(), 100u);
    EXPECT_TRUE(service.hasTimer());
}

TEST(IntrospectionService, TheFirstLocalSubscriberGetsTheMirrorAndThenItsEvents)
{
    test_support::SteppedTimer timer;
    RecordingServer server("home", 0);
    OwnerAndChild objects(server.server());
    SmartPtr<CounterServer> other(new CounterServer("other"));
    ASSERT_TRUE(server->assignObject(other.get()));
    // Joining as this kind of peer is what makes the channel local and allowed to subscribe; the
    // next test shows the refusal for the server's own network channel.
    test_support::RecordingChannel& local = server.join(sl::RPC_SERVER_CONNECTOR);
    IntrospectorServer& service = *server->getIntrospector();

    test_support::deliver(local, subscribeRequest(true));
    ASSERT_TRUE(service.isActive());
    EXPECT_TRUE(service.hasTimer());
    // A reference into the live mirror, so the later checks see each change without fetching it
    // again. After the unsubscribe the test asks the service anew instead of using it.
    const auto& mirror = service.objectRepository()->mChilds;
    EXPECT_EQ(mirror.size(), 4u) << "owner, other, NameResolution, RpcServerBios";
    EXPECT_TRUE(mirror.count("owner") && mirror.count("other"));
    EXPECT_EQ(mirror.count("child"), 0u) << "an owned object sits below its owner";
    EXPECT_EQ(mirror.count("IntrospectorRMI"), 0u);
    EXPECT_TRUE(mirror.at("owner")->mChilds.count("child"));
    EXPECT_EQ(local.allCalls("Copy"), 1);
    EXPECT_EQ(local.allCalls("OnSubscribeResponse"), 1);
    std::string copy;
    // Keeps the text of the last matching package; the count above has already shown that there is
    // just one.
    for (const auto& package : local.mAll)
        if (test_support::textOf(package).find("foo=\"Copy\"") != std::string::npos)
            copy = test_support::textOf(package);
    EXPECT_NE(copy.find("this is a root instance."), std::string::npos) << copy;
    const size_t objectsAfterCopy = server->getObjectRepository()->size();

    // Later changes reach the subscriber as events, keyed by instance names.
    SmartPtr<CounterServer> added(new CounterServer("app/added"));
    ASSERT_TRUE(server->assignObject(added.get()));
    EXPECT_EQ(local.allCalls("AddInstance"), 1);
    EXPECT_TRUE(mirror.count("added"));
    // Changing the path of an assigned object must arrive as one rename, with the key going from
    // "added" to "renamed", and not as a removal followed by an addition.
    ASSERT_TRUE(added->setZozPath("app/renamed"));
    EXPECT_EQ(local.allCalls("RenameInstance"), 1);
    EXPECT_TRUE(mirror.count("renamed") && !mirror.count("added"));
    ASSERT_TRUE(server->removeObject(added.get()));
    EXPECT_EQ(local.allCalls("RemoveInstance"), 1);
    EXPECT_FALSE(mirror.count("renamed"));
    EXPECT_EQ(mirror.size(), 4u) << "the records the copy registered are never mirrored";
    // The figure was taken before "added" came and went, so that object does not count here. The
    // check allows one object fewer than that.
    EXPECT_GE(server->getObjectRepository()->size(), objectsAfterCopy - 1);

    // The last subscriber's departure drops the mirror; the next subscription builds it anew.
    const SmartPtr<SerializableObjectInfo> before = mirror.at("other");
    test_support::deliver(local, "<Msg><Cmd ref=\"IntrospectorRMI\" foo=\"UnsubscribeRequest\"><Val val=\"0\"/></Cmd></Msg>");
    EXPECT_FALSE(service.isActive());
    EXPECT_FALSE(service.hasTimer());
    EXPECT_TRUE(service.objectRepository()->mChilds.empty());
    test_support::deliver(local, subscribeRequest(true));
    ASSERT_TRUE(service.isActive());
    EXPECT_NE(service.objectRepository()->mChilds.at("other"), before) << "new records";
}

TEST(IntrospectionService, NetworkChannelsCanNeitherSubscribeNorSetThePeriod)
{
    test_support::SteppedTimer timer;
    RecordingServer server("home", 1);
    test_support::RecordingChannel& network = server.channel();
    IntrospectorServer& service = *server->getIntrospector();
    test_support::deliver(network, subscribeRequest(true));
    EXPECT_FALSE(service.isActive());
    EXPECT_EQ(network.allCalls("Copy"), 0);
    // The refusal is answered, not dropped: the caller gets a response that carries the
    // insufficient-rights code. This is an ASSERT because the next check reads the last text sent.
    ASSERT_EQ(network.allCalls("OnSubscribeResponse"), 1);
    EXPECT_NE(network.lastText().find(std::to_string(hx::sl_InsufficientRights)), std::string::npos)
        << network.lastText();
    // Nor can it become a client root without subscribing: that would start the mirror too.
    test_support::deliver(network, subscriptionCall("UpdateSubscribeStateRequest", true));
    EXPECT_FALSE(service.isActive());
    EXPECT_FALSE(service.hasClientRootSubscriber());
    EXPECT_FALSE(service.hasTimer());
    // Both the request and the event that sets the period are tried. The value 1 differs from the
    // initial 10, so an accepted call would show in the period and, as a change, would also start
    // the timer.
    for (const char* method : {"SetUpdatePeriodRequest", "OnSetUpdatePeriodEvent"}) {
        SCOPED_TRACE(method);
        test_support::deliver(network, std::string("<Msg><Cmd ref=\"IntrospectorRMI\" foo=\"") + method
                                           + "\"><Val val=\"1\"/></Cmd></Msg>");
        EXPECT_EQ(service.updatePeriod(), 10u);
        EXPECT_FALSE(service.hasTimer());
    }
}

// The mirror changes only with the repository it mirrors: a peer that names one of its records
// neither removes, renames nor adds an entry, whether it is a subscriber or any other channel.
TEST(IntrospectionService, TheMirrorTakesNoEventsFromAPeer)
{
    test_support::SteppedTimer timer;
    RecordingServer server("home", 1);
    OwnerAndChild objects(server.server());
    test_support::RecordingChannel& network = server.channel();
    test_support::RecordingChannel& local = server.join(sl::RPC_SERVER_CONNECTOR);
    IntrospectorServer& service = *server->getIntrospector();
    test_support::deliver(local, subscribeRequest(true));
    ASSERT_TRUE(service.isActive());
    // Holding the root record keeps the mirror reference below valid for the whole test.
    const SmartPtr<SerializableObjectInfo> root = service.objectRepository();
    const auto& mirror = root->mChilds;
    const size_t entries = mirror.size();
    const std::string owner = mirror.at("owner")->getZozPath();
    // The paths address the commands sent below. With an empty path those commands would reach no
    // record, and the checks would pass without testing anything.
    ASSERT_FALSE(root->getZozPath().empty());
    ASSERT_FALSE(owner.empty());
    const auto text = [](const std::string& value) { return "<Val type=\"xs:string\" val=\"" + value + "\"/>"; };
    const auto command = [](const std::string& path, const std::string& method, const std::string& arguments) {
        return "<Msg><Cmd ref=\"" + path + "\" foo=\"" + method + "\">" + arguments + "</Cmd></Msg>";
    };
    // The event of an entry the home added, as its subscriber got it, handed back by a peer.
    SmartPtr<CounterServer> added(new CounterServer("app/added"));
    // Adding and removing the object yields a genuine AddInstance package while the mirror returns
    // to its former size. If a peer's replay were accepted, "added" would reappear.
    ASSERT_TRUE(server->assignObject(added.get()));
    ASSERT_TRUE(server->removeObject(added.get()));
    std::string addition;
    for (const auto& package : local.mAll)
        if (test_support::textOf(package).find("foo=\"AddInstance\"") != std::string::npos)
            addition = test_support::textOf(package);
    ASSERT_FALSE(addition.empty());
    ASSERT_EQ(mirror.size(), entries);

    for (test_support::RecordingChannel* peer : {&network, &local}) {
        SCOPED_TRACE(peer == &network ? "network channel" : "subscriber");
        test_support::deliver(*peer, addition);
        test_support::deliver(*peer, command(root->getZozPath(), "RemoveInstance", text("owner")));
        test_support::deliver(*peer, command(root->getZozPath(), "RenameInstance", text("RpcServerBios") + text("moved")));
        test_support::deliver(*peer, command(owner, "RemoveInstance", text("child")));
        // The size alone would miss a rename, which keeps the number of entries, so the names are
        // checked as well.
        EXPECT_EQ(mirror.size(), entries);
        EXPECT_TRUE(mirror.count("owner") && mirror.count("RpcServerBios"));
        EXPECT_FALSE(mirror.count("moved"));
        EXPECT_FALSE(mirror.count("added"));
        EXPECT_TRUE(mirror.at("owner")->mChilds.count("child"));
    }
}

TEST(IntrospectionService, RepositoriesWithTheSameObjectsUnderOtherPathsAreEqual)
{
    RecordingServer left("twin", 0), right("twin", 0);
    // The paths differ but both end in "a", so the two objects have the same instance name, and
    // both servers are named "twin".
    SmartPtr<CounterServer> a(new CounterServer("app/a")), b(new CounterServer("elsewhere/a"));
    ASSERT_TRUE(left->assignObject(a.get()));
    ASSERT_TRUE(right->assignObject(b.get()));
    EXPECT_TRUE(left->equals(*right.server()));
    // Written straight into the field, with no call that tells the server, so the comparison has
    // to look at the object's present content.
    b->mCount = 3;
    EXPECT_FALSE(left->equals(*right.server()));
}

// The mirror is dropped when the last local client root goes, by leaving or by subscribing on
// as no root, while another thread removes an object: the removal takes the RPC server's lock
// and then the service's, so the records that end with the mirror must leave their server once
// the service's lock is left. The other thread takes the server's lock as the change reaches the
// service's hook, and holds it while the drop runs.
TEST(IntrospectionService, TheMirrorDroppedMeanwhileAnObjectIsRemovedEndsBoth)
{
    struct Case {
        const char* name;
        std::function<void(IntrospectorServer&, test_support::RecordingChannel&)> drop;
    };
    const std::vector<Case> cases = {
        {"the subscriber leaves",
         [](IntrospectorServer& service, test_support::RecordingChannel& local) {
             // Called directly with the channel's id and a close reason, as a departure and not as
             // a message from the peer.
             service.asyncUnsubscribe(local.id(), hx::sl_ConnectionClosed);
         }},
        {"the subscriber is no root any more",
         [](IntrospectorServer&, test_support::RecordingChannel& local) {
             test_support::deliver(
                 local, "<Msg><Cmd ref=\"IntrospectorRMI\" foo=\"UpdateSubscribeStateRequest\"><Val val=\"0\"/></Cmd></Msg>");
         }},
    };
    for (const Case& c : cases) {
        test_support::SteppedTimer timer;
        RecordingServer server("home", 0);
        SmartPtr<CounterServer> other(new CounterServer("other"));
        ASSERT_TRUE(server->assignObject(other.get()));
        test_support::RecordingChannel& local = server.join(sl::RPC_SERVER_CONNECTOR);
        IntrospectorServer& service = *server->getIntrospector();
        test_support::deliver(local, subscribeRequest(true));
        ASSERT_TRUE(service.isActive()) << c.name;
        // Counts "other" and the records registered for the mirror; the last check of the loop
        // compares against it.
        const size_t withRecords = server->getObjectRepository()->size();

        // Together they fix the order: changed says that the drop has reached the hook, serverHeld
        // that the other thread owns the server's lock. The hook waits for the second, so the drop
        // cannot go on before the lock is taken.
        std::promise<void> changed, serverHeld;
        SubscribersChanging changing;
        changing.step = [&] {
            changed.set_value();
            serverHeld.get_future().wait();
        };
        // Connected after the subscription on purpose: subscribing also changes the subscribers,
        // and a step run then would wait for serverHeld with no thread yet there to set it.
        service.mSubscribtionChangedEvent.connect(&changing, &SubscribersChanging::onChanged);
        auto removed = std::async(std::launch::async, [&] {
            changed.get_future().wait();
            // Held until the lambda returns, so it covers the pause and the removal, while the
            // drop has to finish its work against it.
            hx::threading::LockableGuard held(&server->serverLock());
            serverHeld.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the drop takes the service's lock
            EXPECT_TRUE(server->removeObject(other.get())) << c.name;
        });
        auto dropped = std::async(std::launch::async, [&] { c.drop(service, local); });
        // A future from std::async blocks in its destructor until its thread ends, so two threads
        // stuck on each other's lock would hang the test at the end of the loop body. Both must
        // also be done before the checks below read what they changed.
        test_support::bothEndOrStop(dropped, removed, c.name);
        EXPECT_FALSE(service.isActive()) << c.name;
        EXPECT_TRUE(service.objectRepository()->mChilds.empty()) << c.name;
        EXPECT_FALSE(server->hasObject("other")) << c.name;
        // Removing "other" accounts for one object. With 12 before, that alone would leave 11, so
        // a count below 11 shows that mirror records were taken out of the repository too.
        EXPECT_LT(server->getObjectRepository()->size(), withRecords - 1) << c.name << ": the records left too";
    }
}
