// Screen sharing from end to end over loopback. A sharing side's window manager (plain relay
// store, working as the server) shows one desktop whose bitmap content the test encoder feeds;
// a relay node between it and the viewers keeps a relay manager of the plain relay store; the
// viewers are window managers of the registered store and of the painting-only store that
// subscribe through the relay. Every party is an RPC server on a work thread of its own in this
// process, joined to its neighbour by a framed TCP channel on 127.0.0.1. The relay places one
// viewer in the fastest speed group and one in the slowest, whose small credit makes it catch up
// over many passes; the layer timer is stepped by the test on a frozen clock. Every viewer that
// took a whole picture (the first two, a late joiner, one whose channel reopened) paints it as
// close to the drawn frame as the codec gets, a photograph's DCT tiles included.
//
// Every node pings its channels, as the product's nodes do: a channel end closes a connection
// on which nothing arrived for 15 s of that clock, and a viewer, like the relay towards the
// sharing side, otherwise only listens. Waits are bounded by progress, not by wall time: the
// slow viewer's catch-up takes hundreds of passes, however busy the machine is.
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"
#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "support/BmpContentEncoder.h"
#include "support/FramePsnr.h"
#include "support/FramedNodes.h"
#include "support/PlacedWindow.h"
#include "support/SteppedTimer.h"
#include "support/SyntheticFrames.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using LoopPlain = service::WindowTypeStore4Proxy;
using LoopRegistered = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using LoopPaintingOnly = service::WindowTypeStore4Proxy_w_Paint_Proxy;
using LoopPlainContent = LoopPlain::WindowBmpContent;
using test_support::BmpContentEncoder;
using test_support::FramedLink;
using test_support::FramedNode;
using test_support::kFrameHeight;
using test_support::kFrameWidth;

const hx::Rect kLoopFrameTiles(0, 0, (kFrameWidth + 15) / 16, (kFrameHeight + 15) / 16);
// An opaque window above the shared picture, on whole cells (48 pixels): the cells below it
// are hidden while it shows.
const hx::Rect kLoopCover(480, 288, 960, 576);
const hx::Rect kLoopCoverTiles(kLoopCover.left / 16, kLoopCover.top / 16, kLoopCover.right / 16, kLoopCover.bottom / 16);

// The sharing side's window manager: the home the relay subscribes to is a server.
class LoopSharingManager : public LoopPlain::WindowManager {
    SL_REFLECTED_CLASS(LoopSharingManager, "test::LoopSharingManager")
public:
    static void describe(sl::ClassDescription<LoopSharingManager>& c)
    {
        c.base<LoopPlain::WindowManager>();
        service::window_manager::addBehaviour(c.record(), sl::IS_SERVER);
        c.xmlName("WindowManagerServer");
    }
};

// A repository in which the store is registered as the viewer registers its own.
SmartPtr<sl::TypeRepository> loopTypes(const std::vector<const sl::TypeInfo*>& list)
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    types->SetType(list, static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
    return types;
}

// Runs the event as the RPC server runs a received one: through the object's record.
template <class... A> void loopEvent(sl::IExternizable& object, const std::string& method, A... args)
{
    sl::ArgContainer container;
    ((container.mArgs[container.mCount++] = &args), ...);
    EXPECT_EQ(object.rawInvoke(method, container), hx::NoError) << method;
}

template <class Node> SmartPtr<Node> loopWindow(uint32_t id, const hx::Rect& place, service::SHOW_STATE show, int z)
{
    return test_support::placedWindow<Node>(id, place, show, BmpContentEncoder::kFillColor, z);
}

// The bitmap content of the manager's desktop "A", null before it arrived.
template <class Store, class Manager>
const service::WindowBmpContentRMI<Store>* loopContentOf(const Manager& manager)
{
    const auto desktops = manager.desktops();
    const auto desktop = desktops.find("A");
    if (desktop == desktops.end() || !desktop->second.root)
        return nullptr;
    return dynamic_cast<const service::WindowBmpContentRMI<Store>*>(desktop->second.root->properties().mContent.get());
}

