// The local window-manager interface: what an object that provides nothing answers, the
// connection hooks, the record through which the viewer finds the interface, and the object
// as a recordable source, recorded by a recorder double over a channel of a real RPC server.
#include "applicationsharing/LocalWindowManagerInterface.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "io/File.h"
#include "recording/RecordingStreamSourceBase.h"
#include "support/RemotableTestClasses.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <pthread.h>

namespace {

using service::LocalWindowManagerInterface;
using service::recording::RecordingStreamSourceLCI;

// A recordable window manager that provides nothing of its own.
class BareWindowManager : public service::recording::RecordingStreamSourceBase<LocalWindowManagerInterface> {
    SL_REFLECTED_CLASS(BareWindowManager, "wmtest::BareWindowManager")
public:
    BareWindowManager() : RecordingStreamSourceBase(hx::Empty()) {}

    // The record names the interface itself as the base, although the C++ base is the recording
    // template wrapped around it.
    static void describe(sl::ClassDescription<BareWindowManager>& c) { c.base<LocalWindowManagerInterface>(); }
    // Equality is identity: two managers in the same state still count as different objects.
    bool equals(const LocalWindowManagerInterface& other) const override { return &other == this; }
};

// The home of its state, like the relay layer of a window manager.
class HomeWindowManager : public BareWindowManager {
public:
    bool isServer() const override { return true; }
};

// Notes the thread on which a subscriber channel arrived.
class WatchedWindowManager : public BareWindowManager {
public:
    // The override replaces the inherited hook and does not call it. The using declaration below
    // is needed because an override hides the other overloads of its name in the base class.
    void onSubscriberConnected(int channel) override
    {
        mSubscribedOn = pthread_self();
        ++mSubscriptions;
    }
    using BareWindowManager::onSubscriberConnected;

    // Holds a usable thread id only once mSubscriptions is above zero. Both fields are written on
    // whichever thread delivers the subscription, so a test must synchronise with that thread
    // before it reads them.
    pthread_t mSubscribedOn{};
    int mSubscriptions = 0;
};

// Counts the firings of the signals a viewer connects to.
class WmSignalCounter : public hx::delegate::CallBack {
public:
    // Some signals this counter connects to are process-wide defaults that outlive it. Without the
    // disconnect, a later firing would call into a destroyed counter.
    ~WmSignalCounter() override { disconnect_all(); }
    // The three handlers share one count because the tests ask only whether something fired, not
    // which signal it was.
    void onBitmap(const SmartPtr<hx::Bitmap>&, const hx::Rect&) { ++mFired; }
    void onRegion(const SmartPtr<hx::Region>&) { ++mFired; }
    void onChange() { ++mFired; }

    void watch(LocalWindowManagerInterface& manager)
    {
        manager.GetReplaceBitmapEvent().connect(this, &WmSignalCounter::onBitmap);
        manager.GetInvalidRegionEvent().connect(this, &WmSignalCounter::onRegion);
        manager.getChangedViewEvent().connect(this, &WmSignalCounter::onChange);
    }

