// The clipboard server: the content it keeps by value or by reference, every request answered
// once on its requester's channel, the references it follows only to clipboard servers of its
// own RPC server, the stream servers it makes under a peer's stream name (and the names it
// refuses), and a peer reading a format through a stream over a framed loopback channel.
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "presentation/WeakReferenceData.h"
#include "support/ByteText.h"
#include "support/FramedNodes.h"
#include "support/RemotableTestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using service::ClipboardRMI;
using service::ClipboardServer;
using service::block_device::BlockDeviceStreamServer;
using hx::mem::MemoryAtomList;
using Ref = ClipboardRMI::OwnerRef;
using test_support::bytes;
using test_support::pattern;
using test_support::text;

// What a clipboard object tells its local listeners.
struct Heard : ClipboardRMI::IClipboardEvent {
    void onResultResponse(uint32_t id, hx::ErrorID result) override { add([&] { mResults.emplace_back(id, result); }); }
    void onDataResponse(uint32_t id, const ClipboardRMI::FormatData& data) override
    {
        add([&] { mData.emplace_back(data.first, text(data.second)); });
    }
    void onRenderResponse(uint32_t id, const ClipboardRMI::Sizes& sizes) override
    {
        add([&] { mSizes = sizes; });
    }
    void onChangedContentEvent(const ClipboardRMI::Formats& formats, uint32_t contentId, const Ref&) override
    {
        add([&] { mChanges.emplace_back(formats, contentId); });
    }
    void onDataProgressEvent(uint32_t progress, uint32_t total) override
    {
        add([&] { mProgress.emplace_back(progress, total); });
    }
    template <class F> void add(F f)
    {
        std::lock_guard<std::mutex> hold(mMutex);
        f();
    }
    hx::ErrorID resultOf(uint32_t id)
    {
        std::lock_guard<std::mutex> hold(mMutex);
        for (const auto& [heardId, result] : mResults)
            if (heardId == id)
                return result;
        return hx::sl_TimeOut;
    }
    std::mutex mMutex;
    std::vector<std::pair<uint32_t, hx::ErrorID>> mResults;
    std::vector<std::pair<std::string, std::string>> mData;
    ClipboardRMI::Sizes mSizes;
    std::vector<std::pair<ClipboardRMI::Formats, uint32_t>> mChanges;
    std::vector<std::pair<uint32_t, uint32_t>> mProgress;
};

const int kRequester = 0;
const int kOther = 1;

// A clipboard server "Board" on a recording server; channels 0 and 1 lead to requesters.
struct ServerRig {
    test_support::RecordingServer server{"home", 2};
    SmartPtr<ClipboardServer> board{new ClipboardServer("Board")};
    Heard heard;

    ServerRig()
    {
        EXPECT_TRUE(server->assignObject(board.get()));
        board->subscribeClipboardEvents(&heard);
    }
    ~ServerRig() { board->unsubscribeClipboardEvents(&heard); }
    int channelId(int index) const { return server.channel(index).id(); }
    int sent(int index, const std::string& method) const { return server.channel(index).calls(method); }

    template <class... A> void receive(int index, const std::string& method, A... args)
    {
        test_support::Receiving receiving(server.server(), channelId(index));
        sl::ArgContainer container;
        ((container.mArgs[container.mCount++] = &args), ...);
        board->rawInvoke(method, container);
    }
    void give(const ClipboardRMI::Content& content) { receive(kRequester, "setDataByValueRequest", 1u, content); }
    hx::ErrorID lastResult() const { return heard.mResults.empty() ? hx::sl_TimeOut : heard.mResults.back().second; }
    bool exists(const std::string& path) const { return server->hasObject(path); }
};

const ClipboardRMI::Content cTwoFormats{{"air:text", bytes("hello")}, {"air:html", bytes("<b>hello</b>")}};

} // namespace

