// The clipboard copy job and the clipboard server's render job: a local source handing its
// bytes over inside start, a remote source read through a stream over framed loopback
// channels in blocks of 131072 bytes (exact multiples needing one more empty read, answers
// that come out of order appended in order, a cancel during reading, a source that sends more
// than it announced or than the job's limit), and the server rendering formats for the local
// clipboard with its progress report going back to (0, 0) once the job is done.
#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "clipboard/CopyClipboard.h"
#include "presentation/WeakReferenceData.h"
#include "support/ByteText.h"
#include "support/FramedNodes.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using service::ClipboardRMI;
using service::ClipboardServer;
using service::CopyClipboard;
using service::Job;
using sl::presentation::WeakReferenceData;
using test_support::bytes;
using test_support::pattern;
using test_support::text;

// What a job tells its listener, with the job's own view at that moment.
struct JobEnds : Job::IJobEvent {
    void onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result) override
    {
        unsigned int first = 0;
        unsigned int succeeded = 0;
        unsigned long progress = 0;
        unsigned long total = 0;
        job->getProgress(first, succeeded, progress, total);
        std::lock_guard<std::mutex> hold(mMutex);
        mEnds.push_back({result, job->isDone(), succeeded, progress});
    }
    struct End {
        hx::ErrorID result;
        bool done;
        unsigned int succeeded;
        unsigned long progress;
    };
    size_t count()
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mEnds.size();
    }
    std::mutex mMutex;
    std::vector<End> mEnds;
};

struct ProgressReports : ClipboardRMI::IClipboardEvent {
    void onDataProgressEvent(uint32_t progress, uint32_t total) override
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mReports.emplace_back(progress, total);
    }
    std::vector<std::pair<uint32_t, uint32_t>> reports()
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mReports;
    }
    std::mutex mMutex;
    std::vector<std::pair<uint32_t, uint32_t>> mReports;
};

const ClipboardRMI::Content cHolderContent{{"air:text", bytes("hello")}, {"air:html", bytes("<b>hello</b>")}};

// A holder "Holder" with two formats by value on a recording server.
struct CopySourceRig {
    test_support::RecordingServer server{"home", 1};
    SmartPtr<ClipboardServer> holder{new ClipboardServer("Holder")};
    JobEnds ends;

    CopySourceRig()
    {
        EXPECT_TRUE(server->assignObject(holder.get()));
        holder->setClipboardData(cHolderContent);
    }
    ClipboardRMI::OwnerRef source() const { return WeakReferenceData::createWeakReference(*holder); }
};

} // namespace

TEST(CopyClipboard, ALocalSourceFinishesInsideStartAndADoneJobStartsAFreshRun)
{
    CopySourceRig rig;
    SmartPtr<CopyClipboard> job(new CopyClipboard());
    job->setListener(&rig.ends);
    EXPECT_TRUE(job->isIdle());

    EXPECT_EQ(job->start(rig.server.server().get(), rig.source(), "air:rtf", rig.holder->contentId()), hx::NoError);
    ASSERT_EQ(rig.ends.count(), 1u) << "the listener is told before start returns";
    EXPECT_EQ(rig.ends.mEnds[0].result, hx::hx_WrongFormat);
    EXPECT_TRUE(job->isDone());

    EXPECT_EQ(job->start(rig.server.server().get(), rig.source(), "air:html", rig.holder->contentId()), hx::NoError);
    ASSERT_EQ(rig.ends.count(), 2u);
    const JobEnds::End& end = rig.ends.mEnds[1];
    EXPECT_EQ(end.result, hx::NoError) << "a fresh run keeps no error of the last";
    EXPECT_FALSE(end.done) << "the listener is told while the job is finishing";
    EXPECT_EQ(end.succeeded, 0u);
    EXPECT_EQ(end.progress, 12u);
    EXPECT_EQ(text(job->data()), "<b>hello</b>");
    unsigned int first = 0, succeeded = 0;
    unsigned long progress = 0, total = 0;
    job->getProgress(first, succeeded, progress, total);
    EXPECT_EQ(succeeded, 1u) << "once finished, a successful copy";
    job->setListener(nullptr);
}