    int mFired = 0;
};

// Plays the recorder: it records a source over its own channel of the source's RPC server,
// through the interface the source hands out, and sees what arrives on that channel.
class WmRecorderDouble {
public:
    WmRecorderDouble(LocalWindowManagerInterface& source, test_support::RecordingChannel& channel) : mChannel(channel)
    {
        // The cast to a reference throws std::bad_cast when the source is not recordable, so
        // construction fails there instead of leaving mSource null for source() to dereference.
        dynamic_cast<RecordingStreamSourceLCI&>(source).getRecordingStreamSourceLCI(&mSource);
    }
    RecordingStreamSourceLCI& source() const { return *mSource; }
    int channel() const { return mChannel.id(); }
    int received(const std::string& method) const { return mChannel.calls(method); }
    std::string last() const { return mChannel.lastText(); }

private:
    test_support::RecordingChannel& mChannel;
    // Borrowed from the source, which therefore has to outlive this double.
    RecordingStreamSourceLCI* mSource = nullptr;
};

// An RPC server whose work thread is the worker, with one recording channel; it is destroyed
// on the worker before the worker ends.
class WmServerOnWorker {
public:
    // The worker's info goes into the connector attributes, so the worker has to be declared
    // before this object and outlive it. mServer is declared before mChannel and so exists first;
    // the body connects the two once both are there.
    explicit WmServerOnWorker(test_support::Worker& worker)
        : mServer(sl::RPC_Server::Create("node", false, false, false, {},
                                         sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "RPC_Server", worker.info()})),
          mChannel(new test_support::RecordingChannel)
    {
        sl::SourceSinkConnector::connect(*mServer, *mChannel);
    }
    ~WmServerOnWorker()
    {
        // Destruction is handed over together with an event, and the destructor waits on that
        // event with a limit of 5000. Returning earlier would let the worker, declared before this
        // object, end while the server is still being taken down on it.
        SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(0));
        sl::RPC_Server::Destroy(mServer.get(), done);
        hx::threading::WaitForObjectEx(done, 5000);
    }
    sl::RPC_Server* operator->() const { return mServer.get(); }
    test_support::RecordingChannel& channel() const { return *mChannel; }

private:
    SmartPtr<sl::RPC_Server> mServer;
    SmartPtr<test_support::RecordingChannel> mChannel;
};

} // namespace

// Defaults -------------------------------------------------------------------------------------

TEST(LocalWindowManager, AnObjectThatProvidesNothingPaintsNothingAndShowsNoMonitors)
{
    SmartPtr<BareWindowManager> manager(new BareWindowManager);
    hx::io::File file;
    EXPECT_EQ(manager->HasPaintingAbilities(), hx::dl_ServiceNotSupported);
    EXPECT_EQ(manager->InsertSnapshot(file), hx::dl_ServiceNotSupported);
    EXPECT_FALSE(manager->GetBitmap());
    EXPECT_TRUE(manager->getMonitorList().empty());
    EXPECT_TRUE(manager->getVisibleMonitorRegion().IsEmpty());
    EXPECT_EQ(manager->getViewOffset(), hx::Point(0, 0));
    EXPECT_FALSE(manager->isClient() || manager->isServer() || manager->HasRecordingAbilities());
    for (hx::ErrorID capturing : {manager->HasCapturingAbilities(), manager->ActivateVisualGrabbing(true),
                                  manager->PauseVisualGrabbing(true)})
        EXPECT_EQ(capturing, hx::dl_ServiceNotSupported) << "no capture is reported as done";

    // The counter is connected before the painting and region calls, so a signal fired by one of
    // them would show in mFired.
    WmSignalCounter counter;
    counter.watch(*manager);
    SmartPtr<hx::Bitmap> target(new hx::Bitmap(16, 16, false));
    manager->Paint(*target, 0);
    manager->PausePaint(true);
    EXPECT_FALSE(manager->IsPaintPausing());
    // Setting a region is accepted but has no effect: the getter still answers the empty default
    // afterwards.
    manager->SetVisibleMonitorRegion(hx::Region(hx::Rect(0, 0, 10, 10)));
    EXPECT_TRUE(manager->getVisibleMonitorRegion().IsEmpty());
    EXPECT_EQ(counter.mFired, 0);

    // Addresses are compared, not contents. Because two managers hand out the same default signal,
    // a receiver connected through one of them is connected for every object that keeps the
    // default.
    SmartPtr<BareWindowManager> other(new BareWindowManager);
    EXPECT_EQ(&other->GetInvalidRegionEvent(), &manager->GetInvalidRegionEvent()) << "one process-wide default";
    EXPECT_EQ(&other->getMonitorList(), &manager->getMonitorList());
    EXPECT_NE(&other->getSubscribtionStateChangeEvent(), &manager->getSubscribtionStateChangeEvent())
        << "the subscription-state signal is the object's own";
}