TEST(ClipboardServer, ContentByValueIsCachedAnnouncedInOrderAndAnsweredOnTheRequestersChannel)
{
    ServerRig rig;
    EXPECT_FALSE(rig.board->hostsSystemClipboard());
    rig.give(cTwoFormats);
    ASSERT_EQ(rig.heard.mChanges.size(), 1u);
    EXPECT_EQ(rig.heard.mChanges[0].first, (ClipboardRMI::Formats{"air:text", "air:html"}));
    EXPECT_EQ(rig.board->content().size(), 2u);
    EXPECT_EQ(rig.sent(kRequester, "onResultResponse"), 1);
    EXPECT_EQ(rig.sent(kOther, "onResultResponse"), 0);

    rig.receive(kOther, "getDataAsyncRequest", 1u, std::string("air:html"));
    EXPECT_EQ(rig.heard.mData, (std::vector<std::pair<std::string, std::string>>{{"air:html", "<b>hello</b>"}}));
    EXPECT_EQ(rig.sent(kOther, "onDataResponse"), 1) << "equal requester ids get their own answers";

    rig.receive(kRequester, "renderDataAsyncRequest", 2u, ClipboardRMI::Formats{"air:text"});
    EXPECT_EQ(rig.heard.mSizes, (ClipboardRMI::Sizes{{"air:text", 5}, {"air:html", 12}})) << "every cached format";

    rig.receive(kRequester, "getDataAsyncRequest", 3u, std::string("air:rtf"));
    EXPECT_EQ(rig.lastResult(), hx::hx_WrongFormat);
    EXPECT_EQ(rig.sent(kRequester, "onDataResponse"), 0);
    rig.receive(kRequester, "renderDataAsyncRequest", 4u, ClipboardRMI::Formats{"air:rtf"});
    EXPECT_EQ(rig.lastResult(), hx::hx_WrongFormat);

    const uint32_t firstContent = rig.heard.mChanges[0].second;
    rig.receive(kRequester, "clearAsyncRequest", 5u);
    EXPECT_TRUE(rig.board->content().empty());
    ASSERT_EQ(rig.heard.mChanges.size(), 2u);
    EXPECT_TRUE(rig.heard.mChanges[1].first.empty());
    EXPECT_NE(rig.heard.mChanges[1].second, firstContent);
    EXPECT_EQ(rig.lastResult(), hx::NoError);
    EXPECT_TRUE(rig.board->pendingRequests().empty()) << "every request answered once";
}

