#pragma once
// A window's picture as tiles, relay layer: receives the peer's tile updates, checks that each
// continues the deflate stream it names, passes it on unchanged to the relay clients whose
// speed group can take it, decodes it into the receive bitmap and hands the changed tiles to
// the layer above. It keeps for the relay which cells, tiles and clients still lack a change.
//
// Units: a tile is 16 x 16 pixels, a cell 3 x 3 tiles, a band one row of cells. Client sets
// are one-row bit grids whose bit i is client slot i of the shared client control.
//
// A peer chooses every argument of an update: an update reaching beyond 1024 tiles per side
// or below 0, one naming a compressor id outside 0-7, one whose tile data inflates beyond what
// its regions can hold and one whose data does not inflate is dropped whole with an error
// record; after an inflation error the stream counts as broken until the sender starts a new
// one.

#include "applicationsharing/CompressorCache.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowBmpContentRMI.h"
#include "mem/BitArray.h"

#include <array>
#include <atomic>
#include <list>
#include <vector>

namespace service {

template <class t_TypeStore> class WindowBmpContentProxy : public WindowBmpContentRMI<t_TypeStore>,
                                                            public CompressorCache {
    SL_REFLECTED_CLASS(WindowBmpContentProxy,
                       std::string("service::WindowBmpContentProxy<") + t_TypeStore::cName + ">")
public:
    using Base = WindowBmpContentRMI<t_TypeStore>;
    using Content = typename Base::Content;
    using MemoryAtomList = hx::mem::MemoryAtomList;
    using LAYER = bmp_processing::LAYER;
    using LayeredBitmapEx = bmp_processing::LayeredBitmapEx;
    using PaletteUpdate = bmp_processing::PaletteUpdate;

    // Speed groups that take forwarded updates; group 4 only catches up.
    static constexpr int kSyncGroups = 4;
    // The relay keeps the palette layer in slot 0 and the DCT layer in slot 1.
    static constexpr int kLayerSlots = 2;
    static constexpr int kCellTiles = 3;

    // The catch-up work of one band.
    struct ColumnState {
        bool hasPendingCells = false;
        // Per layer slot, per cell column: the clients that still need that cell.
        std::array<std::vector<hx::StatBitArray>, kLayerSlots> cellClients;
    };

    WindowBmpContentProxy();
    ~WindowBmpContentProxy() override;

    static void describe(sl::ClassDescription<WindowBmpContentProxy>& c);

    void OnSetRegionEvent(int& compressorId, unsigned int& compressorState, hx::Region& paletteRegion,
                          hx::Region& dctRegion, MemoryAtomList& paletteRuns, bool& dctDelta, MemoryAtomList& dctRuns,
                          unsigned int& dataLength, MemoryAtomList& tileData);
    // Passed on to every current relay client, then applied to the display bitmap and then to
    // the receive bitmap; an update a bitmap refuses is logged.
    void OnUpdatePaletteEvent(PaletteUpdate& update);
    // Stored and passed on to the current relay clients.
    void OnLockOutputEvent(bool& locked);
    // The log moves onto the local clock, gains this relay's entry and goes on to the
    // subscribers.
    void onProfileEvent(const std::string& name, std::pair<float, float> cpu, const TimingLog& log);

    // Applies the palette update (when given) to the display bitmap, then moves the tiles of
    // the layers [from, to) set in `changed` inside `region` from the receive bitmap into it;
    // the layers above add their steps.
    virtual void UpdateBitmapWithDelta(LAYER from, LAYER to, const hx::Region& region, const hx::BitArray& changed,
                                       const PaletteUpdate* palette, bool transcode);

    // Grows the relay arrays to cover `cells` (columns, bands) plus one spare column and band,
    // with room for `clients` client bits; never shrinks.
    void AdjustManagmentStructs(const hx::Point& cells, unsigned int clients);

    hx::ErrorID HasServerAbilities() const override;
    void ConnectServerEvents(ExportInterface& managerInterface, const SmartPtr<SharedClientControl>& control) override;
    // The window at `origin` with the shape `region` (relative to it), below the opaque
    // rectangles `occluders` (desktop pixels), inside `clip`: keeps which cells are visible and
    // which hidden, makes the synchronous clients of a cell that shows again catch up, and
    // adds the window's own opaque rectangle to `occluders` when it is shown.
    void UpdateServerRegion(const hx::Point& origin, const hx::Region& region, hx::Rectlist& occluders,
                            const hx::Region& clip, unsigned int fillColor, const applicationsharing::ColorFilterZozAdapter& filter,
                            bool shown) override;
    // One relay tick: takes the joined, switched (one set per speed group) and departed
    // clients into the per-band sets, sends joiners the palette, then re-encodes what each
    // group's synchronous clients lack band by band and what catching-up clients lack cell by
    // cell, as far as the credits go.
    bool BroadcastDelta(const hx::StatBitArray& added, const hx::StatBitArray* switched,
                        const hx::StatBitArray& removed) override;
    // Makes `clients` catch up in bands [firstBand, endBand) and hands them the cells that
    // `group` still had due there.
    void SwitchSyncToAsync(int firstBand, int endBand, int group, const hx::StatBitArray& clients);

    // Updates dropped whole because their arguments or their data were unusable.
    uint32_t refusedUpdates() const { return mRefusedUpdates.load(); }

    ExportInterface mExport;
    SmartPtr<SharedClientControl> mClientControl;
    // Per layer slot and speed group 0-3: tiles changed since the group last got them.
    std::array<std::array<hx::StatBitArray, kSyncGroups>, kLayerSlots> mDirtyTiles;
    // Per layer slot: cells that ever received tiles of that layer.
    std::array<hx::StatBitArray, kLayerSlots> mContentCells;
    // Per layer slot and speed group 0-3: cells due to the group.
    std::array<std::array<hx::StatBitArray, kSyncGroups>, kLayerSlots> mDirtyCells;
    // One row per band: the clients served by their group's broadcasts there.
    hx::StatBitArray mSyncClients;
    std::array<int, kSyncGroups> mSyncCursor{};
    int mAsyncCursor = 0;
    // One row per band: the clients with catch-up work there.
    hx::StatBitArray mAsyncClients;
    std::list<ColumnState> mColumnStates;
    // Cells per band (x) and bands (y) of the arrays above.
    hx::Point mManagedSize;
    unsigned int mClientCapacity = 0;
    // Cells hidden by windows above, kept by the relay's region pass: no group is marked dirty
    // there, since nobody sees them.
    hx::Region mOccludedCells;

protected:
    // The store's content class of this object, null for a bare layer.
    Content* mostDerived() { return dynamic_cast<Content*>(this); }
    // Sends to the current relay clients, when a control is attached and it has any. Defined
    // here: the layers above send their own handlers through it.
    template <class M, class... A> void relayToCurrentClients(M method, const A&... args)
    {
        if (!mClientControl || mClientControl->allClients().count() == 0)
            return;
        this->remoteInvoke(sl::AddressLabel(mClientControl->allClients(), kRelayChannels), method, args...);
    }
    // Relay sends reach every channel but the recorder's.
    static constexpr auto kRelayChannels = static_cast<sl::ConnectorBehaviour>(-25);

private:
    struct Update;
    // Error record and count of an update dropped whole.
    void refuse(const char* reason);
    bool admits(const Update& update);
    void countReception(Update& update);
    bool continuesStream(const Update& update);
    void forward(Update& update);
    bool decode(Update& update);
    void markCells(Update& update);
    void markDirty(Update& update);
    void growForUpdate(const Update& update);
    ColumnState& columnState(int band);

    struct CatchUpRun;
    // One client row of the relay's width.
    hx::BitArray clientRow(const hx::StatBitArray& grid, int row) const;
    hx::BitArray groupMembers(int group) const;
    // Whether the visible region changed; then marks the groups' dirty cells anew.
    void placeCells(const hx::Point& origin, const hx::Region& region, const hx::Rectlist& occluders,
                    const hx::Region& clip, unsigned int fillColor, const applicationsharing::ColorFilterZozAdapter& filter, bool shown);
    void markDirtyCells();
    void catchUpShownCells(const hx::Region& wasVisible, const hx::Region& wasOccluded);
    bool isShownCell(const hx::Rect& cell) const;
    void updateMembers(const hx::StatBitArray& added, const hx::StatBitArray& removed);
    void sendPalette(const hx::StatBitArray& added);
    void synchronousPass(const hx::Point& tiles);
    void synchronousGroupPass(int group, const hx::Point& tiles);
    bool sendSynchronousBand(int group, int band, const hx::BitArray& targets, const hx::Point& tiles);
    void catchUpPass(const hx::Point& tiles);
    bool catchUpBand(int band, ColumnState& state, const hx::Point& tiles);
    void sendCatchUpRun(CatchUpRun& run, const hx::Point& tiles);
    bool deflateCatchUpRun(CatchUpRun& run);
    void returnCatchUpRun(const CatchUpRun& run);

    // A client follows one stream per compressor id, either the peer's, passed on, or the
    // relay's own (a relay's peer may be a relay itself, deflating on the same ids): an id the
    // relay deflated on is never passed on, and an id it passed on starts anew when the relay
    // deflates on it.
    void claimOwnStream(int id);

    std::array<bool, CompressorCache::kCompressorIds> mBrokenStreams{};
    std::array<bool, CompressorCache::kCompressorIds> mOwnStreams{};
    std::array<bool, CompressorCache::kCompressorIds> mPassedOnStreams{};
    // Per id: the clients that were passed every update of the peer's stream since it started;
    // only they can take a later one.
    std::array<hx::BitArray, CompressorCache::kCompressorIds> mStreamFollowers;
    bool followsPeerStream(const Update& update, const hx::BitArray& clients) const;
    // Departed clients follow no stream: a client given one of their slots later never saw
    // the updates they took.
    void forgetStreamFollowers(const hx::StatBitArray& departed);
    static bool deflaterAdmits(hx::CompressState& compressor, const hx::BitArray& clients);
    std::atomic<uint32_t> mRefusedUpdates{0};
};

} // namespace service
