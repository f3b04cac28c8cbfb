// Remote file streams between two RPC servers joined by a framed channel on loopback: the
// "FileStream" contract, a server over a device on node H and stream clients on node C (a
// hidden master and the slaves handed to users), reads by byte range, shared block requests,
// the master's read cache, deferred closes, aborts, the device faults, the loss of the home and
// the observer's tick meeting the server's deletion.
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "block_device/ObjectCache.h"
#include "presentation/SerializationContext.h"
#include "presentation/SerializationContextScopes.h"
#include "support/ByteText.h"
#include "support/FramedNodes.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "support/TestBlockDevices.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"
#include "time/TestClock.h"

#include <future>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace service::block_device;
using hx::mem::MemoryAtomList;
using test_support::FramedLink;
using test_support::pattern;
using test_support::text;
using test_support::FramedNode;
using test_support::MemoryBlockDevice;
using test_support::waitUntil;

TEST(FileStreamType, PublishesElevenMethodsInOrderAndSixConstants)
{
    const sl::TypeInfo* record = BlockDeviceStreamRMI::getStaticTypeInfo();
    EXPECT_EQ(record->GetXmlName(), "FileStream");
    EXPECT_EQ(record->GetBaseClass(), sl::IExternizable::getStaticTypeInfo());
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), uint64_t{sl::IS_INTERFACE});
    ASSERT_TRUE(record->GetClassVersion());
    std::vector<std::pair<std::string, int>> methods;
    for (const sl::MethodInfo* method : record->GetMethods())
        methods.emplace_back(method->GetName(), method->GetRole());
    const std::vector<std::pair<std::string, int>> expected = {
        {"closeRequest", 2},     {"abortRequest", 2 | 0x20},   {"openAsyncRequest", 2},
        {"readBlockRequest", 2}, {"truncateRequest", 2},       {"writeBytesRequest", 2},
        {"onOutputProgressEvent", 1}, {"onIOErrorEvent", 1},   {"onIOResultEvent", 1},
        {"onReadBytesEvent", 1}, {"onClearCacheEvent", 1}};
    EXPECT_EQ(methods, expected);
    EXPECT_FALSE(record->HasMethod("computeHashRequest"));
    const std::pair<const char*, int> constants[] = {{"cChunkSize", 65536}, {"cFileClosed", 0},
                                                     {"cReadAccess", 1},    {"cWriteAccess", 2},
                                                     {"cCreateIfNotExists", 4}, {"cTruncateUponOpening", 8}};
    ASSERT_EQ(record->GetProperties().size(), 6u);
    for (const auto& [name, value] : constants) {
        const sl::PropertyInfo* property = record->GetProperty(name);
        ASSERT_TRUE(property) << name;
        EXPECT_EQ(*reinterpret_cast<const int*>(property->GetOffset()), value) << name;
    }
}

TEST(FileStreamType, OpenTextsRequestKeysAndStreamModes)
{
    const std::tuple<int, const char*, uint32_t> modes[] = {
        {0, "close", 0}, {1, "open4read", 0}, {2, "open4write", 1}, {3, "open4readwrite", 2}, {14, "open4write", 1}};
    for (const auto& [mode, text, key] : modes) {
        EXPECT_STREQ(BlockDeviceStreamRMI::getOpenEventType(mode), text) << mode;
        EXPECT_EQ(BlockDeviceStreamRMI::getOpenRequestEnum(mode), key) << mode;
    }
    const std::pair<const char*, int> streamModes[] = {{"read", 1}, {"write", 14}, {"update", 7}, {"append", 6},
                                                       {"Read", 0}, {"", 0}};
    for (const auto& [name, mode] : streamModes)
        EXPECT_EQ(StreamMode::accessMode(name), mode) << name;
    EXPECT_EQ(BlockDeviceStreamRMI::createHash("C:\\a\\b", "clip"), "clip@C:/a/b");
}

// What a client's listener heard, in order; filled on C's thread.
class Recorder : public BlockDeviceStreamClient::IStreamEvent {
public:
    struct Event {
        std::string kind;
        int id;
        std::string type;
        int error;
        int properties;
    };
    void onFileStreamIOErrorEvent(int id, const std::string& type, const std::string&, int error,
                                  BlockDeviceStreamRMI::EVENT_PROPERTIES properties) override
    {
        add({"error", id, type, error, properties});
    }
    void onFileStreamIOResultEvent(int id, const std::string& type, hx::ErrorID error) override
    {
        add({"result", id, type, static_cast<int>(error), 0});
    }
    void onReadBytesEvent(int id, int block, const MemoryAtomList&, bool,
                          BlockDeviceStreamRMI::EVENT_PROPERTIES properties) override
    {
        add({"read", id, std::to_string(block), 0, properties});
    }
    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mEvents;
    }
    bool has(const std::string& kind, int id, const std::string& type = {})
    {
        for (const Event& e : events())
            if (e.kind == kind && e.id == id && (type.empty() || e.type == type))
                return true;
        return false;
    }
    Event find(const std::string& kind, int id)
    {
        for (const Event& e : events())
            if (e.kind == kind && e.id == id)
                return e;
        return {};
    }

private:
    void add(const Event& e)
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mEvents.push_back(e);
    }
    std::mutex mMutex;
    std::vector<Event> mEvents;
};