TEST(LocalWindowManager, TheHomeConnectionIsRecordedAndAnnouncedEachTimeItChanges)
{
    SmartPtr<BareWindowManager> manager(new BareWindowManager);
    WmSignalCounter counter;
    // The subscription-state signal is connected by hand because watch() does not cover it.
    manager->getSubscribtionStateChangeEvent().connect(&counter, &WmSignalCounter::onChange);
    EXPECT_FALSE(manager->isHomeConnected());
    EXPECT_EQ(manager->getLastDisconnectError(), hx::NoError);

    // The state is a set of flags: Subscribed together with RootSubscription makes the home count
    // as connected.
    manager->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription, 4, false,
                                  hx::NoError);
    EXPECT_TRUE(manager->isHomeConnected());
    EXPECT_EQ(counter.mFired, 1);

    // The error passed with the lost subscription is what getLastDisconnectError() answers from
    // then on. The count goes from 1 to 2, so losing the home is announced just like gaining it.
    manager->setSubscribtionState(sl::IExternizable::Unsubscribed, -2, false, hx::sl_TimeOut);
    EXPECT_FALSE(manager->isHomeConnected());
    EXPECT_EQ(manager->getLastDisconnectError(), hx::sl_TimeOut);
    EXPECT_EQ(counter.mFired, 2);
}

TEST(LocalWindowManager, TheViewerFindsTheInterfaceThroughTheRecordsStaticMethod)
{
    // The method is looked up by its name as text, so renaming it breaks the lookup at run time
    // and not when compiling.
    const sl::MethodInfo* method =
        LocalWindowManagerInterface::getStaticTypeInfo()->GetMethod("getLocalWindowManagerInterface");
    ASSERT_NE(method, nullptr);
    // Only a static method may be called through the plain function pointer below; a member
    // function would need an object and another pointer type.
    ASSERT_TRUE(method->GetSignature()->IsStatic());
    using Getter = LocalWindowManagerInterface* (*)(sl::IExternizable*);
    Getter getter = nullptr;
    // The record keeps the address as raw bytes. Copying them into the pointer avoids a cast
    // between unrelated types, and relies on the record holding at least sizeof getter bytes.
    std::memcpy(&getter, method->GetAddress().data(), sizeof getter);

    SmartPtr<BareWindowManager> manager(new BareWindowManager);
    // The getter receives only the general base pointer and has to find the interface from there.
    // The expectation compares with the converted pointer, since the two bases may lie at
    // different addresses within the object.
    sl::IExternizable* known = manager.get();
    EXPECT_EQ(getter(known), static_cast<LocalWindowManagerInterface*>(manager.get()));
    SmartPtr<demo::CounterServer> other(new demo::CounterServer(hx::Empty()));
    EXPECT_EQ(getter(other.get()), nullptr) << "another remotable object is no window manager";
}

// Recordable source ----------------------------------------------------------------------------

TEST(WindowManagerStreamSource, TheStreamIsAvailableAtTheHomeOrOnceTheSubscriptionThereStarts)
{
    struct Case {
        const char* name;
        bool home;
        int32_t state;
        bool available;
    };
    using Object = sl::IExternizable;
    // The fourth row separates the flags: RootSubscription without Subscribed or Subscribing gives
    // no stream. The last row shows that a home needs no subscription at all.
    const Case cases[] = {
        {"proxy not yet subscribing", false, Object::Unsubscribed, false},
        {"proxy subscribing", false, Object::Subscribing | Object::RootSubscription, true},
        {"proxy subscribed", false, Object::Subscribed | Object::RootSubscription, true},
        {"proxy that lost its home", false, Object::Unsubscribed | Object::RootSubscription, false},
        {"home of the state", true, Object::Unsubscribed, true},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh manager, so no state is carried over from the row before.
        SmartPtr<BareWindowManager> manager(c.home ? new HomeWindowManager : new BareWindowManager);
        manager->setWorkBehaviour(c.home ? sl::IS_SERVER : sl::IS_PROXY);
        // Rows with plain Unsubscribed skip the call and so test an object whose state was never
        // set.
        if (c.state != Object::Unsubscribed)
            manager->setSubscribtionState(c.state, 3, false, hx::NoError);
        EXPECT_EQ(manager->isStreamAvailable(), c.available) << c.name;
    }
}

