// The clipboard object between peers: its type record and type words, the way requests and
// responses travel through a client, a proxy and a home with their transaction ids, the
// events that mirror the home's content, the loss of the home, the system-clipboard name rule
// and the stream keys.
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "log/FullLog.h"
#include "presentation/TypeRepository.h"
#include "support/ConsoleLog.h"
#include "support/RemotableTestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using service::ClipboardRMI;
using Ref = ClipboardRMI::OwnerRef;

const int kHome = 0;
const int kFirst = 1;
const int kSecond = 2;

// One clipboard object on a server with three channels: channel 0 leads to its home (unless
// it is the home), 1 and 2 to requesters subscribed to it.
struct RmiRig {
    test_support::RecordingServer server{"viewer", 3};
    SmartPtr<ClipboardRMI> clipboard;

    explicit RmiRig(sl::BehaviourTraitsConstants role) : clipboard(new ClipboardRMI("peer/Board"))
    {
        EXPECT_TRUE(server->assignObject(clipboard.get()));
        clipboard->setWorkBehaviour(role);
        if (role != sl::IS_SERVER)
            clipboard->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                            channelId(kHome), false, hx::NoError);
        for (int requester : {kFirst, kSecond})
            clipboard->mSubscribtionStateMatrix.Set(channelId(requester), sl::IExternizable::Subscriber);
    }

    int channelId(int index) const { return server.channel(index).id(); }
    int sent(int index, const std::string& method) const { return server.channel(index).calls(method); }
    std::string lastText(int index) const { return server.channel(index).lastText(); }
    int sentAnywhere(const std::string& method) const
    {
        return sent(kHome, method) + sent(kFirst, method) + sent(kSecond, method);
    }

    // Runs the method as the RPC server runs one received on the channel.
    template <class... A> void receive(int index, const std::string& method, A... args)
    {
        test_support::Receiving receiving(server.server(), channelId(index));
        sl::ArgContainer container;
        ((container.mArgs[container.mCount++] = &args), ...);
        clipboard->rawInvoke(method, container);
    }
};

// Whether a package carries the transaction id (written as the signed "xs:int" it travels as).
bool carriesId(const std::string& text, uint32_t id)
{
    return text.find("val=\"" + std::to_string(static_cast<int32_t>(id)) + "\"") != std::string::npos;
}

// Keeps what reaches it, in order; may leave the object from inside a call.
struct RmiListener : ClipboardRMI::IClipboardEvent {
    void onResultResponse(uint32_t id, hx::ErrorID result) override { mResults.emplace_back(id, result); }
    void onDataResponse(uint32_t id, const ClipboardRMI::FormatData& data) override { mData.emplace_back(id, data.first); }
    void onRenderResponse(uint32_t id, const ClipboardRMI::Sizes&) override { mRenders.push_back(id); }
    void onDataProgressEvent(uint32_t progress, uint32_t total) override { mProgress.emplace_back(progress, total); }
    void onChangedContentEvent(const ClipboardRMI::Formats& formats, uint32_t contentId, const Ref&) override
    {
        mChanges.emplace_back(formats, contentId);
        if (mLeaveFrom)
            mLeaveFrom->unsubscribeClipboardEvents(this);
        if (mAskFromAnotherThread) {
            // Would wait for ever if the object's lock were still held for writing here.
            std::thread reader([this] { mSeenContentId = mAskFromAnotherThread->contentId(); });
            reader.join();
        }
    }
    std::vector<std::pair<uint32_t, hx::ErrorID>> mResults;
    std::vector<std::pair<uint32_t, std::string>> mData;
    std::vector<uint32_t> mRenders;
    std::vector<std::pair<uint32_t, uint32_t>> mProgress;
    std::vector<std::pair<ClipboardRMI::Formats, uint32_t>> mChanges;
    ClipboardRMI* mLeaveFrom = nullptr;
    ClipboardRMI* mAskFromAnotherThread = nullptr;
    uint32_t mSeenContentId = 0;
};

// Leaves the object in its destructor, as the clipboard's own listeners do. Its result call
// waits at a gate, then leaves the object itself too.
struct GatedListener : ClipboardRMI::IClipboardEvent {
    explicit GatedListener(ClipboardRMI* board) : mBoard(board) { mBoard->subscribeClipboardEvents(this); }
    ~GatedListener() override
    {
        mDestroying.set_value();
        mBoard->unsubscribeClipboardEvents(this);
    }
    void onResultResponse(uint32_t, hx::ErrorID) override
    {
        mEntered.set_value();
        mGate.wait();
        mBoard->unsubscribeClipboardEvents(this);
    }
    ClipboardRMI* const mBoard;
    std::promise<void> mEntered;
    std::shared_future<void> mGate;
    std::promise<void> mDestroying;
};

