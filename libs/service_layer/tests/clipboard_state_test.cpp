// The viewer's clipboard states over this computer's clipboard object and the remote
// clipboard's proxy: which content changes count for which side, snapshots, offers by
// reference, resets, and the receiver registry of a clipboard object.
#include "remote_access/zoz/ClipboardState.h"
#include "support/RemotableTestClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::ClipboardRMI;
using service::zoz::ClipboardState;
using Ref = ClipboardRMI::OwnerRef;

// A clipboard object that keeps what it was asked to take by reference.
class OfferedClipboard : public ClipboardRMI {
public:
    explicit OfferedClipboard(const std::string& path) : ClipboardRMI(path) {}
    void setDataByReferenceRequest(uint32_t, const Formats& formats, uint32_t contentId,
                                   const OwnerRef& owner) override
    {
        mOffers.push_back({formats, contentId, owner});
    }
    struct Offer {
        Formats formats;
        unsigned int contentId;
        OwnerRef owner;
    };
    std::vector<Offer> mOffers;
};

// This computer's clipboard (a server) and the remote one's proxy, each with its state.
struct ClipboardRig {
    test_support::RecordingServer server{"viewer"};
    SmartPtr<OfferedClipboard> local{new OfferedClipboard(ClipboardRMI::cSystemClipboardName)};
    SmartPtr<OfferedClipboard> remote{new OfferedClipboard("host/ClipboardClient")};

    ClipboardRig()
    {
        EXPECT_TRUE(server->assignObject(local.get()));
        EXPECT_TRUE(server->assignObject(remote.get()));
        local->setWorkBehaviour(sl::IS_SERVER);
        remote->setWorkBehaviour(sl::IS_CLIENT);
    }
    Ref localOwner() const { return sl::presentation::WeakReferenceData::createWeakReference(*local); }
    Ref pathOwner(const std::string& path) const
    {
        return sl::presentation::WeakReferenceData::createWeakReference(path, "ZozClipboard");
    }
};

const ClipboardRMI::Formats cText{"air:text", "air:rtf"};

// A receiver that counts its calls and may leave the registry from inside one.
struct CountingReceiver : ClipboardRMI::IClipboardEvent {
    explicit CountingReceiver(ClipboardRMI* leaveFrom = nullptr) : mLeaveFrom(leaveFrom) {}
    void onChangedContentEvent(const ClipboardRMI::Formats&, unsigned int, const Ref&) override
    {
        ++mCalls;
        if (mLeaveFrom)
            mLeaveFrom->unsubscribeClipboardEvents(this);
    }
    ClipboardRMI* mLeaveFrom;
    int mCalls = 0;
};

} // namespace

TEST(ClipboardState, OnlyContentOfTheObjectsOwnSideCountsAsAChange)
{
    ClipboardRig rig;
    ClipboardState local(rig.local);
    ClipboardState remote(rig.remote);
    EXPECT_FALSE(local.hasClipboardChanged());
    EXPECT_EQ(local.contentId(), ClipboardState::cNoContent);

    const struct {
        const char* what;
        ClipboardRMI* object;
        Ref owner;
        bool localCounts;
        bool remoteCounts;
    } cases[] = {
        {"copied here into the local clipboard", rig.local.get(), rig.localOwner(), true, false},
        {"the remote content taken locally by reference", rig.local.get(), rig.pathOwner(rig.remote->getZozPath()),
         false, false},
        {"copied on the remote computer", rig.remote.get(), rig.pathOwner(rig.remote->getZozPath()), false, true},
        {"a path one character off", rig.remote.get(), rig.pathOwner(rig.remote->getZozPath() + "x"), false, false},
        {"the local content offered remotely", rig.remote.get(), rig.localOwner(), false, false},
    };
    unsigned int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        local.makeSnapshot();
        remote.makeSnapshot();
        c.object->onChangedContentEvent(cText, ++id, c.owner);
        EXPECT_EQ(local.hasClipboardChanged(), c.localCounts);
        EXPECT_EQ(remote.hasClipboardChanged(), c.remoteCounts);
        const ClipboardState& taker = c.object == rig.local.get() ? local : remote;
        if (c.localCounts || c.remoteCounts) {
            EXPECT_EQ(taker.contentId(), id);
            EXPECT_EQ(taker.contentFormats(), cText);
            EXPECT_EQ(taker.contentRef().get(), c.owner.get());
        } else {
            EXPECT_NE(taker.contentId(), id);
        }
    }
}

TEST(ClipboardState, OffersGoByReferenceAndAResetForgetsTheContent)
{
    ClipboardRig rig;
    ClipboardState local(rig.local);
    ClipboardState remote(rig.remote);
    const Ref owner = rig.localOwner();
    rig.local->onChangedContentEvent(cText, 7, owner);

    remote.setClipboardRef(local);
    ASSERT_EQ(rig.remote->mOffers.size(), 1u);
    EXPECT_EQ(rig.remote->mOffers[0].formats, cText);
    EXPECT_EQ(rig.remote->mOffers[0].contentId, 7u);
    EXPECT_EQ(rig.remote->mOffers[0].owner.get(), owner.get());

    local.makeSnapshot();
    local.disconnectAndReset();
    EXPECT_FALSE(local.hasClipboardChanged()) << "also after a snapshot of known content";
    remote.setClipboardRef(local);
    ASSERT_EQ(rig.remote->mOffers.size(), 2u);
    EXPECT_TRUE(rig.remote->mOffers[1].formats.empty());
    EXPECT_EQ(rig.remote->mOffers[1].contentId, ClipboardState::cNoContent);
    EXPECT_FALSE(rig.remote->mOffers[1].owner);
    EXPECT_FALSE(remote.isConnected()) << "no subscription to a home was made";

    // A cleared state hears nothing more.
    local.clear();
    rig.local->onChangedContentEvent(cText, 8, owner);
    EXPECT_EQ(local.contentId(), ClipboardState::cNoContent);
}

TEST(ClipboardState, TheReceiverRegistryIsASetAndDeliveryGoesOverACopy)
{
    SmartPtr<ClipboardRMI> clipboard(new ClipboardRMI(hx::Empty()));
    CountingReceiver twice;
    CountingReceiver never;
    clipboard->subscribeClipboardEvents(&twice);
    clipboard->subscribeClipboardEvents(&twice);
    clipboard->unsubscribeClipboardEvents(&twice);
    clipboard->unsubscribeClipboardEvents(&never);
    clipboard->onChangedContentEvent(cText, 1, Ref());
    EXPECT_EQ(twice.mCalls, 0) << "one removal undoes two insertions";

    std::vector<CountingReceiver> receivers(3, CountingReceiver(clipboard.get()));
    for (auto& receiver : receivers)
        clipboard->subscribeClipboardEvents(&receiver);
    clipboard->onChangedContentEvent(cText, 2, Ref());
    clipboard->onChangedContentEvent(cText, 3, Ref());
    for (const auto& receiver : receivers)
        EXPECT_EQ(receiver.mCalls, 1) << "each left during the first delivery without disturbing the others";
}