SmartPtr<sl::TypeRepository> streamTypes()
{
    SmartPtr<sl::TypeRepository> types = demo::testTypes();
    types->SetType(BlockDeviceStreamServer::getStaticTypeInfo());
    types->SetType(BlockDeviceStreamClient::getStaticTypeInfo());
    return types;
}

// A server over a device on H, reached from C through a hidden master client and slaves.
class FileStreamLink : public ::testing::Test {
protected:
    // The process's timer, stepped by the test; while the test waits for a node it carries out
    // the timer removals the nodes ask for.
    test_support::SteppedTimer mTimer;
    const FramedNode::WhileWaiting mServeTimer = [this] { mTimer.timer().ProcessPendingCallbacks(); };
    FramedNode mH{"H", streamTypes(), mServeTimer};
    FramedNode mC{"C", streamTypes(), mServeTimer};
    FramedLink mLink{mH, mC};
    SmartPtr<demo::CounterServer> mHomeParent = mH.place<demo::CounterServer>("clip");
    SmartPtr<demo::CounterServer> mProxyParent = mC.place<demo::CounterServer>("H/clip");
    SmartPtr<MemoryBlockDevice> mDevice{new MemoryBlockDevice(pattern(200000))};
    SmartPtr<BlockDeviceStreamClient> mMaster;
    SmartPtr<BlockDeviceStreamServer> mServer;

    void SetUp() override
    {
        ASSERT_TRUE(mLink.joined());
        ASSERT_TRUE(mHomeParent && mProxyParent);
        serve(device());
    }
    virtual SmartPtr<BlockDeviceLCI> device() { return SmartPtr<BlockDeviceLCI>(mDevice.get()); }
    virtual std::string serverHash() { return {}; }
    virtual demo::CounterServer& homeParent() { return *mHomeParent; }
    void TearDown() override
    {
        mC.run([&] { mMaster = SmartPtr<BlockDeviceStreamClient>(); });
        mH.run([&] { mServer = SmartPtr<BlockDeviceStreamServer>(); });
    }

    void serve(const SmartPtr<BlockDeviceLCI>& device)
    {
        mMaster = mC.run([&] { return SmartPtr<BlockDeviceStreamClient>(new BlockDeviceStreamClient(*mProxyParent, "h1")); });
        ASSERT_TRUE(mC.run([&] { return mMaster->isMaster(); }));
        const std::string name = mC.run([&] { return mMaster->getInstanceName(); });
        mServer = mH.run([&] {
            return SmartPtr<BlockDeviceStreamServer>(
                new BlockDeviceStreamServer(homeParent(), serverHash(), device, SHARE_ALL, false, name, false));
        });
        ASSERT_EQ(mC.run([&] { return mMaster->subscribe(sl::LifeCycleCfg()); }), hx::NoError);
        ASSERT_TRUE(mC.eventually([&] { return (mMaster->getSubscribtionState() & sl::IExternizable::Subscribed) != 0; }));
    }

    SmartPtr<BlockDeviceStreamClient> slave(Recorder* recorder)
    {
        return mC.run([&] {
            SmartPtr<BlockDeviceStreamClient> client(new BlockDeviceStreamClient(*mProxyParent, "h1"));
            hx::delegate::comfort::WriteHold hold(*client);
            client->mStreamEvent = recorder;
            return client;
        });
    }
    void drop(SmartPtr<BlockDeviceStreamClient>& client)
    {
        mC.run([&] {
            {
                hx::delegate::comfort::WriteHold hold(*client);
                client->mStreamEvent = nullptr;
            }
            client = SmartPtr<BlockDeviceStreamClient>();
        });
    }
    int openForReading(BlockDeviceStreamClient& client, Recorder& recorder)
    {
        const int id = mC.run([&] { return client.open("read"); });
        EXPECT_TRUE(mC.eventually([&] { return recorder.has("result", id, "open4read"); }));
        return id;
    }
    std::pair<std::string, hx::ErrorID> finished(BlockDeviceStreamClient& client, int id)
    {
        std::pair<std::string, hx::ErrorID> result{"", hx::sl_TimeOut};
        EXPECT_TRUE(mC.eventually([&] { return client.getFinishedReadRequest(id).second != hx::hx_FileDoesNotExists; }));
        mC.run([&] {
            const auto read = client.getFinishedReadRequest(id);
            if (read.first)
                result = {text(*read.first), read.second};
        });
        return result;
    }
    int deviceReads() { return mH.run([&] { return mDevice->mReads; }); }
};

