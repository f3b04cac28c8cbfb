// The local clipboard interface and its platform form: the listener registry, destruction
// waiting for operations in progress, the empty operations of this platform, and the one
// instance per process, also while the last reference is being dropped.
#include "clipboard/ClipboardRawData.h"
#include "clipboard/Clipboard_linux.h"
#include "support/ExitWhileCalling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using service::ClipboardLCI;

// A platform whose one operation stays in progress until `finish` is called; it tells its
// listeners of a change on request.
class PendingClipboard : public service::Clipboard_linux {
public:
    void acquireClipboard() override { pendingOperations().IncrementTicks(); }
    void finish() { pendingOperations().DecrementTicks(); }
    void announce(const service::ClipboardFormatList& formats)
    {
        const SmartPtr<ClipboardLCI> self(this);
        notifyListeners([&](IClipboardEvent& listener) { listener.onClipboardChanged(self, formats, 1); });
    }
};

struct LocalListener : ClipboardLCI::IClipboardEvent {
    void onClipboardChanged(const SmartPtr<ClipboardLCI>&, const service::ClipboardFormatList& formats,
                            unsigned int) override
    {
        mChanges.push_back(formats);
    }
    std::vector<service::ClipboardFormatList> mChanges;
};

} // namespace

TEST(LocalClipboard, TheRegistryHoldsEachListenerOnce)
{
    SmartPtr<PendingClipboard> clipboard(new PendingClipboard);
    LocalListener twice;
    LocalListener never;
    LocalListener stays;
    clipboard->registerEvents(&twice);
    clipboard->registerEvents(&twice);
    clipboard->registerEvents(&stays);
    clipboard->unregisterEvents(&twice);
    clipboard->unregisterEvents(&never);
    clipboard->announce({"air:text"});
    EXPECT_TRUE(twice.mChanges.empty()) << "one removal undoes two registrations";
    EXPECT_TRUE(never.mChanges.empty());
    ASSERT_EQ(stays.mChanges.size(), 1u);
    EXPECT_EQ(stays.mChanges[0], service::ClipboardFormatList{"air:text"});
}

TEST(LocalClipboard, DestructionWaitsForTheOperationsInProgress)
{
    auto* raw = new PendingClipboard;
    SmartPtr<PendingClipboard> clipboard(raw);
    EXPECT_FALSE(clipboard->hasPendingOperations());
    clipboard->acquireClipboard();
    EXPECT_TRUE(clipboard->hasPendingOperations());

    std::atomic<bool> released{false};
    std::thread releaser([&] {
        clipboard = SmartPtr<PendingClipboard>();
        released = true;
    });
    // The releasing thread stays in the destructor until the operation ends.
    for (int i = 0; i < 1000 && !released; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(released);
    raw->finish();
    releaser.join();
    EXPECT_TRUE(released);
}

TEST(LocalClipboard, ThisPlatformsClipboardKeepsNothingAndTellsNothing)
{
    const SmartPtr<ClipboardLCI> clipboard = ClipboardLCI::create();
    EXPECT_FALSE(clipboard->hasPendingOperations()) << "a new object; it is destroyed at once at the end";
    LocalListener listener;
    clipboard->registerEvents(&listener);
    clipboard->acquireClipboard();
    clipboard->setClipboardData({{"air:text", hx::mem::MemoryAtomList("abc", 3)}});
    clipboard->setClipboardRef({"air:html"});
    clipboard->releaseClipboard();
    EXPECT_FALSE(clipboard->isClipboardOwner(0));

    service::ClipboardFormatList formats{"untouched"};
    unsigned int contentId = 7;
    clipboard->getClipboardFormats(formats, contentId);
    EXPECT_EQ(formats, service::ClipboardFormatList{"untouched"});
    EXPECT_EQ(contentId, 7u);
    service::ClipboardRawData data;
    EXPECT_NE(clipboard->getClipboardData(data, "air:text"), hx::NoError);
    EXPECT_EQ(data.size(), 0u);
    EXPECT_TRUE(listener.mChanges.empty());
    EXPECT_FALSE(clipboard->hasPendingOperations());
    clipboard->unregisterEvents(&listener);
}

TEST(LocalClipboard, OneInstancePerProcessWhileAReferenceLives)
{
    SmartPtr<ClipboardLCI> first = ClipboardLCI::create();
    SmartPtr<ClipboardLCI> second = ClipboardLCI::create();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(dynamic_cast<service::Clipboard_linux*>(first.get()));
    first = SmartPtr<ClipboardLCI>();
    EXPECT_EQ(ClipboardLCI::create().get(), second.get()) << "one reference still lives";
    second = SmartPtr<ClipboardLCI>();
    const SmartPtr<ClipboardLCI> third = ClipboardLCI::create();
    EXPECT_TRUE(third);
}

// While the last reference is being dropped on one thread, create() on others never hands out
// the dying instance: each answer is alive and stays usable after the dropping thread is done.
TEST(LocalClipboard, CreateDuringTheLastReleaseMakesANewInstance)
{
    constexpr int cRounds = 200;
    for (int round = 0; round < cRounds; ++round) {
        SmartPtr<ClipboardLCI> last = ClipboardLCI::create();
        std::atomic<bool> go{false};
        SmartPtr<ClipboardLCI> taken;
        std::thread creator([&] {
            while (!go)
                std::this_thread::yield();
            taken = ClipboardLCI::create();
        });
        go = true;
        last = SmartPtr<ClipboardLCI>();
        creator.join();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->refCount(), 1) << "round " << round;
        EXPECT_FALSE(taken->isClipboardOwner(0));
        EXPECT_EQ(ClipboardLCI::create().get(), taken.get());
    }
}

// A remote clipboard's server lets go of the clipboard when it is destroyed, which may happen on
// the thread that loses its channel while exit destroys the statics: making and dropping the
// instance then lets the process end as it should.
TEST(LocalClipboard, MadeAndDroppedDuringExitLetsTheProcessEnd)
{
    EXPECT_TRUE(test_support::exitsWhileCalling([] { ClipboardLCI::create(); }));
}
