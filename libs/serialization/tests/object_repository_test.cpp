// The object table of an RPC server: the "NULL" entry, pins, registering, creating, renaming
// and removing, and paths held by objects that another thread is destroying.
#include "presentation/IProperty.h"
#include "presentation/ObjectRepository.h"

#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/RemotableTestClasses.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

using demo::CounterServer;
using demo::GaugeServer;
using sl::ObjectRepository;

namespace {

// An object outside any server, at `path`.
SmartPtr<CounterServer> counterAt(const std::string& path)
{
    return SmartPtr<CounterServer>(new CounterServer(path));
}

// An object whose destructor waits for `release` before its base parts leave the server: a
// path held by an object that another thread is destroying.
class SlowlyDestroyed : public CounterServer {
public:
    explicit SlowlyDestroyed(const std::string& path, std::promise<void>& entered, std::shared_future<void> release)
        : CounterServer(path), mEntered(entered), mRelease(std::move(release))
    {
    }
    ~SlowlyDestroyed() override
    {
        mEntered.set_value();
        mRelease.wait();
    }

private:
    std::promise<void>& mEntered;
    std::shared_future<void> mRelease;
};

// Destroys a registered object on a worker thread, halted inside its destructor until
// resume() (or the end of the scope).
class DestructionOnAnotherThread {
public:
    DestructionOnAnotherThread(const SmartPtr<sl::RPC_Server>& server, const std::string& path)
        : mRelease(mReleasePromise.get_future().share())
    {
        SmartPtr<SlowlyDestroyed> object(new SlowlyDestroyed(path, mEntered, mRelease));
        EXPECT_TRUE(server->assignObject(object.get()));
        mDone = std::async(std::launch::async, [held = std::move(object)]() mutable { held.reset(); });
        mEntered.get_future().wait();
    }
    ~DestructionOnAnotherThread()
    {
        resume();
        mDone.wait();
    }
    void resume()
    {
        if (!mResumed)
            mReleasePromise.set_value();
        mResumed = true;
    }
    void waitUntilDestroyed()
    {
        resume();
        mDone.wait();
    }

private:
    std::promise<void> mEntered;
    std::promise<void> mReleasePromise;
    std::shared_future<void> mRelease;
    std::future<void> mDone;
    bool mResumed = false;
};

} // namespace

TEST(ObjectRepository, ANewTableHoldsOnlyTheNullObject)
{
    ObjectRepository table;
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.hasObject("NULL"));
    hx::smart_ptr::HoldAlive pin;
    EXPECT_EQ(table.getIExternizableInstance(pin, "NULL"), nullptr);
    EXPECT_EQ(pin.get(), nullptr);
    EXPECT_EQ(table.getXmlTypeOfObject("NULL"), "unknown object");
    EXPECT_EQ(table.getXmlTypeOfObject("nowhere"), "unknown object");
    std::set<std::string> paths;
    table.getObjects(paths);
    EXPECT_EQ(paths, std::set<std::string>{"NULL"});
}

TEST(ObjectRepository, RegisteringFindingAndListing)
{
    ObjectRepository table;
    SmartPtr<CounterServer> first = counterAt("app/first");
    SmartPtr<CounterServer> second = counterAt("app/second");
    SmartPtr<GaugeServer> gauge(new GaugeServer("app/gauge"));
    EXPECT_FALSE(table.assignObject(nullptr));
    ASSERT_TRUE(table.assignObject(first.get()));
    ASSERT_TRUE(table.assignObject(second.get()));
    ASSERT_TRUE(table.assignObject(gauge.get()));

    // A path held by a live object is refused at once and keeps its object.
    SmartPtr<CounterServer> intruder = counterAt("app/first");
    EXPECT_FALSE(table.assignObject(intruder.get()));
    hx::smart_ptr::HoldAlive pin;
    EXPECT_EQ(table.getIExternizableInstance(pin, "app/first"), first.get());
    EXPECT_EQ(pin.get(), first.get());
    EXPECT_EQ(table.getIExternizableInstance_wo_IntegrityCheck("app/gauge"), gauge.get());
    EXPECT_EQ(table.getXmlTypeOfObject("app/gauge"), "Gauge");

    hx::smart_ptr::HoldAlive nth;
    table.getInstanceOfType(nth, "Counter", 1);
    EXPECT_EQ(nth.get(), second.get());
    hx::smart_ptr::HoldAlive untouched(gauge.get());
    table.getInstanceOfType(untouched, "Gauge", 1);
    EXPECT_EQ(untouched.get(), gauge.get()) << "fewer objects leave the pin as it was";

    std::vector<hx::smart_ptr::HoldAlive> counters;
    table.getInstanceOfType(counters, "Counter");
    ASSERT_EQ(counters.size(), 2u);
    EXPECT_EQ(counters[0].get(), first.get());
    std::set<std::string> paths;
    table.getObjects(paths, "IExternizable");
    EXPECT_EQ(paths, (std::set<std::string>{"app/first", "app/gauge", "app/second"})) << "derived types count";
    table.getObjects(paths, "Gauge");
    EXPECT_EQ(paths, std::set<std::string>{"app/gauge"});
}