TEST_F(FileStreamLink, AByteRangeReadAsksForItsBlocksAndFinishesWithExactlyThoseBytes)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    ASSERT_TRUE(mC.run([&] { return client->isSlave(); }));
    EXPECT_EQ(mC.run([&] { return client->read(0, 10); }), -1) << "not open yet";
    openForReading(*client, events);
    EXPECT_EQ(mC.run([&] { return client->open("read"); }), -1) << "already open";
    EXPECT_EQ(mC.run([&] { return client->read(0, 0); }), -1);

    const int id = mC.run([&] { return client->read(70000, 100000); });
    EXPECT_EQ(finished(*client, id), std::make_pair(pattern(200000).substr(70000, 100000), hx::NoError));
    EXPECT_EQ(deviceReads(), 2) << "blocks 1 and 2";
    EXPECT_TRUE(events.has("read", id, "1") && events.has("read", id, "2"));
    EXPECT_EQ(mC.run([&] { return client->getRequestProgress(id); }), std::make_pair(100000u, 100000u));

    const int tail = mC.run([&] { return client->read(190000, 50000); });
    EXPECT_EQ(finished(*client, tail), std::make_pair(pattern(200000).substr(190000), hx::NoError));
    mC.run([&] { client->removeFinishedReadRequest(id); });
    EXPECT_EQ(mC.run([&] { return client->getFinishedReadRequest(id).second; }), hx::hx_FileDoesNotExists);
    drop(client);
}

TEST_F(FileStreamLink, TwoSlavesShareOneBlockRequestAndTheCachedBlockIsAnsweredLocally)
{
    Recorder first, second, third;
    SmartPtr<BlockDeviceStreamClient> a = slave(&first), b = slave(&second), c = slave(&third);
    openForReading(*a, first);
    openForReading(*b, second);
    openForReading(*c, third);
    EXPECT_EQ(mH.run([&] { return mDevice->mOpens; }), 1) << "later opens are answered by the master";

    const auto ids = mC.run([&] { return std::make_pair(a->read(0, 100), b->read(10, 100)); });
    EXPECT_EQ(finished(*a, ids.first).first, pattern(100));
    EXPECT_EQ(finished(*b, ids.second).first, pattern(110).substr(10));
    EXPECT_EQ(deviceReads(), 1) << "one request on the wire for both";

    const int cached = mC.run([&] { return c->read(5, 10); });
    EXPECT_EQ(finished(*c, cached).first, pattern(15).substr(5));
    EXPECT_EQ(deviceReads(), 1);
    EXPECT_EQ(mC.run([&] { return mMaster->cacheHits(); }), 1u);
    EXPECT_EQ(third.find("read", cached).properties, 3) << "the slave gets the cache bit removed";
    drop(a);
    drop(b);
    drop(c);
}

// A listener that lets the streams it is given go when it hears bytes or a result, as the one
// user of several streams may when a transfer ends.
class DroppingRecorder : public Recorder {
public:
    std::vector<SmartPtr<BlockDeviceStreamClient>*> mHeld;
    void onReadBytesEvent(int id, int block, const MemoryAtomList& data, bool compressed,
                          BlockDeviceStreamRMI::EVENT_PROPERTIES properties) override
    {
        Recorder::onReadBytesEvent(id, block, data, compressed, properties);
        letGo();
    }
    void onFileStreamIOResultEvent(int id, const std::string& type, hx::ErrorID error) override
    {
        Recorder::onFileStreamIOResultEvent(id, type, error);
        letGo();
    }

private:
    void letGo()
    {
        for (SmartPtr<BlockDeviceStreamClient>* held : mHeld) {
            if (*held) {
                hx::delegate::comfort::WriteHold hold(**held);
                (*held)->mStreamEvent = nullptr;
            }
            *held = SmartPtr<BlockDeviceStreamClient>();
        }
        mHeld.clear();
    }
};

TEST_F(FileStreamLink, AStreamLetGoInsideTheAnswerToOneOfItsJoinedReadsIsNotReachedByTheOtherAnswers)
{
    DroppingRecorder events;
    Recorder other;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events), stays = slave(&other);
    openForReading(*client, events);
    openForReading(*stays, other);
    const int last = mC.run([&] {
        client->read(0, 100);
        client->read(10, 100);
        events.mHeld = {&client};
        return stays->read(20, 100);
    });
    EXPECT_EQ(finished(*stays, last).first, pattern(120).substr(20)) << "the one block request answers all three";
    EXPECT_EQ(deviceReads(), 1);
    EXPECT_TRUE(mC.run([&] { return !client; }));
    drop(stays);
}

TEST_F(FileStreamLink, AFirstSlaveClosesAtOnceWhileAnotherIsOpenAndTheLastCloseReachesTheHome)
{
    Recorder first, second;
    SmartPtr<BlockDeviceStreamClient> a = slave(&first), b = slave(&second);
    openForReading(*a, first);
    openForReading(*b, second);
    const int closeA = mC.run([&] { return a->close(); });
    EXPECT_TRUE(first.has("result", closeA, "close")) << "answered inside the call";
    EXPECT_EQ(mH.run([&] { return mDevice->mCloses; }), 0);
    EXPECT_EQ(mC.run([&] { return a->close(); }), -1) << "not open any more";

    const int closeB = mC.run([&] { return b->close(); });
    EXPECT_TRUE(mC.eventually([&] { return second.has("result", closeB, "close"); }));
    EXPECT_EQ(mH.run([&] { return mDevice->mCloses; }), 1);
    drop(a);
    drop(b);
}

TEST_F(FileStreamLink, AnAbortWithNothingLeftAnswersCancelAtOnce)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    openForReading(*client, events);
    const int closeId = mC.run([&] { return client->abort(); });
    EXPECT_TRUE(mC.eventually([&] { return events.has("result", closeId, "close"); }));
    bool cancelled = false;
    for (const Recorder::Event& e : events.events())
        cancelled = cancelled || (e.type == "cancel" && e.error == hx::hx_UserCanceldAction);
    EXPECT_TRUE(cancelled);
    drop(client);
}