TEST(CopyClipboard, SourcesThatAreNoClipboardServerOfThisServerEndTheRunWithTheirError)
{
    CopySourceRig rig;
    SmartPtr<demo::CounterServer> stranger(new demo::CounterServer("Stranger"));
    ASSERT_TRUE(rig.server->assignObject(stranger.get()));
    const struct {
        const char* what;
        ClipboardRMI::OwnerRef source;
        hx::ErrorID expected;
    } cases[] = {
        {"another kind of object", WeakReferenceData::createWeakReference(*stranger), hx::sl_WrongType},
        {"no reference", ClipboardRMI::OwnerRef(), hx::sl_CannotResolveRoute},
        {"a node nobody knows", WeakReferenceData::createWeakReference("nowhere/Board", "ZozClipboard"),
         hx::sl_CannotResolveRoute},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartPtr<CopyClipboard> job(new CopyClipboard());
        job->setListener(&rig.ends);
        EXPECT_EQ(job->start(rig.server.server().get(), c.source, "air:text", 0), c.expected);
        ASSERT_FALSE(rig.ends.mEnds.empty());
        EXPECT_EQ(rig.ends.mEnds.back().result, c.expected);
        EXPECT_TRUE(job->isDone());
        job->setListener(nullptr);
    }
}

// The system clipboard host renders a format of a content named by reference for the local
// clipboard; the 200 ms timer reports the progress and goes back to (0, 0) once.
TEST(ClipboardRenderJob, RendersForTheLocalClipboardAndReportsProgressBackToZeroOnce)
{
    test_support::SteppedTimer stepped;
    CopySourceRig rig;
    SmartPtr<ClipboardServer> system(new ClipboardServer("SystemClipboard"));
    ASSERT_TRUE(rig.server->assignObject(system.get()));
    ProgressReports progress;
    system->subscribeClipboardEvents(&progress);
    system->setClipboardRef({"air:text", "air:html"}, rig.holder->contentId(), rig.source());

    system->onClipboardRendering(SmartPtr<service::ClipboardLCI>(), {"air:text"}, false);
    ASSERT_EQ(system->content().size(), 1u);
    EXPECT_EQ(text(system->content().front().second), "hello");
    EXPECT_EQ(progress.reports(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}}))
        << "reported while the job is finishing";
    stepped.ticks(13);
    EXPECT_EQ(progress.reports().back(), std::make_pair(0u, 0u));
    const size_t reports = progress.reports().size();
    EXPECT_EQ(reports, 2u);
    stepped.ticks(40);
    EXPECT_EQ(progress.reports().size(), reports) << "later ticks stay silent";

    // A second format comes through the same job; a result for another content is dropped.
    system->onClipboardRendering(SmartPtr<service::ClipboardLCI>(), {"air:text", "air:html"}, false);
    EXPECT_EQ(system->content().size(), 2u);
    SmartPtr<CopyClipboard> stale(new CopyClipboard());
    stale->start(rig.server.server().get(), rig.source(), "air:rtf-stale", rig.holder->contentId() + 1);
    system->onJobIOResultEvent(SmartPtr<Job>(stale.get()), hx::NoError);
    EXPECT_EQ(system->content().size(), 2u);
    system->unsubscribeClipboardEvents(&progress);
}

namespace {

// The answers the system clipboard object gives itself: each hand-over of the cache to the
// local clipboard is a placement by value, answered 0.
struct Placements : ClipboardRMI::IClipboardEvent {
    void onResultResponse(uint32_t, hx::ErrorID result) override
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mResults.push_back(result);
    }
    std::vector<hx::ErrorID> results()
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mResults;
    }
    std::mutex mMutex;
    std::vector<hx::ErrorID> mResults;
};

} // namespace