const ClipboardRMI::FormatData cTextData{"air:text", hx::mem::MemoryAtomList("abc", 3)};

} // namespace

TEST(ClipboardRMI, TheRecordListsTheElevenMethodsTheFivePropertiesAndTheEightConstants)
{
    const sl::TypeInfo* record = ClipboardRMI::getStaticTypeInfo();
    EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName), "ZozClipboardRMI");
    EXPECT_EQ(record->GetXmlName(), "ZozClipboard") << "the role suffix is not part of the wire name";
    EXPECT_EQ(record->GetBaseClass(), sl::IExternizable::getStaticTypeInfo());
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), uint64_t(sl::IS_INTERFACE));
    ASSERT_TRUE(record->GetClassVersion());

    using Label = sl::AddressLabel;
    const std::vector<std::pair<std::string, int>> methods{
        {"getDataAsyncRequest", Label::REQUEST},    {"setDataByReferenceRequest", Label::REQUEST},
        {"setDataByValueRequest", Label::REQUEST},  {"clearAsyncRequest", Label::REQUEST},
        {"createStreamRequest", Label::REQUEST},    {"renderDataAsyncRequest", Label::REQUEST},
        {"onDataResponse", Label::RESPONSE},        {"onRenderResponse", Label::RESPONSE},
        {"onResultResponse", Label::RESPONSE},      {"onDataProgressEvent", Label::EVENT},
        {"onChangedContentEvent", Label::EVENT}};
    std::vector<std::pair<std::string, int>> listed;
    for (const sl::MethodInfo* method : record->GetMethods())
        listed.emplace_back(method->GetName(), method->GetRole());
    EXPECT_EQ(listed, methods);

    const std::vector<std::string> properties{
        "mHostsSystemClipboard", "mFormats",    "mRefSource",       "mProgress",         "mTotal",
        "cSystemClipboardName",  "cDragAndDropClipboardName",       "BITMAP_FORMAT",     "FILE_LIST_FORMAT",
        "HTML_FORMAT",           "RICH_TEXT_FORMAT",                "TEXT_FORMAT",       "URL_FORMAT"};
    std::vector<std::string> members;
    for (const sl::PropertyInfo* property : record->GetProperties())
        members.push_back(property->GetName());
    EXPECT_EQ(members, properties) << "MELKO_PRESERVED is not published";
    EXPECT_EQ(record->GetProperty("mFormats")->GetType()->GetXmlName(), "sl:array[xs:string]");

    // The factory configures: the system-clipboard check runs on the given name.
    const SmartPtr<ClipboardRMI> made(
        dynamic_cast<ClipboardRMI*>(record->GetFactory()("peer/SystemClipboard", sl::IS_SERVER, false, 0, 0)));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->hostsSystemClipboard());
    EXPECT_EQ(made->contentId(), ClipboardRMI::cNoId);
}

// The endpoint asks for "ZozClipboard"; the object's own word is "ZozClipboardRMI". Both meet
// at the word without its role suffix, where each side finds the class of its role.
TEST(ClipboardRMI, EveryClipboardTypeWordCreatesTheClassOfTheAskedRole)
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    service::ClipboardServer::configureTypeRepository(*types);
    service::ClipboardClient::configureTypeRepository(*types);
    for (const char* word : {"ZozClipboard", "ZozClipboardRMI", "ZozClipboardServer", "ZozClipboardClient"}) {
        SCOPED_TRACE(word);
        const SmartPtr<sl::ISerializable> server(
            types->Create(word, sl::IS_SERVER, "SystemClipboard", false, sl::LifeCycleCfg()));
        const SmartPtr<sl::ISerializable> client(
            types->Create(word, sl::IS_CLIENT, "ClipboardClient", false, sl::LifeCycleCfg()));
        EXPECT_TRUE(dynamic_cast<service::ClipboardServer*>(server.get()));
        EXPECT_TRUE(dynamic_cast<service::ClipboardClient*>(client.get()));
        const auto* home = dynamic_cast<ClipboardRMI*>(server.get());
        ASSERT_TRUE(home);
        EXPECT_TRUE(home->hostsSystemClipboard());
    }
}

