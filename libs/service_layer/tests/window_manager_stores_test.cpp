// The window manager of each of the four type stores, driven through the same cases: what the
// store's top class answers, the desktop events it passes on to a subscriber, the growth of
// its client sets, its statistics on the stepped clock, the state it replays to a new
// subscriber and the removal of every desktop on reaching its home; then what the painting
// and the recording layers add where a store has them. The painting store's flushes are
// posted to the process's main thread, which this program sets up as the application does.
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"
#include "graphic/Bitmap.h"
#include "log/FullLog.h"
#include "private/PerformSleep.h"
#include "recording/RecordingStreamSourceLCI.h"
#include "support/ConsoleLog.h"
#include "support/DesktopEvents.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

// Last: the Qt headers define keywords that the headers above use as names.
#include "support/MainThreadEnvironment.h"

namespace {

const char* const kStoreNoDesktop = "QuvenalInvalidDesktop";

// The painting layer posts its flushes to the main thread.
const testing::Environment* const gStoreEnvironment =
    testing::AddGlobalTestEnvironment(new test_support::MainThreadEnvironment("window_manager_stores"));

// What each store's top class is, as the cases need to know it.
template <class S> struct StoreTraits;
template <> struct StoreTraits<service::WindowTypeStore4Proxy> {
    static constexpr bool painting = false, recording = false;
    static constexpr uint64_t trait = 22;
};
template <> struct StoreTraits<service::WindowTypeStore4Proxy_w_Paint_Proxy> {
    static constexpr bool painting = true, recording = false;
    static constexpr uint64_t trait = 54;
};
template <> struct StoreTraits<service::WindowTypeStore4Proxy_w_Recording_Proxy> {
    static constexpr bool painting = false, recording = true;
    static constexpr uint64_t trait = 54;
};
template <> struct StoreTraits<service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy> {
    static constexpr bool painting = true, recording = true;
    static constexpr uint64_t trait = 54;
};

// Runs what is queued for the main thread; the test itself runs there.
void serveStoreMain()
{
    for (int i = 0; i < 3; ++i)
        hx::performSleepEx(0);
}


template <class S> class WindowManagerOfStore : public ::testing::Test {
protected:
    using Manager = typename S::WindowManager;
    using Node = typename S::WindowNode;
    using Traits = StoreTraits<S>;

    // The manager gets a subscriber on the first channel once it is at home on the second.
    WindowManagerOfStore()
    {
        mManager->setZozPathElements("WindowManager");
        EXPECT_TRUE(mServer->assignObject(mManager.get()));
        mManager->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                       mServer.channel(1).id(), false, hx::NoError);
    }
    // The painting layer's flushes hold the manager in the main queue: it goes with them,
    // while the stepped timer still stands.
    ~WindowManagerOfStore() override
    {
        mManager = SmartPtr<Manager>();
        serveStoreMain();
    }

    // A shown root whose window region is `box`.
    static SmartPtr<Node> root(const hx::Rect& box)
    {
        SmartPtr<Node> node = new Node;
        service::WindowProperties& p = node->properties();
        p.m_windowRegion = hx::Region(box);
        p.m_showState = service::SHOW_STATE::SHOW_SHAPE;
        return node;
    }
    void add(const std::string& name, unsigned number = 7)
    {
        mManager->OnAddDesktopEvent(name, root(hx::Rect(0, 0, 200, 100)), false, number);
    }
    void subscribe() { mManager->asyncSubscribe(mServer.channel().id(), false); }
    std::vector<std::string> received() const { return test_support::desktopEventsOf(mServer.channel()); }

    test_support::SteppedTimer mTimer;
    test_support::RecordingServer mServer{"stores", 2};
    SmartPtr<Manager> mManager{new Manager};
};

using AllStores = ::testing::Types<service::WindowTypeStore4Proxy, service::WindowTypeStore4Proxy_w_Paint_Proxy,
                                   service::WindowTypeStore4Proxy_w_Recording_Proxy,
                                   service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;
TYPED_TEST_SUITE(WindowManagerOfStore, AllStores);