TEST_F(FileStreamLink, OpeningForWritingToOReadOpenStreamReopensForBothAndLaterOpensAreAnsweredByTheMaster)
{
    Recorder first, second, third, fourth;
    SmartPtr<BlockDeviceStreamClient> a = slave(&first), b = slave(&second), c = slave(&third), d = slave(&fourth);
    openForReading(*a, first);
    const int update = mC.run([&] { return b->open("update"); });
    EXPECT_TRUE(mC.eventually([&] { return second.has("result", update, "open4readwrite"); }));
    EXPECT_EQ(mH.run([&] { return mDevice->mOpens; }), 2);
    const int read = mC.run([&] { return c->open("read"); });
    EXPECT_TRUE(third.has("result", read, "open4readwrite")) << "answered inside the call";
    const int truncating = mC.run([&] { return d->open("write"); });
    EXPECT_EQ(fourth.find("error", truncating).error, hx::sl_ObjectInUse);
    EXPECT_EQ(mH.run([&] { return mDevice->mOpens; }), 2);
    for (auto* client : {&a, &b, &c, &d})
        drop(*client);
}

TEST_F(FileStreamLink, DeviceFaultsAnswerTheirErrorsAndAWriteAfterAReadClearsTheCachesFirst)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    const int open = mC.run([&] { return client->open("update"); });
    ASSERT_TRUE(mC.eventually([&] { return events.has("result", open, "open4readwrite"); }));
    const int read = mC.run([&] { return client->read(0, 10); });
    finished(*client, read);
    ASSERT_EQ(mC.run([&] { return mMaster->cache().size(); }), 1u);

    const int write = mC.run([&] { return client->write(5, MemoryAtomList("XY", 2), false); });
    EXPECT_NE(write, -1);
    EXPECT_TRUE(mH.eventually([&] { return mDevice->mData.substr(5, 2) == "XY"; }));
    EXPECT_TRUE(mC.eventually([&] { return mMaster->cache().size() == 0; })) << "the write cleared the cache";

    mH.run([&] { mDevice->mTruncateFailure = hx::hx_CouldNotWriteFile; });
    const int failing = mC.run([&] { return client->truncate(100); });
    ASSERT_TRUE(mC.eventually([&] { return events.has("result", failing, "truncate"); }));
    EXPECT_EQ(events.find("result", failing).error, hx::hx_CouldNotWriteFile) << "a failure is no success";

    mH.run([&] { mDevice->mSeekFailure = hx::hx_FileNotOpen; });
    const int seeking = mC.run([&] { return client->truncate(100); });
    ASSERT_TRUE(mC.eventually([&] { return events.has("error", seeking); }));
    EXPECT_EQ(events.find("error", seeking).error, hx::hx_FileNotOpen) << "errors carry the request's id";

    mH.run([&] {
        mDevice->mSeekFailure = hx::NoError;
        mDevice->mWriteLimit = 3;
    });
    const int shortWrite = mC.run([&] { return client->write(0, MemoryAtomList("abcdef", 6), false); });
    ASSERT_TRUE(mC.eventually([&] { return events.has("error", shortWrite); }));
    EXPECT_EQ(events.find("error", shortWrite).error, hx::hx_CouldNotWriteFile);

    // Offsets travel as 32-bit values: nothing that would wrap is sent.
    const int far = mC.run([&] { return client->write(0xFFFFFFFFull, MemoryAtomList("ab", 2), false); });
    EXPECT_EQ(events.find("error", far).error, hx::hx_NotSupportedFormat);
    const int farRead = mC.run([&] { return client->read(0xFFFFFFF0ull, 100); });
    EXPECT_EQ(finished(*client, farRead).second, hx::hx_NotSupportedFormat);
    // A peer that asks for such blocks itself is refused by the server; the last block of
    // the 32-bit range is still served (empty here, past the device's end).
    constexpr int cFarBlock = 7001, cLastBlock = 7002;
    mC.run([&] {
        client->callReadBlockRequest(cFarBlock, 65536);
        client->callReadBlockRequest(cLastBlock, 65535);
    });
    ASSERT_TRUE(mC.eventually([&] { return events.has("error", cFarBlock) && events.has("read", cLastBlock); }));
    EXPECT_EQ(events.find("error", cFarBlock).error, hx::hx_NotSupportedFormat);
    EXPECT_FALSE(events.has("error", cLastBlock));
    // Nor may a peer's write run past that range; one that ends at its last byte goes on to the
    // device, whose seek fails here so that the memory device does not grow to 4 GiB.
    mH.run([&] { mDevice->mSeekFailure = hx::hx_FileNotOpen; });
    const size_t size = mH.run([&] { return mDevice->mData.size(); });
    const struct {
        int id;
        uint32_t length;
        hx::ErrorID error;
    } farWrites[] = {{7003, 32, hx::hx_NotSupportedFormat}, {7004, 16, hx::hx_FileNotOpen}};
    for (const auto& w : farWrites) {
        SCOPED_TRACE(w.length);
        const std::string bytes(w.length, 'x');
        mC.run([&] { client->callWriteBytesRequest(w.id, 0xFFFFFFF0u, MemoryAtomList(bytes.data(), w.length), false); });
        ASSERT_TRUE(mC.eventually([&] { return events.has("error", w.id); }));
        EXPECT_EQ(events.find("error", w.id).error, w.error);
    }
    EXPECT_EQ(mH.run([&] { return mDevice->mData.size(); }), size);
    drop(client);
}