TEST(ClipboardRMI, AClientSendsItsRequestsHomeAndHearsTheAnswersUnderItsOwnIds)
{
    RmiRig rig(sl::IS_CLIENT);
    RmiListener listener;
    rig.clipboard->subscribeClipboardEvents(&listener);

    const uint32_t id = rig.clipboard->setClipboardData({cTextData});
    EXPECT_EQ(rig.sent(kHome, "setDataByValueRequest"), 1);
    EXPECT_TRUE(carriesId(rig.lastText(kHome), id));
    EXPECT_EQ(rig.sent(kFirst, "setDataByValueRequest") + rig.sent(kSecond, "setDataByValueRequest"), 0);
    const uint32_t asked = rig.clipboard->getClipboardDataAsync("air:text");
    EXPECT_EQ(rig.clipboard->pendingRequests(), (std::vector<uint32_t>{id, asked}));

    rig.receive(kHome, "onResultResponse", id, hx::hx_WrongFormat);
    rig.receive(kHome, "onDataResponse", asked, cTextData);
    EXPECT_EQ(listener.mResults, (std::vector<std::pair<uint32_t, hx::ErrorID>>{{id, hx::hx_WrongFormat}}));
    EXPECT_EQ(listener.mData, (std::vector<std::pair<uint32_t, std::string>>{{asked, "air:text"}}));
    EXPECT_EQ(rig.clipboard->lastClipboardError(), hx::hx_WrongFormat);
    EXPECT_EQ(rig.sentAnywhere("onResultResponse") + rig.sentAnywhere("onDataResponse"), 0) << "nothing relayed";
    EXPECT_TRUE(rig.clipboard->pendingRequests().empty());

    rig.clipboard->clearAsync();
    EXPECT_EQ(rig.clipboard->lastClipboardError(), hx::NoError) << "every entry call clears it";
    rig.clipboard->unsubscribeClipboardEvents(&listener);
}

TEST(ClipboardRMI, AProxyRelaysUnderAFreshIdAndAnswersOnTheRequestersChannelAlone)
{
    RmiRig rig(sl::IS_PROXY);
    RmiListener listener;
    rig.clipboard->subscribeClipboardEvents(&listener);

    rig.receive(kFirst, "getDataAsyncRequest", uint32_t(7), std::string("air:text"));
    rig.receive(kSecond, "clearAsyncRequest", uint32_t(7));
    EXPECT_EQ(rig.sent(kHome, "getDataAsyncRequest"), 1);
    EXPECT_EQ(rig.sent(kHome, "clearAsyncRequest"), 1);
    const std::vector<uint32_t> travelling = rig.clipboard->pendingRequests();
    ASSERT_EQ(travelling.size(), 2u);
    EXPECT_NE(travelling[0], 7u);
    EXPECT_NE(travelling[1], 7u);
    const uint32_t data = travelling[0];
    const uint32_t clear = travelling[1];
    EXPECT_FALSE(carriesId(rig.lastText(kHome), 7));
    EXPECT_TRUE(carriesId(rig.lastText(kHome), clear));

    rig.receive(kHome, "onDataResponse", data, cTextData);
    EXPECT_EQ(rig.sent(kFirst, "onDataResponse"), 1);
    EXPECT_TRUE(carriesId(rig.lastText(kFirst), 7)) << "the requester sees its own id";
    EXPECT_EQ(rig.sent(kSecond, "onDataResponse") + rig.sent(kHome, "onDataResponse"), 0);
    rig.receive(kHome, "onResultResponse", clear, hx::NoError);
    EXPECT_EQ(rig.sent(kSecond, "onResultResponse"), 1);
    EXPECT_EQ(rig.sent(kFirst, "onResultResponse"), 0);
    EXPECT_EQ(listener.mData, (std::vector<std::pair<uint32_t, std::string>>{{data, "air:text"}}))
        << "the proxy's own listeners hear the id as received";
    rig.clipboard->unsubscribeClipboardEvents(&listener);
}