TYPED_TEST(WindowManagerOfStore, TheTopClassAnswersForTheLayersItHas)
{
    using Traits = typename TestFixture::Traits;
    using Manager = typename TestFixture::Manager;
    Manager& m = *this->mManager;
    const sl::TypeInfo* record = Manager::getStaticTypeInfo();
    EXPECT_EQ(m.initTypeInfo(), record);
    EXPECT_STREQ(record->GetXmlName_c_str(), "WindowManager");
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), Traits::trait);

    EXPECT_TRUE(m.isServer());
    EXPECT_FALSE(m.isClient());
    EXPECT_EQ(m.HasPaintingAbilities(), Traits::painting ? hx::NoError : hx::dl_ServiceNotSupported);
    EXPECT_EQ(m.HasRecordingAbilities(), Traits::recording);
    service::recording::RecordingStreamSourceLCI* source = nullptr;
    m.getRecordingStreamSourceLCI(&source);
    EXPECT_EQ(source != nullptr, Traits::recording);
    EXPECT_TRUE(m.getViewRegion().equals(m.getVisibleMonitorRegion()));
    const SmartPtr<hx::Bitmap> bitmap = m.GetBitmap();
    if (Traits::painting) {
        ASSERT_TRUE(bitmap) << "a fresh painting manager shows an empty desktop";
        EXPECT_EQ(bitmap->size(), hx::Point(800, 600));
    } else {
        EXPECT_FALSE(bitmap);
        EXPECT_EQ(m.getViewOffset(), hx::Point(0, 0));
    }
}

TYPED_TEST(WindowManagerOfStore, DesktopEventsArePassedOnAsInEveryStore)
{
    auto& m = *this->mManager;
    this->subscribe();
    this->mServer.channel().mPackages.clear();
    for (const char* name : {"C", "A", "B"})
        this->add(name);
    m.OnSelectDesktopEvent("C");
    m.OnLockOutputEvent(true);

    test_support::ConsoleLog log(hx::LogError);
    m.OnSelectDesktopEvent("C");
    m.OnSelectDesktopEvent("Y");
    const std::string errors = log.stop();
    EXPECT_NE(errors.find("OnSelectDesktopEvent failed for 'Y'"), std::string::npos) << errors;
    EXPECT_EQ(m.activeDesktop(), "C");

    // Re-adding replaces the desktop whole and keeps the selection.
    const SmartPtr<typename TestFixture::Node> replaced = this->root(hx::Rect(0, 0, 300, 150));
    m.OnAddDesktopEvent("A", replaced, true, 9);
    EXPECT_EQ(m.activeDesktop(), "C");
    EXPECT_EQ(m.desktops().at("A").root, replaced);
    EXPECT_TRUE(m.desktops().at("A").autoBackground);
    EXPECT_EQ(m.desktops().at("A").background, 9u);

    m.OnRemoveDesktopEvent("B"); // the first remaining name becomes active
    EXPECT_EQ(m.activeDesktop(), "A");
    m.OnRemoveDesktopEvent("X"); // unknown: nothing changes, still passed on
    m.OnRemoveDesktopEvent("C");
    m.OnRemoveDesktopEvent("A"); // the last one
    EXPECT_EQ(m.activeDesktop(), kStoreNoDesktop);
    EXPECT_EQ(this->received(),
              (std::vector<std::string>{"OnAddDesktopEvent C", "OnAddDesktopEvent A", "OnAddDesktopEvent B",
                                        "OnSelectDesktopEvent C", "OnAddDesktopEvent A", "OnRemoveDesktopEvent B",
                                        "OnRemoveDesktopEvent", "OnRemoveDesktopEvent C", "OnRemoveDesktopEvent A"}))
        << "the output lock, the repeated and the unknown selection are not passed on";
}

TYPED_TEST(WindowManagerOfStore, ClientSetsGrowToWholeStepsAndStatisticsComeEveryTenSeconds)
{
    auto& m = *this->mManager;
    m.onSubscriberConnected(40);
    EXPECT_EQ(m.managedClients(), 64);
    m.onSubscriberConnected(31);
    EXPECT_EQ(m.managedClients(), 64);

    test_support::ConsoleLog log(hx::LogProfile);
    const std::string effort = "\"" + m.statistics().effortStatName() + "\"";
    const std::string clients = "\"" + m.statistics().clientsStatName() + "\"";
    const auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    log.take();
    this->mTimer.ticks(620); // 9.92 s
    EXPECT_EQ(count(log.take(), effort), 0);
    this->mTimer.ticks(8);
    std::string first = log.take();
    EXPECT_EQ(count(first, effort), 1) << first;
    EXPECT_EQ(count(first, clients), 1) << first;
    this->mTimer.ticks(620);
    EXPECT_EQ(count(log.take(), effort), 0);
    this->mTimer.ticks(8);
    EXPECT_EQ(count(log.stop(), effort), 1);
}