TEST_F(FileStreamLink, AServerMadeDuringACallIsRootSubscribedByTheCallingChannelWhileItIsJoined)
{
    const int caller = mLink.channelOfA();
    using Matrix = sl::SubscribtionStateMatrix;
    struct Case {
        bool fromCall;
        int channel; // -2: made outside a call
        bool rooted;
    };
    for (const Case& c : {Case{true, caller, true}, Case{true, -2, false}, Case{true, caller + 5, false},
                          Case{false, caller, false}}) {
        SCOPED_TRACE(testing::Message() << "from call " << c.fromCall << ", channel " << c.channel);
        const std::vector<bool> rows = mH.run([&] {
            sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
            if (c.channel != -2)
                context->PushCallerChannel(c.channel);
            SmartPtr<BlockDeviceStreamServer> made(
                new BlockDeviceStreamServer(*mHomeParent, "", {}, SHARE_ALL, false, "made", c.fromCall));
            if (c.channel != -2)
                context->PopCallerChannel();
            const Matrix& m = made->mSubscribtionStateMatrix;
            const int column = std::max(c.channel, 0);
            return std::vector<bool>{m.isSet(column, Matrix::Subscriber), m.isSet(column, Matrix::RootSubscriber),
                                     m.isSet(column, Matrix::ClientRootSubscriber),
                                     m.isSet(column, Matrix::WeakRootSubscriber)};
        });
        EXPECT_EQ(rows, (std::vector<bool>{c.rooted, c.rooted, c.rooted, false}));
    }

    // With its own life cycle, such a server outlives the maker's reference until the channel goes.
    SmartPtr<MemoryBlockDevice> device(new MemoryBlockDevice("kept"));
    mH.run([&] {
        sl::SerializationContext::GetSerializationContext()->PushCallerChannel(caller);
        SmartPtr<BlockDeviceStreamServer>(new BlockDeviceStreamServer(
            *mHomeParent, "", SmartPtr<BlockDeviceLCI>(device.get()), SHARE_ALL, true, "kept", true));
        sl::SerializationContext::GetSerializationContext()->PopCallerChannel();
    });
    EXPECT_NE(mH.run([&] { return device->mObserver; }), nullptr) << "still alive";
    mLink.part();
    EXPECT_TRUE(mH.eventually([&] { return device->mObserver == nullptr; })) << "gone with the channel";
}

TEST_F(FileStreamLink, UnsolicitedEventsFromTheHomeReachNoCacheAndOnlyACloseMayComeWithoutTransaction)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    openForReading(*client, events);
    mH.run([&] {
        mServer->remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onReadBytesEvent, 987654, 0,
                              MemoryAtomList("poison", 6), false, service::events::LAST_PIECE);
        mServer->remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onReadBytesEvent, -1, 1,
                              MemoryAtomList("poison", 6), false, service::events::BLOCK_START);
        mServer->remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOResultEvent, -1, std::string("open4write"),
                              hx::NoError);
        mServer->remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOResultEvent, -1, std::string("close"),
                              hx::sl_ConnectionClosed);
    });
    ASSERT_TRUE(mC.eventually([&] { return events.has("result", -1, "close"); }));
    EXPECT_EQ(mC.run([&] { return mMaster->cache().size(); }), 0u);
    for (const Recorder::Event& e : events.events())
        EXPECT_NE(e.kind, "read");
    EXPECT_FALSE(events.has("result", -1, "open4write"));
    drop(client);
}

TEST_F(FileStreamLink, LosingTheHomeClosesEverySlaveAndEndsItsPendingReads)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    openForReading(*client, events);
    mLink.part();
    ASSERT_TRUE(mC.eventually([&] { return events.has("result", -1, "close"); }));
    mC.run([&] {
        EXPECT_EQ(client->approvedTransaction(), -1);
        EXPECT_EQ(client->eventInSequence(), -1);
        EXPECT_EQ(client->pendingCloseAwait(), -1);
        EXPECT_EQ(client->openCount(), 0u);
        EXPECT_EQ(client->closeCount(), 0u);
        EXPECT_FALSE(client->isOpen());
    });
    EXPECT_EQ(mC.run([&] { return client->read(0, 10); }), -1);
    drop(client);
}

TEST_F(FileStreamLink, StreamsLetGoWhileTheLossOfTheHomeIsHandedOutAreNotReachedAfterwards)
{
    DroppingRecorder first, second;
    SmartPtr<BlockDeviceStreamClient> a = slave(&first), b = slave(&second);
    openForReading(*a, first);
    openForReading(*b, second);
    mC.run([&] {
        first.mHeld = {&a, &b};
        second.mHeld = {&a, &b};
    });
    mLink.part();
    ASSERT_TRUE(mC.eventually([&] { return first.has("result", -1, "close") || second.has("result", -1, "close"); }));
    EXPECT_TRUE(mC.run([&] { return !a && !b; }));
}