// Ids are unique per process only: two requesters may use the same one.
TEST(ClipboardRMI, AHomeRecordsRequestsWithoutSendingAndAnswersEachRequesterOnItsOwnChannel)
{
    RmiRig rig(sl::IS_SERVER);
    rig.receive(kFirst, "getDataAsyncRequest", uint32_t(7), std::string("air:text"));
    rig.receive(kSecond, "getDataAsyncRequest", uint32_t(7), std::string("air:html"));
    EXPECT_EQ(rig.sentAnywhere("getDataAsyncRequest"), 0);
    const std::vector<uint32_t> keys = rig.clipboard->pendingRequests();
    ASSERT_EQ(keys.size(), 2u) << "the second request does not replace the first";

    rig.clipboard->onDataResponse(keys[1], {"air:html", hx::mem::MemoryAtomList("<b>", 3)});
    EXPECT_EQ(rig.sent(kSecond, "onDataResponse"), 1);
    EXPECT_TRUE(carriesId(rig.lastText(kSecond), 7));
    EXPECT_NE(rig.lastText(kSecond).find("air:html"), std::string::npos);
    EXPECT_EQ(rig.sent(kFirst, "onDataResponse"), 0);
    rig.clipboard->onDataResponse(keys[0], cTextData);
    EXPECT_EQ(rig.sent(kFirst, "onDataResponse"), 1);
    EXPECT_NE(rig.lastText(kFirst).find("air:text"), std::string::npos);
    EXPECT_EQ(rig.sent(kHome, "onDataResponse"), 0);
}

TEST(ClipboardRMI, UnknownIdsAreLoggedOnceAndNeverRelayed)
{
    RmiRig rig(sl::IS_PROXY);
    RmiListener listener;
    rig.clipboard->subscribeClipboardEvents(&listener);
    test_support::ConsoleLog log(hx::LogError);
    rig.receive(kFirst, "clearAsyncRequest", ClipboardRMI::cNoId);
    const std::vector<uint32_t> unknown{ClipboardRMI::cNoId, 12345};
    std::vector<std::string> logged;
    for (const uint32_t id : unknown) {
        rig.receive(kHome, "onResultResponse", id, hx::hx_WrongParameter);
        logged.push_back(log.take());
    }
    log.stop();
    EXPECT_TRUE(rig.clipboard->pendingRequests().empty()) << "the id 4294967295 is not recorded";
    EXPECT_TRUE(carriesId(rig.lastText(kHome), ClipboardRMI::cNoId));
    for (size_t i = 0; i < unknown.size(); ++i) {
        SCOPED_TRACE(unknown[i]);
        const std::string line = "received an unregistered  transactionId: " + std::to_string(unknown[i]);
        const size_t first = logged[i].find(line);
        ASSERT_NE(first, std::string::npos) << logged[i];
        EXPECT_EQ(logged[i].find(line, first + 1), std::string::npos) << "one record";
    }
    EXPECT_EQ(rig.sentAnywhere("onResultResponse"), 0);
    EXPECT_EQ(listener.mResults.size(), 2u) << "the listeners still hear them";
    EXPECT_EQ(rig.clipboard->lastClipboardError(), hx::hx_WrongParameter);
    rig.clipboard->unsubscribeClipboardEvents(&listener);
}

TEST(ClipboardRMI, AnswersReceivedFromAChannelThatIsNotTheHomeAreRefused)
{
    const struct {
        const char* answer;
        std::function<void(RmiRig&, int, uint32_t)> receive;
    } cases[] = {
        {"onResultResponse", [](RmiRig& rig, int from, uint32_t id) { rig.receive(from, "onResultResponse", id, hx::hx_WrongFormat); }},
        {"onDataResponse", [](RmiRig& rig, int from, uint32_t id) { rig.receive(from, "onDataResponse", id, cTextData); }},
        {"onRenderResponse",
         [](RmiRig& rig, int from, uint32_t id) {
             rig.receive(from, "onRenderResponse", id, ClipboardRMI::Sizes{{"air:text", 3u}});
         }},
    };
    for (const auto role : {sl::IS_CLIENT, sl::IS_PROXY, sl::IS_SERVER})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.answer) + " on role " + std::to_string(role));
            RmiRig rig(role);
            RmiListener listener;
            rig.clipboard->subscribeClipboardEvents(&listener);
            rig.receive(kSecond, "renderDataAsyncRequest", uint32_t(7), ClipboardRMI::Formats{"air:text"});
            const std::vector<uint32_t> pending = rig.clipboard->pendingRequests();
            ASSERT_EQ(pending.size(), 1u);
            c.receive(rig, kFirst, pending[0]);
            EXPECT_EQ(rig.clipboard->pendingRequests(), pending);
            EXPECT_EQ(rig.sentAnywhere(c.answer), 0) << "nothing relayed";
            EXPECT_TRUE(listener.mResults.empty() && listener.mData.empty() && listener.mRenders.empty());
            EXPECT_EQ(rig.clipboard->lastClipboardError(), hx::NoError);
            if (role != sl::IS_SERVER) {
                c.receive(rig, kHome, pending[0]);
                EXPECT_TRUE(rig.clipboard->pendingRequests().empty()) << "the home's answer is taken";
                EXPECT_EQ(listener.mResults.size() + listener.mData.size() + listener.mRenders.size(), 1u);
            }
            rig.clipboard->unsubscribeClipboardEvents(&listener);
        }
}