// A viewer: its own RPC server joined to the relay node, and a window manager of its store that
// subscribes to the sharing side's manager through the relay.
template <class Store> class LoopViewer {
public:
    using Manager = typename Store::WindowManager;

    // `types` is the store's list.
    LoopViewer(const std::string& name, const std::vector<const sl::TypeInfo*>& types, FramedNode& relay,
           const FramedNode::WhileWaiting& whileWaiting)
        : mNode(name, loopTypes(types), whileWaiting, FramedNode::Pings::Sent), mLink(std::make_unique<FramedLink>(relay, mNode))
    {
    }
    ~LoopViewer()
    {
        mNode.run([&] {
            if (mManager)
                mManager->unsubscribe(hx::NoError);
            mManager = nullptr;
        });
    }

    bool joined() const { return mLink->joined(); }
    // Closes the viewer's channel and opens a new one to the relay.
    void reconnect(FramedNode& relay)
    {
        mLink.reset();
        mLink = std::make_unique<FramedLink>(relay, mNode);
    }
    // The channel by which the relay reaches this viewer: its client index there.
    int clientIndex() const { return mLink->channelOfA(); }

    // Subscribes the manager (a new one the first time) as the viewer endpoint does: working as
    // a proxy and a client of its store.
    hx::ErrorID subscribe()
    {
        return mNode.run([&] {
            if (!mManager) {
                mManager = new Manager;
                mManager->configure("R/S/wm", static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT),
                                    false, 0, 0);
                if (!mNode->assignObject(mManager.get()))
                    return hx::sl_WrongState;
            }
            return mManager->subscribe(sl::LifeCycleCfg());
        });
    }
    // The QUV8 text of the tiles of the content's display bitmap; empty before it arrived.
    std::string tiles(const hx::Region& region)
    {
        return mNode.run([&] {
            const auto* content = loopContentOf<Store>(*mManager);
            return content ? test_support::shownTilesText(content->mDisplayBitmap, region) : std::string();
        });
    }
    // Tile bytes the viewer's content received so far.
    int32_t received()
    {
        return mNode.run([&] { return mManager ? mManager->sharedClientControl()->dataIn() : 0; });
    }
    // The desktop as the manager paints it.
    SmartPtr<hx::Bitmap> painted()
    {
        SmartPtr<hx::Bitmap> target(new hx::Bitmap(kFrameWidth, kFrameHeight, false, 0));
        target->PushState();
        target->SetClipping(hx::Region(hx::Rect(0, 0, kFrameWidth, kFrameHeight)));
        mNode.run([&] { mManager->Paint(*target, 0); });
        return target;
    }

private:
    FramedNode mNode;
    std::unique_ptr<FramedLink> mLink;
    SmartPtr<Manager> mManager;
};

class BmpRelayLoopback : public ::testing::Test {
protected:
    test_support::SteppedTimer mTimer;
    const FramedNode::WhileWaiting mServeTimer = [this] { mTimer.timer().ProcessPendingCallbacks(); };
    FramedNode mSharer{"S", loopTypes(service::WindowManager::GetProxy_StaticTypeInfo()), mServeTimer,
                       FramedNode::Pings::Sent};
    FramedNode mRelay{"R", loopTypes(service::WindowManager::GetProxy_StaticTypeInfo()), mServeTimer,
                      FramedNode::Pings::Sent};
    FramedLink mUpstream{mSharer, mRelay};
    SmartPtr<LoopSharingManager> mHome;
    SmartPtr<LoopPlain::WindowNode> mCover;
    SmartPtr<LoopPlainContent> mPicture;
    SmartPtr<LoopPlain::WindowManager> mRelayManager;
    BmpContentEncoder mEncoder;
    const test_support::SyntheticFrame* mShown = nullptr;
    std::vector<std::pair<hx::Region, std::string>> mExpected;
    std::unique_ptr<LoopViewer<LoopRegistered>> mFast;
    std::unique_ptr<LoopViewer<LoopPaintingOnly>> mSlow;

    // The sharing side shows the chrome frame below the cover window; the relay has it whole
    // (but for the hidden cells); then the fast viewer and the slow one join.
    void SetUp() override
    {
        ASSERT_TRUE(mUpstream.joined());
        mSharer.run([&] {
            mHome = new LoopSharingManager;
            mHome->configure("wm", sl::IS_SERVER, false, 0, 0);
        });
        ASSERT_TRUE(mSharer.run([&] { return mSharer->assignObject(mHome.get()); }));
        mSharer.run([&] {
            SmartPtr<LoopPlain::WindowNode> root =
                loopWindow<LoopPlain::WindowNode>(1, hx::Rect(0, 0, kFrameWidth, kFrameHeight), service::SHOW_STATE::SHOW_CONTENT, 0);
            mPicture = new LoopPlainContent;
            root->properties().mContent = mPicture;
            mHome->OnAddDesktopEvent("A", root, false, BmpContentEncoder::kFillColor);
            mHome->OnSelectDesktopEvent("A");
            mCover = loopWindow<LoopPlain::WindowNode>(2, kLoopCover, service::SHOW_STATE::SHOW_SHAPE, 1);
            loopEvent(*root, "OnAddChildEvent", mCover);
        });
        share(test_support::chromeFrame());

        mRelay.run([&] {
            mRelayManager = new LoopPlain::WindowManager;
            mRelayManager->configure("S/wm", sl::IS_PROXY, false, 0, 0);
        });
        ASSERT_TRUE(mRelay.run([&] { return mRelay->assignObject(mRelayManager.get()); }));
        ASSERT_EQ(mRelay.run([&] { return mRelayManager->subscribe(sl::LifeCycleCfg()); }), hx::NoError);
        ASSERT_TRUE(stepUntil([&] { return relayShows(visibleTiles()); })) << "the relay got no picture";

        mFast = std::make_unique<LoopViewer<LoopRegistered>>("V", service::WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(), mRelay, mServeTimer);
        mSlow = std::make_unique<LoopViewer<LoopPaintingOnly>>("W", service::WindowManager::GetProxy_w_Painting_StaticTypeInfo(), mRelay, mServeTimer);
        ASSERT_TRUE(mFast->joined() && mSlow->joined());
        ASSERT_EQ(mFast->subscribe(), hx::NoError);
        ASSERT_EQ(mSlow->subscribe(), hx::NoError);
        placeInSpeedGroup(mSlow->clientIndex(), 4);
    }
    void TearDown() override
    {
        mFast.reset();
        mSlow.reset();
        mRelay.run([&] {
            mRelayManager->unsubscribe(hx::NoError);
            mRelayManager = nullptr;
        });
        mSharer.run([&] {
            mCover = nullptr;
            mPicture = nullptr;
            mHome = nullptr;
        });
    }