// A server with a hash is the master of its hash and keeps a read cache of its own, which
// shows the observer's reset without the link (whose keep-alive the jump of the clock ends).
class FileStreamCachingServer : public FileStreamLink {
protected:
    std::string serverHash() override { return "served"; }
};

TEST_F(FileStreamCachingServer, TheObserverResetsTheCaches180SecondsAfterTheLastReadAtItsNextTick)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    openForReading(*client, events);
    finished(*client, mC.run([&] { return client->read(0, 10); }));
    ASSERT_TRUE(mH.run([&] { return mServer->isMaster() && mServer->isObserving(); }));
    ASSERT_EQ(mH.run([&] { return mServer->cache().size(); }), 1u);
    mTimer.ticks(200); // 3.2 s: still watching
    EXPECT_TRUE(mH.run([&] { return mServer->isObserving(); }));
    EXPECT_EQ(mH.run([&] { return mServer->cache().size(); }), 1u);
    hx::time::test_clock::advance(180000000);
    mTimer.ticks(160); // the next 2500 ms tick comes within 157 ticks
    EXPECT_TRUE(mH.eventually([&] { return !mServer->isObserving() && mServer->cache().size() == 0; }));
    EXPECT_GT(mH.run([&] { return mDevice->mInspections; }), 0);
    drop(client);
}

TEST_F(FileStreamLink, TheLastSubscriberLeavingAnOpenStreamAbortsAndClosesTheDevice)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    openForReading(*client, events);
    ASSERT_TRUE(mH.run([&] { return mDevice->isOpened(); }));
    mC.run([&] { mMaster->unsubscribe(hx::NoError); });
    EXPECT_TRUE(mH.eventually([&] { return !mDevice->isOpened(); }));
    EXPECT_EQ(mH.run([&] { return mDevice->mCloses; }), 1);
    drop(client);
}

// The server's requests run on an owner thread of its own, which the test can hold up.
class FileStreamOnBusyOwner : public FileStreamLink {
protected:
    test_support::Worker mOwner{"stream owner"};
    SmartPtr<demo::CounterServer> mBusyParent = mH.run([&] {
        SmartPtr<demo::CounterServer> parent(new demo::CounterServer("busy", &mOwner.thread()));
        mH->assignObject(parent.get());
        return parent;
    });
    demo::CounterServer& homeParent() override { return *mBusyParent; }
    // Holds the owner thread up until the promise is kept.
    std::promise<void> holdOwner()
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        mOwner.thread().post(hx::delegate::makeFunctorBox([released] { released.wait(); }));
        return release;
    }
    // A slave with block 0 in its cache whose read in block 1 waits for the held owner, and the
    // transactions then open, which the test answers in the home's place.
    struct WaitingRead {
        SmartPtr<BlockDeviceStreamClient> client;
        std::promise<void> release;
        int read = -1;
        std::vector<uint32_t> pending;
    };
    WaitingRead readWaitingForTheHome(Recorder& events)
    {
        WaitingRead waiting;
        waiting.client = slave(&events);
        openForReading(*waiting.client, events);
        finished(*waiting.client, mC.run([&] { return waiting.client->read(0, 10); }));
        waiting.release = holdOwner();
        waiting.read = mC.run([&] { return waiting.client->read(70000, 10); });
        waiting.pending = mC.run([&] { return mMaster->actions().transactions(); });
        return waiting;
    }
};

TEST_F(FileStreamOnBusyOwner, AnAbortCancelsAtOnceWhileTheOwnerIsBusyAndTheCancelledReadIsNeverServed)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    openForReading(*client, events);
    std::promise<void> release = holdOwner();

    const int read = mC.run([&] { return client->read(0, 10); });
    const int close = mC.run([&] { return client->abort(); });
    ASSERT_NE(close, -1);
    // The abort takes effect on the decoding thread while the owner is still held up.
    const bool named = waitUntil([&] { return mServer->canceledCount() == 1; });
    release.set_value();
    ASSERT_TRUE(named);
    EXPECT_TRUE(mC.eventually([&] { return events.has("result", close, "close"); }));
    EXPECT_EQ(deviceReads(), 0) << "the cancelled read was dropped";
    bool cancelled = false;
    for (const Recorder::Event& e : events.events())
        cancelled = cancelled || (e.type == "cancel" && e.error == hx::hx_UserCanceldAction);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(finished(*client, read).second, hx::sl_ConnectionClosed);

    openForReading(*client, events);
    EXPECT_EQ(mH.run([&] { return mServer->canceledCount(); }), 0u) << "an open forgets the cancelled ids";
    EXPECT_EQ(finished(*client, mC.run([&] { return client->read(0, 10); })).first, pattern(10));
    drop(client);
}