TEST(WindowManagerStreamSource, PausingUnsubscribesTheRecorderAndResumingSendsItTheStateAgain)
{
    test_support::RecordingServer server("node");
    SmartPtr<BareWindowManager> manager(new BareWindowManager);
    manager->setZozPathElements("WindowManager");
    // A source outside every server reaches no channel, so the assignment must come before
    // start().
    ASSERT_TRUE(server->assignObject(manager.get()));
    WmRecorderDouble recorder(*manager, server.channel());
    RecordingStreamSourceLCI& source = recorder.source();
    // The interface handed out is the manager itself, seen through its recording base, and not a
    // separate wrapper.
    EXPECT_EQ(&source, static_cast<RecordingStreamSourceLCI*>(manager.get()));
    EXPECT_FALSE(source.isRecording(recorder.channel()));

    source.start(recorder.channel());
    EXPECT_TRUE(source.isRecording(recorder.channel()));
    EXPECT_EQ(recorder.received("Copy"), 1) << "the recorder receives the state";
    EXPECT_EQ(recorder.received("OnSubscribeResponse"), 1);

    // A pause is a real unsubscription: isRecording() turns false and the channel gets the same
    // event as after stop().
    source.pause(recorder.channel(), true);
    EXPECT_FALSE(source.isRecording(recorder.channel()));
    EXPECT_EQ(recorder.received("OnUnsubscribeEvent"), 1) << "the recorder learns that it was let go";
    // The reason travels in the event, so its number is searched for as decimal text in the last
    // message on the channel.
    EXPECT_NE(recorder.last().find(std::to_string(hx::sl_StopRecording)), std::string::npos) << recorder.last();

    // The counts run over the whole test: Copy reaches 2 through one from start() and one from
    // resuming.
    source.pause(recorder.channel(), false);
    EXPECT_TRUE(source.isRecording(recorder.channel()));
    EXPECT_EQ(recorder.received("Copy"), 2) << "the state again after the pause";

    source.stop(recorder.channel());
    EXPECT_FALSE(source.isRecording(recorder.channel()));
    // One event came from the pause and one from stop(), which makes 2.
    EXPECT_EQ(recorder.received("OnUnsubscribeEvent"), 2);
}

TEST(WindowManagerStreamSource, TheSubscriptionIsHandledOnTheServersWorkThreadAndNeedsAServer)
{
    // Declared before the server so that it is destroyed after it; the server's destructor still
    // needs the running worker.
    test_support::Worker worker("rpc");
    WmServerOnWorker server(worker);
    test_support::RecordingChannel& channel = server.channel();
    SmartPtr<WatchedWindowManager> manager(new WatchedWindowManager);
    manager->setZozPathElements("WindowManager");
    ASSERT_TRUE(server->assignObject(manager.get()));

    manager->start(channel.id());
    pthread_t workerThread{};
    // start() only posts the subscription. This job queues behind it, so once run() returns the
    // subscription has been handled and the manager's fields can be read. Without it the count
    // could still be 0.
    ASSERT_TRUE(worker.run([&workerThread] { workerThread = pthread_self(); })) << "after the posted subscription";
    EXPECT_EQ(manager->mSubscriptions, 1);
    // pthread_t is an opaque type, so the ids are compared with pthread_equal and not with an
    // operator.
    EXPECT_TRUE(pthread_equal(manager->mSubscribedOn, workerThread));
    EXPECT_TRUE(manager->isRecording(channel.id()));

    // This manager is never assigned to a server, so start() finds no channel: it neither records
    // nor calls the hook.
    SmartPtr<WatchedWindowManager> alone(new WatchedWindowManager);
    alone->start(channel.id());
    EXPECT_FALSE(alone->isRecording(channel.id())) << "no channel reaches an object outside every server";
    EXPECT_EQ(alone->mSubscriptions, 0);
}