TEST(ObjectRepository, RemovingAndTheNullEntry)
{
    ObjectRepository table;
    SmartPtr<CounterServer> first = counterAt("app/first");
    ASSERT_TRUE(table.assignObject(first.get()));
    hx::smart_ptr::HoldAlive pin;
    EXPECT_EQ(table.removeObject(pin, "app/unknown"), nullptr);
    EXPECT_EQ(table.removeObject(pin, "app/first"), first.get());
    EXPECT_EQ(pin.get(), first.get()) << "handed out pinned";
    EXPECT_FALSE(table.hasObject("app/first"));

    EXPECT_EQ(table.removeObject(pin, "NULL"), nullptr);
    EXPECT_FALSE(table.hasObject("NULL"));
    EXPECT_EQ(table.removeObject(pin, "NULL"), nullptr);
    EXPECT_EQ(table.size(), 0u);
}

TEST(ObjectRepository, Renaming)
{
    ObjectRepository table;
    SmartPtr<CounterServer> first = counterAt("app/first");
    SmartPtr<CounterServer> second = counterAt("app/second");
    ASSERT_TRUE(table.assignObject(first.get()));
    ASSERT_TRUE(table.assignObject(second.get()));

    EXPECT_TRUE(table.renameObject("app/first", "app/moved", first.get()));
    EXPECT_FALSE(table.hasObject("app/first"));
    EXPECT_EQ(table.getIExternizableInstance_wo_IntegrityCheck("app/moved"), first.get());
    EXPECT_FALSE(table.renameObject("app/moved", "app/second", first.get())) << "the new path is taken";
    EXPECT_EQ(table.getIExternizableInstance_wo_IntegrityCheck("app/moved"), first.get());
    // A path without entry enters nothing (it would block the new path for good).
    EXPECT_FALSE(table.renameObject("app/ghost", "app/free", nullptr));
    EXPECT_FALSE(table.hasObject("app/free"));
}

TEST(ObjectRepository, CreatingFindsOrMakes)
{
    ObjectRepository table;
    SmartPtr<GaugeServer> gauge(new GaugeServer("app/gauge"));
    ASSERT_TRUE(table.assignObject(gauge.get()));
    const sl::TypeInfo* counterType = CounterServer::getStaticTypeInfo();
    hx::ErrorID error = hx::sl_GeneralException;

    hx::smart_ptr::HoldAlive pin;
    EXPECT_EQ(table.createIExternizableInstance(pin, "app/gauge", counterType, sl::IS_SERVER, false,
                                                sl::LifeCycleCfg(), error),
              gauge.get())
        << "a live object is answered whatever its type";
    EXPECT_EQ(error, hx::NoError);

    EXPECT_EQ(table.createIExternizableInstance(pin, "app/free", nullptr, sl::IS_SERVER, false, sl::LifeCycleCfg(),
                                                error),
              nullptr);
    EXPECT_EQ(error, hx::sl_UnknownType);
    EXPECT_FALSE(table.hasObject("app/free"));

    sl::IExternizable* made = table.createIExternizableInstance(pin, "app/made", counterType, sl::IS_SERVER, false,
                                                               sl::LifeCycleCfg{5, 7}, error);
    ASSERT_NE(made, nullptr);
    SmartPtr<sl::IExternizable> owner(made);
    EXPECT_EQ(error, hx::NoError);
    EXPECT_EQ(pin.get(), made);
    EXPECT_EQ(made->getZozPath(), "app/made");
    EXPECT_EQ(made->getWorkBehaviour(), sl::IS_SERVER);
    EXPECT_TRUE(made->hasAutoLifeCycle()) << "always asked for, whatever the flag says";
    EXPECT_EQ(table.getIExternizableInstance_wo_IntegrityCheck("app/made"), made);
    // A type that makes no remotable object.
    EXPECT_EQ(table.createIExternizableInstance(pin, "app/other", sl::IProperty::getStaticTypeInfo(), sl::IS_SERVER,
                                                false, sl::LifeCycleCfg(), error),
              nullptr);
    EXPECT_EQ(error, hx::sl_PureVirtualType);
    table.erase("app/made");
}

TEST(ObjectRepository, TablesCompareTheirObjectsPositionByPosition)
{
    ObjectRepository mine, theirs;
    SmartPtr<CounterServer> a = counterAt("x/a"), b = counterAt("y/a");
    a->mCount = b->mCount = 3;
    ASSERT_TRUE(mine.assignObject(a.get()));
    ASSERT_TRUE(theirs.assignObject(b.get()));
    EXPECT_TRUE(mine.equals(theirs)) << "paths are not compared";
    b->mCount = 4;
    EXPECT_FALSE(mine.equals(theirs));
    theirs.erase("y/a");
    EXPECT_FALSE(mine.equals(theirs)) << "sizes differ";
    mine.erase("x/a");
}