TEST_F(FileStreamOnBusyOwner, AbortsNamingIdsThatNeverComeKeepTheCancelledIdsBoundedAndALaterAbortStillCancels)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    openForReading(*client, events);
    std::promise<void> release = holdOwner();

    // A peer's aborts, each naming ids of requests it never sends.
    const size_t bound = BlockDeviceStreamServer::cMaxCanceledIds;
    size_t most = 0;
    for (int abort = 0; abort < 100; ++abort) {
        std::set<int> never;
        for (int i = 0; i < 64; ++i)
            never.insert(1000000 + 64 * abort + i);
        most = std::max(most, mH.run([&] {
            mServer->abortRequest(2000000 + abort, never, false);
            return mServer->canceledCount();
        }));
    }
    EXPECT_LE(most, bound);

    const size_t before = mH.run([&] { return mServer->canceledCount(); });
    const int read = mC.run([&] { return client->read(0, 10); });
    const int close = mC.run([&] { return client->abort(); });
    ASSERT_NE(close, -1);
    const bool named = waitUntil([&] { return mServer->canceledCount() == before + 1; });
    release.set_value();
    ASSERT_TRUE(named);
    EXPECT_TRUE(mC.eventually([&] { return events.has("result", close, "close"); }));
    EXPECT_EQ(deviceReads(), 0) << "the cancelled read was dropped";
    EXPECT_EQ(finished(*client, read).second, hx::sl_ConnectionClosed);
    drop(client);
}