// Once the formats the local clipboard asked for are rendered (or were there already, or it
// says they are rendered), the cache goes to the local clipboard, once; when none came, not.
TEST(ClipboardRenderJob, TheRenderedCacheGoesToTheLocalClipboardOnceEveryFormatIsIn)
{
    const struct {
        const char* what;
        ClipboardRMI::Formats first;
        ClipboardRMI::Formats asked;
        bool alreadyRendered;
        size_t handOvers;
    } cases[] = {
        {"two formats fetched one after the other", {}, {"air:text", "air:html"}, false, 1},
        {"every format cached before", {"air:text"}, {"air:text"}, false, 1},
        {"the local clipboard has them rendered", {}, {"air:text"}, true, 1},
        {"no format the holder has", {}, {"air:rtf"}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::SteppedTimer stepped;
        CopySourceRig rig;
        SmartPtr<ClipboardServer> system(new ClipboardServer("SystemClipboard"));
        ASSERT_TRUE(rig.server->assignObject(system.get()));
        system->setClipboardRef({"air:text", "air:html", "air:rtf"}, rig.holder->contentId(), rig.source());
        if (!c.first.empty()) {
            system->onClipboardRendering(SmartPtr<service::ClipboardLCI>(), c.first, false);
            stepped.ticks(40);
        }
        Placements placements;
        system->subscribeClipboardEvents(&placements);

        system->onClipboardRendering(SmartPtr<service::ClipboardLCI>(), c.asked, c.alreadyRendered);
        stepped.ticks(40);
        EXPECT_EQ(placements.results(), std::vector<hx::ErrorID>(c.handOvers, hx::NoError));
        system->unsubscribeClipboardEvents(&placements);
    }
}

// A new content ends the rendering of the old one: what came of it goes nowhere, and the local
// clipboard keeps the new content.
TEST(ClipboardRenderJob, AContentThatChangesWhileItRendersIsNotHandedOver)
{
    test_support::SteppedTimer stepped;
    CopySourceRig rig;
    SmartPtr<ClipboardServer> system(new ClipboardServer("SystemClipboard"));
    ASSERT_TRUE(rig.server->assignObject(system.get()));
    system->setClipboardRef({"air:text", "air:html"}, rig.holder->contentId(), rig.source());
    system->onClipboardRendering(SmartPtr<service::ClipboardLCI>(), {"air:text", "air:html"}, false);
    ASSERT_EQ(system->content().size(), 1u) << "the first format came inside the request";

    system->setClipboardRef({"air:rtf"}, rig.holder->contentId() + 1, rig.source());
    Placements placements;
    system->subscribeClipboardEvents(&placements);
    stepped.ticks(40);
    EXPECT_TRUE(placements.results().empty());
    EXPECT_TRUE(system->content().empty());
    system->unsubscribeClipboardEvents(&placements);
}

namespace {

SmartPtr<sl::TypeRepository> copyNodeTypes()
{
    SmartPtr<sl::TypeRepository> types = demo::testTypes();
    ClipboardServer::configureTypeRepository(*types);
    service::ClipboardClient::configureTypeRepository(*types);
    return types;
}

// A home that answers every render request with the size list it is given, whatever it holds.
class MisstatingBoard : public ClipboardServer {
public:
    using ClipboardServer::ClipboardServer;
    void renderDataAsyncRequest(uint32_t id, const Formats& formats) override
    {
        const uint32_t own = forwardRequest(&ClipboardRMI::renderDataAsyncRequest, id, formats);
        onRenderResponse(own, mAnnounced);
    }
    Sizes mAnnounced;
};

// H hosts the clipboard "Board"; C runs the copy jobs, with a clipboard client of H/Board.
class RemoteCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(link.joined());
        board = home.place<ClipboardServer>("Board");
        client = peer.place<service::ClipboardClient>("H/Board");
        ASSERT_TRUE(board && client);
        peer.run([&] {
            client->setWorkBehaviour(sl::IS_CLIENT);
            return client->subscribe(sl::LifeCycleCfg());
        });
        ASSERT_TRUE(peer.eventually([&] { return (client->getSubscribtionState() & sl::IExternizable::Subscribed) != 0; }));
        job = new CopyClipboard();
        job->setListener(&ends);
    }
    void TearDown() override
    {
        job->setListener(nullptr);
        peer.run([&] {
            job = {};
            stream = {};
            client = {};
        });
        home.run([&] {
            board = {};
            liar = {};
        });
    }
    // Gives the board one format and answers the content's id as the client heard it.
    uint32_t give(const std::string& data)
    {
        home.run([&] { board->setClipboardData({{"air:text", bytes(data)}}); });
        const uint32_t content = home.run([&] { return board->contentId(); });
        EXPECT_TRUE(peer.eventually([&] { return client->contentId() == content; }));
        return content;
    }
    ClipboardRMI::OwnerRef boardOnPeer()
    {
        ClipboardRMI::Formats formats;
        ClipboardRMI::OwnerRef source;
        peer.run([&] { client->getClipboardFormats(formats, source); });
        return source;
    }
    hx::ErrorID copy(const ClipboardRMI::OwnerRef& source, uint32_t content)
    {
        const size_t before = ends.count();
        EXPECT_EQ(peer.run([&] { return job->start(&*peer, source, "air:text", content); }), hx::NoError);
        EXPECT_TRUE(peer.eventually([&] { return ends.count() > before && job->isDone(); }));
        return ends.count() > before ? ends.mEnds.back().result : hx::sl_TimeOut;
    }
    std::string received() { return peer.run([&] { return text(job->data()); }); }

    test_support::FramedNode home{"H", copyNodeTypes()};
    test_support::FramedNode peer{"C", copyNodeTypes()};
    test_support::FramedLink link{home, peer};
    SmartPtr<ClipboardServer> board;
    SmartPtr<MisstatingBoard> liar;
    SmartPtr<service::ClipboardClient> client;
    service::ClipboardClient::Stream stream;
    SmartPtr<CopyClipboard> job;
    JobEnds ends;
};

} // namespace