    // The sharing side's content receives the frame's updates from the encoder.
    void share(const test_support::SyntheticFrame& frame)
    {
        const std::vector<test_support::BandUpdate> updates = mEncoder.encode(frame);
        mSharer.run([&] {
            for (const test_support::BandUpdate& update : updates)
                test_support::deliverUpdate(*mPicture, update);
        });
        mShown = &frame;
        mExpected.clear();
    }
    void showCover(bool shown)
    {
        mSharer.run([&] {
            loopEvent(*mCover, "OnSetShowStateEvent", shown ? service::SHOW_STATE::SHOW_SHAPE : service::SHOW_STATE::HIDDEN);
        });
    }

    // Lets the timers run, by default one speed-group pass (64 ms) at a time, until `done` holds,
    // and fails once the relay and the viewers received nothing for kStalledPasses passes. The
    // slow viewer's credit allows a few hundred bytes a pass, so a whole frame takes hundreds of
    // passes. Each step waits for the sharing side's and the relay's threads to run the pass: a
    // relay tick that finds the previous one still queued is dropped, and a busy machine would
    // otherwise thin out the passes.
    bool stepUntil(const std::function<bool()>& done, int ticksPerStep = 4)
    {
        static constexpr int kStalledPasses = 200;
        static constexpr int kMostPasses = 5000;
        int64_t lastReceived = -1;
        for (int quiet = 0, pass = 0; quiet < kStalledPasses && pass < kMostPasses; ++quiet, ++pass) {
            mTimer.ticks(ticksPerStep);
            mSharer.run([] {});
            mRelay.run([] {});
            if (done())
                return true;
            const int64_t nowReceived = received();
            if (nowReceived != lastReceived)
                quiet = 0;
            lastReceived = nowReceived;
        }
        return false;
    }
    // Tile bytes the relay and the viewers received so far; they grow while the pipeline moves.
    int64_t received()
    {
        int64_t bytes = mRelay.run([&] { return mRelayManager ? mRelayManager->sharedClientControl()->dataIn() : 0; });
        if (mFast)
            bytes += mFast->received();
        if (mSlow)
            bytes += mSlow->received();
        return bytes;
    }
    // The relay's client becomes a member of the group once the relay took it in (at its next
    // full broadcast), before any pass gave it credit: the timer steps one tick at a time.
    void placeInSpeedGroup(int client, int group)
    {
        ASSERT_TRUE(stepUntil([&] {
            return mRelay.run([&] {
                service::SharedClientControl& control = *mRelayManager->sharedClientControl();
                if (!control.client(client))
                    return false;
                control.PlaceInSpeedGroup(client, group);
                return true;
            });
        }, 1));
    }

    hx::Region visibleTiles() const
    {
        hx::Region tiles(kLoopFrameTiles);
        return tiles.Subtract(hx::Region(kLoopCoverTiles));
    }
    // What the encoder shows in the tiles, kept until the next frame.
    const std::string& expectedTiles(const hx::Region& region)
    {
        for (const auto& known : mExpected)
            if (known.first.equals(region))
                return known.second;
        mExpected.emplace_back(region, test_support::shownTilesText(mEncoder.shown(), region));
        return mExpected.back().second;
    }
    bool relayShows(const hx::Region& region)
    {
        const std::string expected = expectedTiles(region);
        return mRelay.run([&] {
            const auto* content = loopContentOf<LoopPlain>(*mRelayManager);
            return content && test_support::shownTilesText(content->mDisplayBitmap, region) == expected;
        });
    }
    template <class Store> bool shows(LoopViewer<Store>& viewer, const hx::Region& region)
    {
        return viewer.tiles(region) == expectedTiles(region);
    }