TEST(ObjectRepository, DumpListsRootObjectsWithTheirChildren)
{
    test_support::RecordingServer server;
    SmartPtr<CounterServer> root, child;
    {
        test_support::Receiving receiving(server.server(), -2);
        root = new CounterServer("app/root");
        child = new CounterServer("app/child");
    }
    child->localUnlinkFromRoot();
    child->setRootObj(root.get());
    root->RegisterChild(child.get());
    std::ostringstream dump;
    dump << *server->getObjectRepository();
    const std::string text = dump.str();
    EXPECT_NE(text.find("ObjectRepository @0x"), std::string::npos);
    EXPECT_NE(text.find(" with 6 objects:"), std::string::npos) << "NULL, the three system objects and the two";
    EXPECT_NE(text.find("NAME <--> TYPE , ( connected by: count (client mask), connected to: count (client mask), "
                        "synchronized with: count (client mask) \n"),
              std::string::npos);
    EXPECT_NE(text.find("NULL <--> The NullObject\n"), std::string::npos);
    const size_t rootLine = text.find("app/root <--> demo::CounterServer   ( 0(0x0), 0(channel: -2), 0(0x0))");
    const size_t childLine = text.find("app/child <--> demo::CounterServer");
    ASSERT_NE(rootLine, std::string::npos) << text;
    ASSERT_NE(childLine, std::string::npos) << text;
    EXPECT_GT(childLine, rootLine) << "a child is listed inside its root";
    EXPECT_EQ(text.find("app/child", childLine + 1), std::string::npos) << "and only there";
}

TEST(ObjectRepository, APathHeldByAnObjectBeingDestroyedFreesWhenItsDestructionEnds)
{
    SmartPtr<sl::RPC_Server> server(new sl::RPC_Server(""));
    SmartPtr<CounterServer> successor = counterAt("app/busy");
    {
        DestructionOnAnotherThread destruction(server, "app/busy");
        EXPECT_TRUE(server->hasObject("app/busy"));
        hx::smart_ptr::HoldAlive pin;
        EXPECT_EQ(server->getIExternizableInstance(pin, "app/busy"), nullptr) << "nobody else can pin it";
        EXPECT_EQ(pin.get(), nullptr);
        EXPECT_EQ(server->getObjectRepository()->removeObject(pin, "app/busy"), nullptr);
        EXPECT_TRUE(server->hasObject("app/busy")) << "its own destruction removes it";

        // Registering under the path waits for the destruction, which ends meanwhile.
        std::thread finisher([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            destruction.resume();
        });
        EXPECT_TRUE(server->assignObject(successor.get()));
        finisher.join();
    }
    hx::smart_ptr::HoldAlive pin;
    EXPECT_EQ(server->getIExternizableInstance(pin, "app/busy"), successor.get());
    sl::RPC_Server::Destroy(server.get());
}

TEST(ObjectRepository, APathHeldTooLongIsRefused)
{
    SmartPtr<sl::RPC_Server> server(new sl::RPC_Server(""));
    DestructionOnAnotherThread destruction(server, "app/busy");
    SmartPtr<CounterServer> successor = counterAt("app/busy");
    EXPECT_FALSE(server->getObjectRepository()->assignObject(successor.get()));

    hx::ErrorID error = hx::NoError;
    hx::smart_ptr::HoldAlive pin;
    EXPECT_EQ(server->getObjectRepository()->createIExternizableInstance(
                  pin, "app/busy", CounterServer::getStaticTypeInfo(), sl::IS_SERVER, true, sl::LifeCycleCfg(), error),
              nullptr);
    EXPECT_EQ(error, hx::sl_ObjectIsFinishing) << "a failure, never a null object with success";
    destruction.waitUntilDestroyed();
    EXPECT_FALSE(server->hasObject("app/busy"));
    sl::RPC_Server::Destroy(server.get());
}

// A subscriber's path reaches the table unchanged: only its escaped form goes into the record.
TEST(ObjectRepository, TheRecordOfARefusedCreationShowsThePathEscaped)
{
    const std::string path = "app/busy\nforged record";
    SmartPtr<sl::RPC_Server> server(new sl::RPC_Server(""));
    DestructionOnAnotherThread destruction(server, path);
    test_support::ConsoleLog log(hx::LogError);
    hx::ErrorID error = hx::NoError;
    hx::smart_ptr::HoldAlive pin;
    EXPECT_EQ(server->getObjectRepository()->createIExternizableInstance(
                  pin, path, CounterServer::getStaticTypeInfo(), sl::IS_SERVER, true, sl::LifeCycleCfg(), error),
              nullptr);
    EXPECT_EQ(test_support::recordAt(log.stop(), "libs/serialization/src/presentation/ObjectRepository(245)"),
              "problem inserting obj 'app/busy\\nforged record' of type Counter");
    destruction.waitUntilDestroyed();
    sl::RPC_Server::Destroy(server.get());
}