// A reference from the wire is followed only to a clipboard server of this RPC server that
// holds its content itself; for any other name a render request answers that the holder cannot
// be reached, and the data, never cached, answers hx_WrongFormat.
TEST(ClipboardServer, ReferencesLeadOnlyToClipboardServersOfThisServerThatHoldTheirContent)
{
    ServerRig rig;
    SmartPtr<ClipboardServer> holder(new ClipboardServer("Holder"));
    ASSERT_TRUE(rig.server->assignObject(holder.get()));
    holder->setClipboardData(cTwoFormats);
    SmartPtr<demo::CounterServer> stranger(new demo::CounterServer("Stranger"));
    ASSERT_TRUE(rig.server->assignObject(stranger.get()));
    SmartPtr<ClipboardServer> chained(new ClipboardServer("Chained"));
    ASSERT_TRUE(rig.server->assignObject(chained.get()));
    chained->setClipboardRef({"air:text"}, 9, sl::presentation::WeakReferenceData::createWeakReference(*holder));

    const struct {
        const char* what;
        Ref source;
        hx::ErrorID rendered;
        hx::ErrorID expected;
    } cases[] = {
        {"a holder by value", sl::presentation::WeakReferenceData::createWeakReference(*holder), hx::NoError,
         hx::NoError},
        {"another kind of object", sl::presentation::WeakReferenceData::createWeakReference(*stranger),
         hx::sl_CannotResolveRoute, hx::hx_WrongFormat},
        {"a name leading nowhere", sl::presentation::WeakReferenceData::createWeakReference("peer/Nobody", "ZozClipboard"),
         hx::sl_CannotResolveRoute, hx::hx_WrongFormat},
        {"a holder that refers on", sl::presentation::WeakReferenceData::createWeakReference(*chained),
         hx::sl_CannotResolveRoute, hx::hx_WrongFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.receive(kRequester, "setDataByReferenceRequest", 1u, ClipboardRMI::Formats{"air:text"}, 4u, c.source);
        EXPECT_TRUE(rig.board->content().empty()) << "a new reference empties the cache";
        rig.receive(kRequester, "renderDataAsyncRequest", 2u, ClipboardRMI::Formats{"air:text"});
        EXPECT_EQ(rig.lastResult(), c.rendered);
        MemoryAtomList out;
        EXPECT_EQ(rig.board->getData(out, "air:text"), c.expected);
        EXPECT_EQ(text(out), c.expected == hx::NoError ? "hello" : "");
    }
    EXPECT_EQ(rig.heard.mChanges.back(), std::make_pair(ClipboardRMI::Formats{"air:text"}, 4u));
}

TEST(ClipboardServer, TheSystemClipboardHostHandsContentToTheLocalClipboardAndKeepsNone)
{
    test_support::RecordingServer server("home", 1);
    SmartPtr<ClipboardServer> system(new ClipboardServer("peer/SystemClipboard"));
    ASSERT_TRUE(server->assignObject(system.get()));
    Heard heard;
    system->subscribeClipboardEvents(&heard);
    EXPECT_TRUE(system->hostsSystemClipboard());
    system->setClipboardData(cTwoFormats);
    EXPECT_TRUE(heard.mChanges.empty());
    EXPECT_TRUE(system->content().empty());
    MemoryAtomList out;
    EXPECT_EQ(system->getData(out, "air:text"), hx::hx_WrongFormat);

    // A change of the local clipboard is announced, except one this server made itself.
    system->onClipboardChanged(nullptr, {"air:text", service::ClipboardFormats::MELKO_PRESERVED}, 1);
    EXPECT_TRUE(heard.mChanges.empty());
    system->onClipboardChanged(nullptr, {"air:text"}, 2);
    ASSERT_EQ(heard.mChanges.size(), 1u);
    EXPECT_EQ(heard.mChanges[0].first, ClipboardRMI::Formats{"air:text"});
    system->unsubscribeClipboardEvents(&heard);
}

TEST(ClipboardServer, StreamNamesGetAMasterOnceThenSlavesAndForeignNamesAreRefused)
{
    ServerRig rig;
    rig.give(cTwoFormats);
    const uint32_t content = rig.board->contentId();
    const auto ask = [&](const std::string& name, const std::string& format) {
        rig.receive(kRequester, "createStreamRequest", 7u, name, format, content);
        return rig.lastResult();
    };
    ASSERT_EQ(ask("s1", "air:text"), hx::NoError);
    EXPECT_TRUE(rig.exists("s1_m"));
    EXPECT_TRUE(rig.exists("s1"));
    EXPECT_EQ(ask("s2", "air:text"), hx::NoError);
    EXPECT_TRUE(rig.exists("s2"));
    EXPECT_FALSE(rig.exists("s2_m")) << "the key's master serves the second name too";
    EXPECT_EQ(ask("s1", "air:text"), hx::NoError) << "its own slave is reused";

    SmartPtr<demo::CounterServer> stranger(new demo::CounterServer("Other"));
    ASSERT_TRUE(rig.server->assignObject(stranger.get()));
    const struct {
        std::string name;
        std::string format;
        hx::ErrorID expected;
    } refused[] = {
        {"Other", "air:text", hx::sl_WrongType},    // not a stream server
        {"Board", "air:text", hx::sl_WrongType},    // the clipboard itself
        {"s1_m", "air:text", hx::sl_WrongType},     // a master, not a slave
        {"s1", "air:html", hx::sl_WrongType},       // a stream over another format
        {"../x", "air:text", hx::hx_WrongParameter}, // a path, not a name
        {"", "air:text", hx::hx_WrongParameter},
        {"s3", "air:rtf", hx::hx_WrongFormat},      // nothing to stream
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.name, c.format), c.expected);
    }
    EXPECT_TRUE(rig.exists("Other"));
    EXPECT_FALSE(rig.exists("Other_m"));
    EXPECT_FALSE(rig.exists("s3"));
    EXPECT_TRUE(rig.board->pendingRequests().empty());
}

namespace {

SmartPtr<sl::TypeRepository> homeTypes()
{
    SmartPtr<sl::TypeRepository> types = demo::testTypes();
    ClipboardServer::configureTypeRepository(*types);
    return types;
}

SmartPtr<sl::TypeRepository> clientTypes()
{
    SmartPtr<sl::TypeRepository> types = demo::testTypes();
    service::ClipboardClient::configureTypeRepository(*types);
    return types;
}

} // namespace