TYPED_TEST(WindowManagerOfStore, ANewSubscriberLearnsTheActiveDesktopFirst)
{
    struct Case {
        const char* active;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"B",
         {"onChangeResolutionEvent", "onChangeViewRegion", "OnAddDesktopEvent B", "OnSelectDesktopEvent B",
          "OnAddDesktopEvent A"}},
        {kStoreNoDesktop, {"onChangeResolutionEvent", "onChangeViewRegion", "OnAddDesktopEvent A", "OnAddDesktopEvent B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        for (const char* name : {"B", "A"})
            this->add(name);
        this->mManager->OnSelectDesktopEvent(c.active);
        this->mServer.channel().mPackages.clear();
        this->subscribe();
        EXPECT_EQ(this->received(), c.events) << "the output lock is open: nothing to say about it";
        this->mManager->asyncUnsubscribe(this->mServer.channel().id(), hx::NoError);
    }
}

TYPED_TEST(WindowManagerOfStore, ReachingTheHomeAgainRemovesEveryDesktopInNameOrder)
{
    auto& m = *this->mManager;
    for (const char* name : {"B", "C", "A"})
        this->add(name);
    m.OnSelectDesktopEvent("C");
    this->subscribe();
    m.setSubscribtionState(sl::IExternizable::Unsubscribed, -2, false, hx::sl_TimeOut);
    this->mServer.channel().mPackages.clear();
    m.setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                           this->mServer.channel(1).id(), false, hx::NoError);
    EXPECT_EQ(this->received(), (std::vector<std::string>{"OnRemoveDesktopEvent A", "OnRemoveDesktopEvent B",
                                                          "OnRemoveDesktopEvent C"}));
    EXPECT_EQ(m.activeDesktop(), kStoreNoDesktop);
}

// The recording layer's counts, in the stores that have it.
TYPED_TEST(WindowManagerOfStore, TheRecordingCollectorHearsAddsSelectionsAndRemovals)
{
    if constexpr (!TestFixture::Traits::recording) {
        GTEST_SKIP() << "no recording layer in this store";
    } else {
        auto& m = *this->mManager;
        service::ExportInterface::ChangeCollector& collector = m.recordChangeCollector();
        struct Step {
            const char* what;
            std::function<void()> run;
            uint32_t exports;
            uint32_t regions;
        };
        const std::vector<Step> steps = {
            {"add under the invalid name", [&] { this->add(kStoreNoDesktop); }, 0, 0},
            {"add A", [&] { this->add("A"); }, 1, 0},
            {"add B", [&] { this->add("B"); }, 1, 0},
            {"re-add A", [&] { this->add("A"); }, 0, 0},
            {"select A", [&] { m.OnSelectDesktopEvent("A"); }, 0, 1},
            {"select A again", [&] { m.OnSelectDesktopEvent("A"); }, 0, 0},
            {"re-add the active A", [&] { this->add("A"); }, 0, 1},
            {"remove X", [&] { m.OnRemoveDesktopEvent("X"); }, 0, 0},
            {"remove B", [&] { m.OnRemoveDesktopEvent("B"); }, 0, 0},
            {"remove A", [&] { m.OnRemoveDesktopEvent("A"); }, 0, 1},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const uint32_t exports = collector.contentChanges();
            const uint32_t regions = collector.regionChanges();
            step.run();
            // The trees report into the collector too; only the manager's own requests are
            // counted here, so compare at least what the manager adds.
            EXPECT_GE(collector.contentChanges() - exports, step.exports);
            EXPECT_EQ(collector.regionChanges() - regions, step.regions);
        }

        // The desktop that is left stops being recorded.
        this->add("A");
        this->add("B");
        m.OnSelectDesktopEvent("A");
        const auto& left = *m.desktops().at("A").root;
        m.OnSelectDesktopEvent("B");
        EXPECT_FALSE(left.recordingExporter().isVisible());
        EXPECT_TRUE(left.recordingExporter().desktopRegion().equals(left.properties().m_windowRegion));
    }
}

} // namespace