TEST_F(RemoteCopy, ReadsTheFormatByteForByteUntilAShortBlock)
{
    const size_t block = CopyClipboard::cReadSize;
    for (const size_t size : {block * 2, block * 3 + 7, size_t(5), size_t(0)}) {
        SCOPED_TRACE(size);
        const std::string data = pattern(size);
        const uint32_t content = give(data);
        EXPECT_EQ(copy(boardOnPeer(), content), hx::NoError);
        EXPECT_TRUE(received() == data) << received().size() << " bytes";
    }
}

// Another stream of the same key read the second block range before: the job's second read
// is answered from the shared cache at once, before its first.
TEST_F(RemoteCopy, AnAnswerThatOvertakesTheFirstReadIsAppendedAfterIt)
{
    const size_t block = CopyClipboard::cReadSize;
    const std::string data = pattern(block * 2 + 100);
    const uint32_t content = give(data);
    const auto created = peer.run([&] { return client->createStream("air:text", content); });
    stream = created.first;
    ASSERT_GE(peer.run([&] { return stream->open("read"); }), 0);
    const int early = peer.run([&] { return stream->read(block, block); });
    ASSERT_TRUE(peer.eventually([&] { return stream->getFinishedReadRequest(early).second != hx::hx_FileDoesNotExists; }));

    EXPECT_EQ(copy(boardOnPeer(), content), hx::NoError);
    EXPECT_TRUE(received() == data) << received().size() << " bytes";
}

TEST_F(RemoteCopy, ACancelDuringReadingAbortsTheStreamAndKeepsNothing)
{
    const uint32_t content = give(pattern(CopyClipboard::cReadSize * 8));
    const ClipboardRMI::OwnerRef source = boardOnPeer();
    peer.run([&] {
        EXPECT_EQ(job->start(&*peer, source, "air:text", content), hx::NoError);
        EXPECT_EQ(job->start(&*peer, source, "air:text", content), hx::sl_WrongState) << "a run is in progress";
        job->cancel();
    });
    ASSERT_TRUE(peer.eventually([&] { return job->isDone(); }));
    ASSERT_EQ(ends.count(), 1u);
    EXPECT_EQ(ends.mEnds[0].result, hx::hx_UserCanceldAction);
    EXPECT_TRUE(received().empty());
}

// A source whose bytes exceed the size it announced for the format, or the job's limit
// whatever it announced, is not read on; up to the limit a copy without an announced size is
// whole.
TEST_F(RemoteCopy, BytesBeyondTheAnnouncedSizeOrTheLimitEndTheCopyWithADataError)
{
    const uint64_t block = CopyClipboard::cReadSize;
    const uint64_t limit = block * 2;
    liar = home.place<MisstatingBoard>("Liar");
    ASSERT_TRUE(liar);
    const ClipboardRMI::OwnerRef source = WeakReferenceData::createWeakReference("H/Liar", "ZozClipboardServer");
    const struct {
        const char* what;
        ClipboardRMI::Sizes announced;
        uint64_t held;
        hx::ErrorID expected;
    } cases[] = {
        {"more than announced", {{"air:text", 1000}}, block * 3, hx::sl_DataContentError},
        {"no size announced", {}, block * 3, hx::sl_DataContentError},
        {"size 0 announced", {{"air:text", 0}}, block * 3, hx::sl_DataContentError},
        {"a size beyond the limit announced", {{"air:text", 0xFFFFFFFFu}}, block * 3, hx::sl_DataContentError},
        {"no size announced, the limit exactly", {}, limit, hx::NoError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = pattern(c.held);
        home.run([&] {
            liar->mAnnounced = c.announced;
            liar->setClipboardData({{"air:text", bytes(data)}});
        });
        const uint32_t content = home.run([&] { return liar->contentId(); });
        peer.run([&] {
            job->setListener(nullptr);
            job = new CopyClipboard(limit);
            job->setListener(&ends);
        });
        EXPECT_EQ(copy(source, content), c.expected);
        EXPECT_TRUE(received() == (c.expected == hx::NoError ? data : std::string())) << received().size() << " bytes";
    }
}