TEST(ClipboardRMI, LosingTheHomeEndsEveryOpenRequestOfAClientInIdOrder)
{
    for (const auto role : {sl::IS_CLIENT, sl::IS_PROXY, sl::IS_SERVER}) {
        SCOPED_TRACE(role);
        RmiRig rig(role);
        RmiListener listener;
        rig.clipboard->subscribeClipboardEvents(&listener);
        std::vector<uint32_t> ids{rig.clipboard->clearAsync(), rig.clipboard->renderDataAsync({"air:text"}),
                                  rig.clipboard->getClipboardDataAsync("air:url")};
        const std::vector<uint32_t> open = rig.clipboard->pendingRequests();
        rig.clipboard->onObjectHomeDisconnected(hx::sl_ConnectionClosed);
        if (role != sl::IS_CLIENT) {
            EXPECT_TRUE(listener.mResults.empty());
            EXPECT_EQ(rig.clipboard->pendingRequests(), open);
        } else {
            std::sort(ids.begin(), ids.end());
            std::vector<std::pair<uint32_t, hx::ErrorID>> expected;
            for (uint32_t id : ids)
                expected.emplace_back(id, hx::sl_ConnectionClosed);
            EXPECT_EQ(listener.mResults, expected);
            EXPECT_TRUE(rig.clipboard->pendingRequests().empty());
            EXPECT_EQ(rig.clipboard->lastClipboardError(), hx::sl_ConnectionClosed);
        }
        rig.clipboard->unsubscribeClipboardEvents(&listener);
    }
}

TEST(ClipboardRMI, EventsMirrorTheHomesContentAndTravelOnOffAClient)
{
    for (const auto role : {sl::IS_CLIENT, sl::IS_PROXY}) {
        SCOPED_TRACE(role);
        RmiRig rig(role);
        RmiListener leaving;
        leaving.mLeaveFrom = rig.clipboard.get();
        RmiListener asking;
        asking.mAskFromAnotherThread = rig.clipboard.get();
        rig.clipboard->subscribeClipboardEvents(&leaving);
        rig.clipboard->subscribeClipboardEvents(&asking);

        const Ref source = sl::presentation::WeakReferenceData::createWeakReference("peer/Board", "ZozClipboard");
        rig.receive(kHome, "onChangedContentEvent", ClipboardRMI::Formats{"air:text", "air:html"}, uint32_t(26), source);
        rig.receive(kHome, "onDataProgressEvent", uint32_t(5), uint32_t(9));
        rig.receive(kHome, "onChangedContentEvent", ClipboardRMI::Formats{"air:url"}, uint32_t(27), source);

        ClipboardRMI::Formats formats;
        Ref held;
        rig.clipboard->getClipboardFormats(formats, held);
        EXPECT_EQ(formats, ClipboardRMI::Formats{"air:url"});
        EXPECT_EQ(held.get(), source.get());
        EXPECT_EQ(rig.clipboard->contentId(), 27u);
        EXPECT_EQ(rig.clipboard->progress(), 5u);
        EXPECT_EQ(rig.clipboard->total(), 9u);
        EXPECT_EQ(leaving.mChanges.size(), 1u) << "a listener that left in its call hears nothing more";
        EXPECT_EQ(asking.mChanges.size(), 2u);
        EXPECT_EQ(asking.mSeenContentId, 27u) << "listeners run after the lock is released";
        const int relayed = role == sl::IS_CLIENT ? 0 : 1;
        for (int requester : {kFirst, kSecond}) {
            EXPECT_EQ(rig.sent(requester, "onChangedContentEvent"), 2 * relayed);
            EXPECT_EQ(rig.sent(requester, "onDataProgressEvent"), relayed);
        }
        rig.clipboard->unsubscribeClipboardEvents(&asking);
    }
}