// H hosts "Board" (not the system clipboard); C reaches it through a clipboard client, hears
// the content's names in order, reads a 1 MiB format through a stream the home made, and has
// its own system clipboard render the format with a copy job.
TEST(ClipboardServer, APeerReadsAFormatThroughTheStreamItAskedTheHomeFor)
{
    test_support::FramedNode home("H", homeTypes());
    test_support::FramedNode peer("C", clientTypes());
    test_support::FramedLink link(home, peer);
    ASSERT_TRUE(link.joined());
    SmartPtr<ClipboardServer> board = home.place<ClipboardServer>("Board");
    SmartPtr<service::ClipboardClient> client = peer.place<service::ClipboardClient>("H/Board");
    ASSERT_TRUE(board && client);
    Heard heard;
    peer.run([&] {
        client->setWorkBehaviour(sl::IS_CLIENT);
        client->subscribeClipboardEvents(&heard);
        return client->subscribe(sl::LifeCycleCfg());
    });
    ASSERT_TRUE(peer.eventually([&] { return (client->getSubscribtionState() & sl::IExternizable::Subscribed) != 0; }));

    const std::string large = pattern(1 << 20);
    home.run([&] { board->setClipboardData({{"air:text", bytes(large)}, {"air:url", bytes("melko:x")}}); });
    ASSERT_TRUE(peer.eventually([&] { return !heard.mChanges.empty(); }));
    EXPECT_EQ(heard.mChanges[0].first, (ClipboardRMI::Formats{"air:text", "air:url"}));
    const uint32_t content = heard.mChanges[0].second;

    auto created = peer.run([&] { return client->createStream("air:text", content); });
    service::ClipboardClient::Stream& stream = created.first;
    const uint32_t id = created.second;
    ASSERT_TRUE(peer.eventually([&] { return heard.resultOf(id) == hx::NoError; }));
    const int opened = peer.run([&] { return stream->open("read"); });
    ASSERT_GE(opened, 0);
    ASSERT_TRUE(peer.eventually([&] { return stream->isOpen(); }));
    const int read = peer.run([&] { return stream->read(0, large.size()); });
    ASSERT_TRUE(peer.eventually([&] { return stream->getFinishedReadRequest(read).second != hx::hx_FileDoesNotExists; }));
    const auto received = peer.run([&] {
        const auto finished = stream->getFinishedReadRequest(read);
        return std::make_pair(finished.first ? text(*finished.first) : std::string(), finished.second);
    });
    EXPECT_EQ(received.second, hx::NoError);
    EXPECT_TRUE(received.first == large) << "byte for byte, " << received.first.size() << " bytes";

    // C's own system clipboard is given the content by reference; when its local clipboard
    // asks for the format, the render job copies it from H, and the progress goes back to
    // (0, 0) once the job is done.
    SmartPtr<ClipboardServer> system = peer.place<ClipboardServer>("SystemClipboard");
    ASSERT_TRUE(system);
    Heard progress;
    peer.run([&] {
        Ref source;
        ClipboardRMI::Formats formats;
        client->getClipboardFormats(formats, source);
        system->subscribeClipboardEvents(&progress);
        system->setClipboardRef(formats, content, source);
        system->onClipboardRendering(SmartPtr<service::ClipboardLCI>(), {"air:text"}, false);
    });
    ASSERT_TRUE(peer.eventually([&] {
        std::lock_guard<std::mutex> hold(progress.mMutex);
        return !progress.mProgress.empty() && progress.mProgress.back() == std::make_pair(0u, 0u);
    }));
    const ClipboardRMI::Content rendered = peer.run([&] { return system->content(); });
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_TRUE(text(rendered.front().second) == large) << "byte for byte";
    peer.run([&] {
        std::lock_guard<std::mutex> hold(progress.mMutex);
        EXPECT_EQ(std::count(progress.mProgress.begin(), progress.mProgress.end(), std::make_pair(0u, 0u)), 1);
        EXPECT_GT(progress.mProgress.front().first + progress.mProgress.front().second, 0u)
            << "the job's progress came before";
    });

    peer.run([&] {
        system->unsubscribeClipboardEvents(&progress);
        system = {};
        client->unsubscribeClipboardEvents(&heard);
        stream = {};
        client = {};
    });
    home.run([&] { board = {}; });
}