TEST_F(FileStreamOnBusyOwner, OnlyTheHomeAnswersAPendingReadOrClearsTheCache)
{
    Recorder events;
    WaitingRead waiting = readWaitingForTheHome(events);
    SmartPtr<BlockDeviceStreamClient>& client = waiting.client;
    const std::vector<uint32_t>& pending = waiting.pending;
    ASSERT_EQ(pending.size(), 1u) << "the read of block 1 waits for the home";
    const int t = static_cast<int>(pending[0]);
    const size_t heard = events.events().size();

    const struct {
        const char* event;
        std::function<void(BlockDeviceStreamRMI&)> send;
    } cases[] = {
        {"onReadBytesEvent",
         [t](BlockDeviceStreamRMI& s) {
             s.onReadBytesEvent(t, 1, MemoryAtomList("forged", 6), false,
                                static_cast<BlockDeviceStreamRMI::EVENT_PROPERTIES>(service::events::BLOCK_START
                                                                                    | service::events::LAST_PIECE));
         }},
        {"onIOErrorEvent",
         [t](BlockDeviceStreamRMI& s) {
             s.onIOErrorEvent(t, "ioError", "forged", hx::sl_DataContentError, service::events::NO_PROPERTIES);
         }},
        {"onClearCacheEvent", [](BlockDeviceStreamRMI& s) { s.onClearCacheEvent(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        mC.run([&] {
            const sl::CallerChannelScope stranger(mMaster->getHomeChannel() + 1);
            c.send(*mMaster);
        });
        EXPECT_EQ(mC.run([&] { return mMaster->actions().transactions(); }), pending);
        EXPECT_EQ(mC.run([&] { return mMaster->cache().size(); }), 1u) << "block 0 stays, block 1 is not taken";
        EXPECT_EQ(events.events().size(), heard) << "the slave hears nothing";
    }
    waiting.release.set_value();
    EXPECT_EQ(finished(*client, waiting.read).first, pattern(70010).substr(70000));
    mH.run([&] { mServer->sendResetCacheEvent(); });
    EXPECT_TRUE(mC.eventually([&] { return mMaster->cache().size() == 0; })) << "the home's clear";
    drop(client);
}

TEST_F(FileStreamOnBusyOwner, TheHomesAnswerLargerThanABlockPieceEndsTheReadAndStaysOutOfTheCache)
{
    Recorder events;
    WaitingRead waiting = readWaitingForTheHome(events);
    SmartPtr<BlockDeviceStreamClient>& client = waiting.client;
    const std::vector<uint32_t>& pending = waiting.pending;
    ASSERT_EQ(pending.size(), 1u);
    const int t = static_cast<int>(pending[0]);
    const std::string tooLarge(BlockDeviceStreamRMI::cMaxBlockPiece + 1, 'x');
    mC.run([&] {
        const sl::CallerChannelScope home(mMaster->getHomeChannel());
        mMaster->onReadBytesEvent(t, 1, MemoryAtomList(tooLarge.data(), static_cast<uint32_t>(tooLarge.size())), false,
                                  static_cast<BlockDeviceStreamRMI::EVENT_PROPERTIES>(service::events::BLOCK_START
                                                                                      | service::events::LAST_PIECE));
    });
    EXPECT_EQ(mC.run([&] { return mMaster->cache().size(); }), 1u) << "only block 0";
    waiting.release.set_value();
    EXPECT_EQ(finished(*client, waiting.read).second, hx::sl_DataContentError);
    drop(client);
}

TEST_F(FileStreamOnBusyOwner, ACloseWhileAnotherSlaveReadsWaitsForTheOwnReadAndComesInTheSameCall)
{
    Recorder first, second;
    SmartPtr<BlockDeviceStreamClient> a = slave(&first), b = slave(&second);
    openForReading(*a, first);
    openForReading(*b, second);
    std::promise<void> release = holdOwner();

    const int read = mC.run([&] { return a->read(0, 100); });
    EXPECT_EQ(mC.run([&] { return a->getRequestProgress(read); }), std::make_pair(0u, 65536u));
    const int close = mC.run([&] { return a->close(); });
    EXPECT_FALSE(first.has("result", close, "close")) << "deferred while its read is unanswered";
    release.set_value();
    EXPECT_EQ(finished(*a, read).first, pattern(100));
    EXPECT_TRUE(mC.eventually([&] { return first.has("result", close, "close"); }));
    EXPECT_EQ(mH.run([&] { return mDevice->mCloses; }), 0) << "the other slave keeps the file open";
    drop(a);
    drop(b);
}

// The observer's tick against the server's last release on its owner thread. Every tick of
// this process timer is an observer period, and a first entry of the timer lets the owner
// release the server in the very tick in which the server's observer is called for the first
// time, a little later in each round: the tick that enters the observer just as the deletion
// begins (the destructor waits for that tick) must leave the server alone rather than queue
// work on it.
class FileStreamObserverAgainstLastRelease : public ::testing::Test {
protected:
    FileStreamObserverAgainstLastRelease()
    {
        hx::time::LayerTimer::ReleaseSingleton();
        mTimer = new hx::time::LayerTimer(BlockDeviceStreamServer::cObserverPeriodMs,
                                          hx::time::LayerTimer::TickSource::CallerTicks);
        mTimer->SetTimer(hx::time::LayerTimer::QUEUE_FRONT, 0, &FileStreamObserverAgainstLastRelease::onTickBegun,
                         this, 1, nullptr, "tick begun");
        mTicker = std::thread([this] {
            while (!mStop) {
                mTimer->tick();
                // Room for the owner's removal of the observer, which waits until no tick runs.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
    }
    ~FileStreamObserverAgainstLastRelease() override
    {
        mStop = true;
        mTicker.join();
        mOwner.finish();
        hx::time::LayerTimer::ReleaseSingleton();
    }

    static void onTickBegun(void* context, const unsigned long&)
    {
        auto* test = static_cast<FileStreamObserverAgainstLastRelease*>(context);
        test->mTicksBegun.fetch_add(1);
        if (test->mArmed.exchange(false))
            test->mRelease = true;
    }
    // On the owner: a server observing from the next tick on, released in that tick.
    void releaseInTheFirstObservedTick(int delay)
    {
        const int begun = mTicksBegun.load();
        while (mTicksBegun.load() == begun) // the tick's new entries are merged by now
            std::this_thread::yield();
        SmartPtr<BlockDeviceStreamServer> server(
            new BlockDeviceStreamServer(*mParent, "", SmartPtr<BlockDeviceLCI>(mDevice.get()), SHARE_ALL, false,
                                        "observed", false));
        server->startFileObserver();
        mArmed = true;
        while (!mRelease) // spinning, so that the release follows the tick's start at once
            ;
        mRelease = false;
        for (volatile int spin = 0; spin < delay; ++spin)
            ;
        server = SmartPtr<BlockDeviceStreamServer>();
    }

    hx::time::LayerTimer* mTimer = nullptr;
    std::atomic<bool> mStop{false};
    std::atomic<int> mTicksBegun{0};
    std::atomic<bool> mArmed{false};
    std::atomic<bool> mRelease{false};
    test_support::Worker mOwner{"stream owner"};
    SmartPtr<demo::CounterServer> mParent{new demo::CounterServer("owned", &mOwner.thread())};
    SmartPtr<MemoryBlockDevice> mDevice{new MemoryBlockDevice(pattern(1000))};
    std::thread mTicker;
};

TEST_F(FileStreamObserverAgainstLastRelease, ATickMeetingTheDeletionQueuesNoWorkOnTheServer)
{
    // Ten sweeps of the delays at least, and more until some round's tick came before its
    // release: how the rounds fall depends on the machine's load.
    constexpr int cSweep = 200, cLeastSweeps = 10;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int inspections = 0;
    for (int sweep = 0; sweep < cLeastSweeps || (inspections == 0 && std::chrono::steady_clock::now() < deadline);
         ++sweep) {
        for (int delay = 0; delay < cSweep; ++delay)
            mOwner.run([&] { releaseInTheFirstObservedTick(delay); });
        mOwner.run([&] { inspections = mDevice->mInspections; }); // after what the sweep queued
    }
    EXPECT_GT(inspections, 0) << "in some rounds the observer's tick came before the release";
}

class FileStreamOfEmptyDevice : public FileStreamLink {
protected:
    SmartPtr<BlockDeviceLCI> device() override
    {
        mDevice->mData.clear();
        return FileStreamLink::device();
    }
};

TEST_F(FileStreamOfEmptyDevice, BlockZeroIsOneEmptyCompressedPieceWithStartAndEnd)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    openForReading(*client, events);
    const int id = mC.run([&] { return client->read(0, 100); });
    EXPECT_EQ(finished(*client, id), std::make_pair(std::string(), hx::NoError));
    EXPECT_EQ(events.find("read", id).properties, 3);
    drop(client);
}

class FileStreamWithoutDevice : public FileStreamLink {
protected:
    SmartPtr<BlockDeviceLCI> device() override { return {}; }
};

TEST_F(FileStreamWithoutDevice, EveryRequestIsAnsweredWithWrongState)
{
    Recorder events;
    SmartPtr<BlockDeviceStreamClient> client = slave(&events);
    const int id = mC.run([&] { return client->open("read"); });
    ASSERT_TRUE(mC.eventually([&] { return events.has("error", id); }));
    EXPECT_EQ(events.find("error", id).error, hx::sl_WrongState);
    drop(client);
}

} // namespace