// Only the home announces content and progress: a peer that is not the home changes neither
// what a home announces nor what a copy mirrors, and its event goes nowhere.
TEST(ClipboardRMI, EventsFromAChannelThatIsNotTheHomeChangeNothingAndTravelNowhere)
{
    for (const auto role : {sl::IS_SERVER, sl::IS_PROXY, sl::IS_CLIENT}) {
        SCOPED_TRACE(role);
        RmiRig rig(role);
        RmiListener listener;
        rig.clipboard->subscribeClipboardEvents(&listener);

        const Ref source = sl::presentation::WeakReferenceData::createWeakReference("peer/Board", "ZozClipboard");
        rig.receive(kFirst, "onChangedContentEvent", ClipboardRMI::Formats{"air:text"}, uint32_t(7), source);
        rig.receive(kFirst, "onDataProgressEvent", uint32_t(5), uint32_t(9));

        ClipboardRMI::Formats formats;
        Ref held;
        rig.clipboard->getClipboardFormats(formats, held);
        EXPECT_TRUE(formats.empty());
        EXPECT_FALSE(held);
        EXPECT_EQ(rig.clipboard->contentId(), ClipboardRMI::cNoId);
        EXPECT_EQ(rig.clipboard->progress(), 0u);
        EXPECT_EQ(rig.clipboard->total(), 0u);
        EXPECT_TRUE(listener.mChanges.empty());
        EXPECT_TRUE(listener.mProgress.empty());
        EXPECT_EQ(rig.sentAnywhere("onChangedContentEvent"), 0);
        EXPECT_EQ(rig.sentAnywhere("onDataProgressEvent"), 0);
        rig.clipboard->unsubscribeClipboardEvents(&listener);
    }
}

TEST(ClipboardRMI, OnlyTheLastPathComponentSystemClipboardHostsTheSystemClipboard)
{
    const struct {
        const char* name;
        bool hosts;
    } cases[] = {{"SystemClipboard", true},   {"a/b/SystemClipboard", true}, {"SystemClipboard2", false},
                 {"systemclipboard", false},  {"SystemClipboard/x", false},  {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SmartPtr<ClipboardRMI> named(new ClipboardRMI(std::string(c.name)));
        EXPECT_EQ(named->hostsSystemClipboard(), c.hosts);
        const SmartPtr<ClipboardRMI> configured(new ClipboardRMI);
        configured->configure(c.name, sl::IS_CLIENT, false, 0, 0);
        EXPECT_EQ(configured->hostsSystemClipboard(), c.hosts);
    }
}

TEST(ClipboardRMI, StreamKeysNameFormatContentAndLocation)
{
    test_support::RecordingServer server("viewer");
    const SmartPtr<ClipboardRMI> system(new ClipboardRMI("peer/SystemClipboard"));
    EXPECT_TRUE(server->assignObject(system.get()));
    const SmartPtr<ClipboardRMI> bare(new ClipboardRMI("Board"));
    const struct {
        const ClipboardRMI* clipboard;
        std::string format;
        uint32_t contentId;
        std::string key;
    } cases[] = {
        {system.get(), "air:bitmap", 26, "air:bitmap-$1a@peer/"},
        {system.get(), "air:text", 0, "air:text-$0@peer/"},
        {system.get(), "air:file list", 0xFFFFFFFE, "air:file list-$fffffffe@peer/"},
        {bare.get(), "air:html", 255, "air:html-$ff@"},
        {bare.get(), std::string(300, 'f'), 1, std::string(254, 'f')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.clipboard->createHash(c.format, c.contentId), c.key);
    }
}

TEST(ClipboardRMI, AListenerDestroyedDuringItsCallOnAnotherThreadIsDestroyedOnlyAfterTheCallReturns)
{
    RmiRig rig(sl::IS_CLIENT);
    std::promise<void> open;
    auto* listener = new GatedListener(rig.clipboard.get());
    listener->mGate = open.get_future().share();
    std::future<void> entered = listener->mEntered.get_future();
    std::future<void> destroying = listener->mDestroying.get_future();

    const uint32_t first = rig.clipboard->clearAsync();
    std::thread notifying([&] { rig.clipboard->onResultResponse(first, hx::NoError); });
    entered.wait();
    std::future<void> destroyed = std::async(std::launch::async, [listener] { delete listener; });
    destroying.wait();
    // Only a destruction that does not wait can be seen finished here; a slow machine merely
    // lets it be seen later.
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the listener went while its call was still running";
    // The call leaves the object itself, which must not wait for its own call.
    open.set_value();
    notifying.join();
    destroyed.wait();

    RmiListener later;
    rig.clipboard->subscribeClipboardEvents(&later);
    rig.clipboard->onResultResponse(rig.clipboard->clearAsync(), hx::NoError);
    EXPECT_EQ(later.mResults.size(), 1u) << "the destroyed listener is out of the set";
    rig.clipboard->unsubscribeClipboardEvents(&later);
}