    // The viewer's painted desktop is the encoder's picture to the pixel outside the DCT tiles
    // (palette and true colour), and as close to the drawn frame as the codec gets.
    template <class Store> void expectPaintedAsShared(LoopViewer<Store>& viewer, double psnr)
    {
        hx::Bitmap expected(kFrameWidth, kFrameHeight, false, 0);
        mEncoder.paintShown(expected);
        const SmartPtr<hx::Bitmap> painted = viewer.painted();
        EXPECT_EQ(test_support::mismatchesOutsideDct(mEncoder.shown(), expected, *painted), 0);
        EXPECT_GE(test_support::framePsnr(*mShown, *painted), psnr) << mShown->name;
    }
};

TEST_F(BmpRelayLoopback, BothSpeedGroupsConvergeOnEveryFrameAndHiddenCellsFollowWhenTheyShow)
{
    // The slow viewer first: it is the one that lags.
    ASSERT_TRUE(stepUntil([&] { return shows(*mSlow, visibleTiles()) && shows(*mFast, visibleTiles()); }));
    EXPECT_NE(mFast->tiles(hx::Region(kLoopCoverTiles)), expectedTiles(hx::Region(kLoopCoverTiles)))
        << "the hidden cells are not sent";

    showCover(false);
    const hx::Region all(kLoopFrameTiles);
    ASSERT_TRUE(stepUntil([&] { return shows(*mSlow, all) && shows(*mFast, all); }));
    // The chrome frame has palette, true-colour and DCT tiles.
    expectPaintedAsShared(*mFast, 50);
    expectPaintedAsShared(*mSlow, 50);
}

} // namespace

namespace {

// Each scenario is a suite of its own, so that they run side by side: each takes a minute or more.
class BmpRelayLoopbackJoining : public BmpRelayLoopback {};
class BmpRelayLoopbackReopening : public BmpRelayLoopback {};

TEST_F(BmpRelayLoopbackJoining, ALateJoinerCatchesUpAndEveryViewerTakesTheNextChange)
{
    ASSERT_TRUE(stepUntil([&] { return shows(*mSlow, visibleTiles()) && shows(*mFast, visibleTiles()); }));

    LoopViewer<LoopRegistered> late("X", service::WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(), mRelay,
                                    mServeTimer);
    ASSERT_TRUE(late.joined());
    ASSERT_EQ(late.subscribe(), hx::NoError);
    ASSERT_TRUE(stepUntil([&] { return shows(late, visibleTiles()); }));
    // The cells below the cover follow once it hides, and the late joiner paints the frame.
    showCover(false);
    const hx::Region all(kLoopFrameTiles);
    ASSERT_TRUE(stepUntil([&] { return shows(late, all) && shows(*mSlow, all) && shows(*mFast, all); }));
    expectPaintedAsShared(late, 50);

    // One line typed anew: a change after the catch-up reaches the group-0 viewers and the
    // slow one alike.
    share(test_support::textLineChangeFrame());
    ASSERT_TRUE(stepUntil([&] { return shows(*mSlow, all) && shows(*mFast, all) && shows(late, all); }));
}

} // namespace

namespace {

TEST_F(BmpRelayLoopbackReopening, AViewerWhoseChannelClosesAndOpensAgainResumes)
{
    ASSERT_TRUE(stepUntil([&] { return shows(*mSlow, visibleTiles()) && shows(*mFast, visibleTiles()); }));

    mSlow->reconnect(mRelay);
    ASSERT_TRUE(mSlow->joined());
    ASSERT_EQ(mSlow->subscribe(), hx::NoError);
    placeInSpeedGroup(mSlow->clientIndex(), 4);
    // The reopened viewer takes the whole picture anew, the cells below the cover once it hides.
    showCover(false);
    const hx::Region all(kLoopFrameTiles);
    ASSERT_TRUE(stepUntil([&] { return shows(*mSlow, all) && shows(*mFast, all); }));
    expectPaintedAsShared(*mSlow, 50);

    // The next change is a photograph: DCT tiles nearly everywhere, which the slow viewer
    // takes over many passes.
    share(test_support::photoFrame());
    ASSERT_TRUE(stepUntil([&] { return shows(*mSlow, all) && shows(*mFast, all); }));
    expectPaintedAsShared(*mFast, 36.5);
    expectPaintedAsShared(*mSlow, 36.5);
}

} // namespace
