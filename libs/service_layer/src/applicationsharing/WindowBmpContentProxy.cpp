/*
 * Takes in a sender's tile updates for one window, decodes them into bitmaps and relays them to
 * connected clients. An update travels on to synchronous clients that have followed its compressed
 * stream; what cannot go that way is noted as dirty tiles per speed group or as pending cells per
 * client. BroadcastDelta later encodes those marks anew from the display bitmap, as far as credit
 * allows. Marks are kept by band, a row of cells, and by layer slot, 0 for palette and 1 for
 * coefficient tiles. AdjustManagmentStructs must have sized the arrays before cells or client
 * numbers are entered.
 */
#include "applicationsharing/WindowBmpContentProxy.h"

#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "graphic/CoordinateRange.h"
#include "log/FullLog.h"
#include "time/Statistic.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace service {

using hx::delegate::comfort::WriteHold;
using bmp_processing::LAYER_DCT;
using bmp_processing::LAYER_NONE;
using bmp_processing::LAYER_PALETTE;
using bmp_processing::LAYER_REFERENCE;

namespace {

// AdjustManagmentStructs enters its members as asynchronous in new bands, and catchUpBand leaves
// them so after serving them, unlike those of other groups.
constexpr int kSleepingGroup = 4;
// What one tile may take in the inflated data, far above what the tile coders write: a
// palette tile, a coefficient tile, and the head of each coefficient image (up to 512 tiles).
constexpr uint64_t kPaletteTileBytes = 4 * 256 + 64;
constexpr uint64_t kDctTileBytes = 4096;
constexpr uint64_t kDctImageHeadBytes = 2048;
constexpr uint64_t kDctImageTiles = 512;

uint64_t bmpProxyImageCount(const hx::Region& region)
{
    // Counted rectangle by rectangle and rounded up, since a rectangle's last image may be part
    // full: 30 x 20 tiles are 600, hence 2 images.
    uint64_t images = 0;
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    for (const hx::Rect& rect : rects)
        images += (rect.area() + kDctImageTiles - 1) / kDctImageTiles;
    return images;
}

// The most that the tiles of both regions can take once inflated.
uint32_t bmpProxyInflateLimit(const hx::Region& palette, const hx::Region& dct)
{
    // One palette tile and one coefficient tile give 1088 + 4096 + 2048 = 7232 bytes. The sum is
    // formed in 64 bits, because 1024 x 1024 coefficient tiles alone reach 4294967296 and must end
    // at the cap below instead of wrapping to a tiny limit.
    const uint64_t limit = palette.Area() * kPaletteTileBytes + dct.Area() * kDctTileBytes +
                           bmpProxyImageCount(dct) * kDctImageHeadBytes;
    return static_cast<uint32_t>(std::min<uint64_t>(limit, std::numeric_limits<uint32_t>::max()));
}

bool bmpProxyIsEmpty(const hx::BitArray& row) { return row.countBits() == 0; }

// Row `row` of `grid` cut or widened to `width` client bits.
hx::BitArray bmpProxyClientRow(const hx::BitArray& grid, int32_t row, int32_t width)
{
    hx::BitArray clients(hx::Point(width, 1));
    // A row outside the grid yields no clients, so callers may ask for bands that were never
    // allocated.
    if (row >= 0 && row < grid.height())
        clients.AssignUnion(0, grid, row, 1);
    return clients;
}

} // namespace

// The arguments of one update and what its steps work out.
template <class S> struct WindowBmpContentProxy<S>::Update {
    // Binds references to the handler's arguments, so an Update must not outlive the call it
    // describes.
    Update(int& id, unsigned int& state, hx::Region& palette, hx::Region& dct, MemoryAtomList& paletteCodes,
           bool& delta, MemoryAtomList& dctCodes, unsigned int& length, MemoryAtomList& data)
        : compressorId(id), compressorState(state), paletteRegion(palette), dctRegion(dct),
          paletteRuns(paletteCodes), dctDelta(delta), dctRuns(dctCodes), dataLength(length), tileData(data)
    {
    }

    int& compressorId;
    unsigned int& compressorState;
    hx::Region& paletteRegion;
    hx::Region& dctRegion;
    MemoryAtomList& paletteRuns;
    bool& dctDelta;
    MemoryAtomList& dctRuns;
    unsigned int& dataLength;
    MemoryAtomList& tileData;

    hx::Region region;
    hx::Rect box;
    int64_t bytes = 0;
    int firstBand = 0;
    int endBand = 0;
    // The changed grids start at tile 0 and so take absolute tile coordinates. The cell grids
    // below start at column 0 too, but their row 0 is firstBand.
    hx::BitArray changedPalette;
    hx::BitArray changedDct;
    hx::BitArray cellsPalette;
    hx::BitArray cellsDct;
    bool anySync = false;
    // Speed groups whose members still have to get the tiles through a later broadcast.
    std::array<bool, kSyncGroups> marked{};

    int bands() const { return endBand - firstBand; }
    // Counted from the left edge of the bitmap, not of the box: a box ending at tile 7 gives 3
    // columns.
    int cellColumns() const { return (box.right + 2) / kCellTiles; }
};

template <class S> WindowBmpContentProxy<S>::WindowBmpContentProxy() = default;

template <class S> WindowBmpContentProxy<S>::~WindowBmpContentProxy()
{
    this->addLifeCycleMark(bmp_content::cRelayDestroyedMark);
    this->disconnect_all();
}

template <class S> void WindowBmpContentProxy<S>::describe(sl::ClassDescription<WindowBmpContentProxy>& c)
{
    c.template base<Base>();
    bmp_content::describeLayer(c.record(), sl::IS_PROXY, "ThisType", "WindowBmpContentProxy");
}

template <class S> hx::ErrorID WindowBmpContentProxy<S>::HasServerAbilities() const { return hx::NoError; }

template <class S>
void WindowBmpContentProxy<S>::ConnectServerEvents(ExportInterface& managerInterface,
                                                   const SmartPtr<SharedClientControl>& control)
{
    // Until this has run with a control, mClientControl is null, and reception decodes and shows
    // updates without serving any client.
    WriteHold hold(*this);
    mExport.ConnectEvents(managerInterface);
    mClientControl = control;
}

// Reception --------------------------------------------------------------------------------

template <class S>
void WindowBmpContentProxy<S>::OnSetRegionEvent(int& compressorId, unsigned int& compressorState,
                                                hx::Region& paletteRegion, hx::Region& dctRegion,
                                                MemoryAtomList& paletteRuns, bool& dctDelta, MemoryAtomList& dctRuns,
                                                unsigned int& dataLength, MemoryAtomList& tileData)
{
    // The steps build on each other: admits vets the stream number before it indexes arrays,
    // countReception computes the box by which growForUpdate and the grids are sized, and forward
    // needs the grown client rows. Passing on comes before decoding, so clients do not wait for
    // this receiver's inflating.
    WriteHold hold(*this);
    Update update(compressorId, compressorState, paletteRegion, dctRegion, paletteRuns, dctDelta, dctRuns,
                  dataLength, tileData);
    if (!admits(update))
        return;
    countReception(update);
    if (!continuesStream(update))
        return;
    growForUpdate(update);
    update.changedPalette = hx::BitArray(hx::Point(update.box.right, update.box.bottom));
    update.changedDct = update.changedPalette;
    forward(update);
    if (!decode(update))
        return;
    hx::BitArray changed = update.changedPalette;
    changed.AssignUnion(0, update.changedDct, 0, changed.height());
    // The topmost layer gets the call so that a painting layer can also report the tiles for
    // repaint.
    if (Content* top = mostDerived())
        top->UpdateBitmapWithDelta(LAYER_PALETTE, LAYER_REFERENCE, update.region, changed, nullptr, true);
    else
        UpdateBitmapWithDelta(LAYER_PALETTE, LAYER_REFERENCE, update.region, changed, nullptr, true);
    if (!mClientControl)
        return;
    // markDirty reuses the cell grids that markCells fills, and clears the hidden cells out of
    // them, so the order cannot be swapped.
    markCells(update);
    markDirty(update);
}

template <class S> void WindowBmpContentProxy<S>::refuse(const char* reason)
{
    ++mRefusedUpdates;
    hx::FullLog(hx::LogError).site(__FILE__, __LINE__) << "tile update refused: " << reason;
}

template <class S> bool WindowBmpContentProxy<S>::admits(const Update& update)
{
    // The id indexes mBrokenStreams, mOwnStreams and the other arrays kept per stream, so it is
    // checked before anything else.
    if (update.compressorId < 0 || update.compressorId >= CompressorCache::kCompressorIds) {
        // As a stream this receiver cannot follow: the sender starts anew when it learns.
        hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
            << "had an illegal compressor id: " << update.compressorId;
        ++mRefusedUpdates;
        return false;
    }
    // Checked before the box is used: band numbers and grid sizes come straight from these
    // coordinates.
    for (const hx::Region* region : {&update.paletteRegion, &update.dctRegion}) {
        if (const hx::ErrorID error = LayeredBitmapEx::checkTileRegion(*region)) {
            refuse(error == hx::hx_WrongParameter ? "a region lies at negative tile coordinates"
                                                  : "a region reaches beyond 1024 tiles per side");
            return false;
        }
    }
    return true;
}

template <class S> void WindowBmpContentProxy<S>::countReception(Update& update)
{
    update.region = update.paletteRegion.Union(update.dctRegion);
    update.box = update.region.IsEmpty() ? hx::Rect() : update.region.GetRgnBox();
    update.bytes = int64_t{update.paletteRuns.length()} + update.dctRuns.length() + update.tileData.length();
    // Rows 4 to 6 have top 4 and bottom 7, which gives first band 1 and end band 3, so two bands.
    update.firstBand = update.box.top / kCellTiles;
    update.endBand = (update.box.bottom + 2) / kCellTiles;
    if (!mClientControl)
        return;
    mClientControl->CountDataIn(static_cast<int>(update.bytes));
    if (update.bands() == 1)
        mClientControl->CountSingleRowUpdate();
    else
        mClientControl->CountMultiRowUpdate();
}

template <class S> bool WindowBmpContentProxy<S>::continuesStream(const Update& update)
{
    const int id = update.compressorId;
    // State 0 starts the stream anew, which makes up for any history lost earlier.
    if (update.compressorState == 0)
        mBrokenStreams[id] = false;
    int64_t local = -1;
    // A matching state is not enough: after a failed inflate the numbers may still agree although
    // the history is gone, hence the separate flag.
    const hx::ErrorID error = acceptBlock(id, update.compressorState, local);
    if (error == hx::NoError && !mBrokenStreams[id])
        return true;
    hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
        << "had an illegal compressor state, local state is: " << static_cast<uint32_t>(local)
        << ", remote it is: " << update.compressorState;
    return false;
}

template <class S> void WindowBmpContentProxy<S>::growForUpdate(const Update& update)
{
    if (!mClientControl)
        return;
    const auto slots = static_cast<unsigned int>(mClientControl->capacity());
    // mManagedSize counts cells: a width of 5 covers 15 tiles, so a box ending at tile 16 asks for
    // 6 cells and gets 7 with the spare one added in AdjustManagmentStructs. More client slots
    // alone also make the arrays grow.
    if (kCellTiles * mManagedSize.x < update.box.right || kCellTiles * mManagedSize.y < update.box.bottom ||
        slots > mClientCapacity)
        AdjustManagmentStructs(hx::Point((update.box.right + 2) / kCellTiles, (update.box.bottom + 2) / kCellTiles),
                               std::max(mClientCapacity, slots));
}

template <class S> void WindowBmpContentProxy<S>::forward(Update& update)
{
    const auto width = static_cast<int32_t>(mClientCapacity);
    hx::BitArray forwarded(hx::Point(std::max(width, 1), 1));
    hx::CompressState& compressor = *this->compressor(update.compressorId);
    const bool ownStream = mOwnStreams[update.compressorId];
    // One synchronous client in any touched band is enough to go on; without one there is nothing
    // to pass on, and markDirty has nothing to note either.
    for (int band = update.firstBand; mClientControl && band < update.endBand && !update.anySync; ++band)
        update.anySync = band < mSyncClients.height() && mSyncClients.rowCount(band) > 0;
    for (int group = 0; update.anySync && group < kSyncGroups; ++group) {
        const SpeedGroup& speedGroup = mClientControl->speedGroup(group);
        if (speedGroup.mMembers.count() == 0)
            continue;
        // Assumed to need a later broadcast; the mark is taken back below once the group has been
        // given the update.
        update.marked[group] = true;
        // A group out of credit keeps its mark and gets the tiles from a later synchronous pass.
        if (speedGroup.mBudget <= 0)
            continue;
        const hx::BitArray members = bmpProxyClientRow(speedGroup.mMembers.grid(), 0, width);
        // The direct way requires the same members to be synchronous in every touched band. If
        // clients 1 and 2 are so in band 4 but only client 1 in band 5, the target is emptied and
        // the group waits, since half an update cannot be cut out of compressed data.
        hx::BitArray target = members;
        target.AssignIntersect(0, bmpProxyClientRow(mSyncClients.grid(), update.firstBand, width), 0, 1);
        for (int band = update.firstBand; band < update.endBand && !bmpProxyIsEmpty(target); ++band) {
            hx::BitArray inBand = members;
            inBand.AssignIntersect(0, bmpProxyClientRow(mSyncClients.grid(), band, width), 0, 1);
            if (!inBand.equals(target))
                target = hx::BitArray(hx::Point(width, 1));
        }
        // A stream the relay deflates on itself carries another history at the clients, and one
        // client that lacks part of the peer's stream holds back its whole group.
        if (bmpProxyIsEmpty(target) || ownStream || !deflaterAdmits(compressor, target) ||
            !followsPeerStream(update, target))
            continue;
        // Members outside the target are not synchronous in these bands and are served through
        // their pending cells, so nothing stays owed to the group.
        update.marked[group] = false;
        forwarded.AssignUnion(0, target, 0, 1);
        mClientControl->AddSyncSentData(group, static_cast<int>(update.bytes));
    }
    // One call serves all groups, because the bytes are the same for each of them.
    if (!bmpProxyIsEmpty(forwarded)) {
        hx::StatBitArray channels;
        channels = forwarded;
        // Relays send whole tiles: the coefficient differences were meant for this receiver.
        this->remoteInvoke(sl::AddressLabel(channels, kRelayChannels), &Content::OnSetRegionEvent,
                           update.compressorId, update.compressorState, update.paletteRegion, update.dctRegion,
                           update.paletteRuns, false, update.dctRuns, update.dataLength, update.tileData);
        mClientControl->CountDataDirectOut(static_cast<int>(update.bytes * forwarded.countBits()));
        // Tells claimOwnStream that the clients' history on this id stems from the peer.
        mPassedOnStreams[update.compressorId] = true;
    }
    if (!ownStream)
        compressor.updateConnectedClients(forwarded);
    // A client that missed an update of the stream cannot read the ones after it.
    hx::BitArray& followers = mStreamFollowers[update.compressorId];
    // A client dropped here stays out until the stream restarts with state 0: followers 1, 2 and 3
    // with an update passed to 1 and 3 leave 1 and 3.
    if (update.compressorState == 0 || followers.width() == 0)
        followers = forwarded;
    else
        followers.AssignIntersect(0, bmpProxyClientRow(forwarded, 0, followers.width()), 0, 1);
}

// A slot the relay never deflated on holds no history the clients could lack: only the
// peer's stream counts then. One it deflated on admits the clients that followed it.
template <class S>
bool WindowBmpContentProxy<S>::deflaterAdmits(hx::CompressState& compressor, const hx::BitArray& clients)
{
    return compressor.mode() == hx::CompressState::NoStream || compressor.hasSufficientState(clients);
}

// An update that starts the peer's stream can go to anybody; a later one only to clients
// that were passed every update before it.
template <class S>
bool WindowBmpContentProxy<S>::followsPeerStream(const Update& update, const hx::BitArray& clients) const
{
    if (update.compressorState == 0)
        return true;
    const hx::BitArray& followers = mStreamFollowers[update.compressorId];
    hx::BitArray missing = clients;
    missing.AssignSubtract(0, bmpProxyClientRow(followers, 0, clients.width()), 0, 1);
    return missing.countBits() == 0;
}

template <class S> void WindowBmpContentProxy<S>::forgetStreamFollowers(const hx::StatBitArray& departed)
{
    // Otherwise a later client in the same slot would count as having the departed one's stream
    // history.
    for (hx::BitArray& followers : mStreamFollowers)
        if (followers.width() > 0)
            followers.AssignSubtract(0, bmpProxyClientRow(departed.grid(), 0, followers.width()), 0, 1);
}

template <class S> void WindowBmpContentProxy<S>::claimOwnStream(int id)
{
    // The clients' inflaters hold the peer's bytes, which the relay's deflater knows nothing of,
    // so it has to start afresh before the relay writes on this id.
    if (mPassedOnStreams[id])
        compressor(id)->releaseCompressionStates();
    mPassedOnStreams[id] = false;
    // While this is set, forward passes none of the peer's updates on under this id; they go out
    // encoded anew.
    mOwnStreams[id] = true;
}

template <class S> bool WindowBmpContentProxy<S>::decode(Update& update)
{
    const int id = update.compressorId;
    MemoryAtomList data = update.tileData;
    // An update without tiles carries no data, and zlib has nothing to inflate.
    const hx::ErrorID inflated =
        data.empty() ? hx::NoError : inflateBlock(id, data, bmpProxyInflateLimit(update.paletteRegion, update.dctRegion));
    if (const hx::ErrorID error = inflated) {
        // The stream's history is lost with the data: nothing later on it can be decoded.
        mBrokenStreams[id] = true;
        ++mRefusedUpdates;
        hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
            << "tile update refused: its data of " << update.dataLength << " bytes did not inflate on stream " << id
            << ": " << error;
        return false;
    }
    // Lives until the function returns, so it times the reading of both layers but not the
    // inflating.
    std::unique_ptr<hx::time::StopWatch> watch;
    if (mClientControl)
        watch = std::make_unique<hx::time::StopWatch>(
            mClientControl->timing(SharedClientControl::DeserializationTime), true);
    hx::ErrorID error = this->mReceiveBitmap.deserialize_quv8_format(
        LAYER_PALETTE, update.paletteRegion, false, update.paletteRuns, data, update.changedPalette);
    // Both layers are read from one data list, palette first, in the order the encoders here write
    // them. After a palette fault the place where the coefficients begin is not known, so they are
    // not read.
    if (!error)
        error = this->mReceiveBitmap.deserialize_quv8_format(LAYER_DCT, update.dctRegion, update.dctDelta,
                                                             update.dctRuns, data, update.changedDct);
    if (error)
        // The tiles read before the fault are whole and marked changed: they are shown.
        hx::FullLog(hx::LogError).site(__FILE__, __LINE__) << "tile update malformed: " << error;
    hx::Rect work(0, 0, this->mReceiveBitmap.size().x, this->mReceiveBitmap.size().y);
    work.AssignSnap(hx::Point(kCellTiles, kCellTiles));
    if (!work.isEmpty()) {
        this->mReceiveBitmap.PreserveWorkSize(work, LAYER_NONE);
        this->mDisplayBitmap.PreserveWorkSize(work, LAYER_NONE);
    }
    return true;
}

// Needs a band below mManagedSize.y, the length AdjustManagmentStructs gives the container.
template <class S> typename WindowBmpContentProxy<S>::ColumnState& WindowBmpContentProxy<S>::columnState(int band)
{
    auto it = mColumnStates.begin();
    std::advance(it, band);
    return *it;
}

// Downsizes the changed tiles to cells and owes each changed cell to the clients that are
// asynchronous in its band; synchronous ones are left to forward and markDirty. growForUpdate must
// have made room for the box.
template <class S> void WindowBmpContentProxy<S>::markCells(Update& update)
{
    const int bands = update.bands();
    const int columns = update.cellColumns();
    if (bands <= 0 || columns <= 0)
        return;
    const int firstRow = kCellTiles * update.firstBand;
    // The changed grids end at the box: bands 1 and 2 with a bottom of 7 start at row 3 and have 4
    // rows, not 6.
    const int rows = std::min(kCellTiles * update.endBand, update.box.bottom) - firstRow;
    update.cellsPalette = hx::BitArray(hx::Point(columns, bands));
    update.cellsDct = update.cellsPalette;
    update.cellsPalette.AssignDownsizedTiles(0, update.changedPalette, firstRow, rows, kCellTiles, kCellTiles);
    update.cellsDct.AssignDownsizedTiles(0, update.changedDct, firstRow, rows, kCellTiles, kCellTiles);
    // Remembers where either layer holds content, which is what updateMembers owes a joining
    // client.
    mContentCells[0].AssignUnion(update.firstBand, update.cellsPalette, 0, bands);
    mContentCells[1].AssignUnion(update.firstBand, update.cellsDct, 0, bands);
    for (int y = 0; y < bands; ++y) {
        const int band = update.firstBand + y;
        if (mAsyncClients.rowCount(band) == 0)
            continue;
        ColumnState& state = columnState(band);
        bool marked = false;
        for (int x = 0; x < columns; ++x) {
            const hx::BitArray* cells[kLayerSlots] = {&update.cellsPalette, &update.cellsDct};
            for (int slot = 0; slot < kLayerSlots; ++slot) {
                if (!cells[slot]->IsSet(x, y))
                    continue;
                // Ready or not, they are all entered: a cell changed several times while a client
                // waits is still owed once, with its newest content.
                state.cellClients[slot][x].AssignUnion(0, mAsyncClients.grid(), band, 1);
                marked = true;
            }
        }
        if (marked) {
            state.hasPendingCells = true;
            // Asks for an export, so that BroadcastDelta gets to serve the cells.
            mExport.RequestExport();
        }
    }
}

// Keeps the update for the groups that forward could not serve. Tiles and cells are noted
// separately: cells say what is due now, tiles what the group lacks at all.
template <class S> void WindowBmpContentProxy<S>::markDirty(Update& update)
{
    if (!update.anySync || update.bands() <= 0)
        return;
    const auto tileRows = [](const hx::Region& region) {
        const hx::Rect box = region.IsEmpty() ? hx::Rect() : region.GetRgnBox();
        return std::make_pair(box.top, box.isEmpty() ? 0 : box.bottom - box.top);
    };
    const auto [paletteTop, paletteRows] = tileRows(update.paletteRegion);
    const auto [dctTop, dctRows] = tileRows(update.dctRegion);
    for (int group = 0; group < kSyncGroups; ++group) {
        if (!update.marked[group])
            continue;
        mDirtyTiles[0][group].AssignUnion(paletteTop, update.changedPalette, paletteTop, paletteRows);
        mDirtyTiles[1][group].AssignUnion(dctTop, update.changedDct, dctTop, dctRows);
        // Nobody sees the hidden cells; the tiles stay dirty for when they show again.
        hx::Region hidden = mOccludedCells;
        // The occluded cells count bands from the window's top, the update's grids from firstBand.
        hidden.OffsetRgn(hx::Point(0, -update.firstBand));
        hidden.AssignIntersect(hx::Region(hx::Rect(0, 0, update.cellColumns(), update.bands())));
        update.cellsPalette.Reset(hidden);
        update.cellsDct.Reset(hidden);
        mDirtyCells[0][group].AssignUnion(update.firstBand, update.cellsPalette, 0, update.bands());
        mDirtyCells[1][group].AssignUnion(update.firstBand, update.cellsDct, 0, update.bands());
        mExport.RequestExport();
    }
}

// Plain version for a content without a painting layer: it brings the display bitmap up to date,
// reports no area for repaint and ignores the transcode flag.
template <class S>
void WindowBmpContentProxy<S>::UpdateBitmapWithDelta(LAYER from, LAYER to, const hx::Region& region,
                                                     const hx::BitArray& changed, const PaletteUpdate* palette, bool)
{
    if (palette)
        this->mDisplayBitmap.UpdatePalette(*palette);
    this->mDisplayBitmap.Update(hx::Point(0, 0), this->mReceiveBitmap, region, from, to, changed);
}

// Relay arrays -------------------------------------------------------------------------------

template <class S> void WindowBmpContentProxy<S>::AdjustManagmentStructs(const hx::Point& cells, unsigned int clients)
{
    // The arrays only grow. One cell is added to each side, so a caller that wants the size kept
    // passes it less 1. Client slots go up in steps of 32: 33 clients take 64.
    const int width = std::max(mManagedSize.x, cells.x + 1);
    const int height = std::max(mManagedSize.y, cells.y + 1);
    const unsigned int capacity = std::max(mClientCapacity, (clients + 31) / 32 * 32);
    if (width == mManagedSize.x && height == mManagedSize.y && capacity == mClientCapacity)
        return;
    const hx::Point clientRow(static_cast<int32_t>(capacity), 1);
    mColumnStates.resize(static_cast<size_t>(height));
    for (int slot = 0; slot < kLayerSlots; ++slot) {
        for (ColumnState& state : mColumnStates) {
            state.cellClients[slot].resize(static_cast<size_t>(width) + 1);
            for (hx::StatBitArray& entry : state.cellClients[slot])
                entry.Resize(clientRow);
        }
        for (int group = 0; group < kSyncGroups; ++group) {
            mDirtyTiles[slot][group].Resize(hx::Point(kCellTiles * width, kCellTiles * height));
            mDirtyCells[slot][group].Resize(hx::Point(width, height));
        }
        mContentCells[slot].Resize(hx::Point(width, height));
    }
    const hx::Point clientRows(static_cast<int32_t>(capacity), height);
    mSyncClients.Resize(clientRows);
    mAsyncClients.Resize(clientRows);
    if (mClientControl) {
        const hx::BitArray& sleeping = mClientControl->speedGroup(kSleepingGroup).mMembers.grid();
        // Just the new bands are filled; existing ones keep who is synchronous there. A new band
        // has no content yet, so everyone outside the sleeping group can take broadcasts from the
        // start. This needs the old height, hence before mManagedSize is set.
        for (int band = mManagedSize.y; band < height; ++band) {
            mSyncClients.AssignUnion(band, mClientControl->allClients().grid(), 0, 1);
            mSyncClients.AssignSubtract(band, sleeping, 0, 1);
            mAsyncClients.AssignUnion(band, sleeping, 0, 1);
        }
    }
    mManagedSize = hx::Point(width, height);
    mClientCapacity = capacity;
}

// Palette, output lock, profile ----------------------------------------------------------------

template <class S> void WindowBmpContentProxy<S>::OnUpdatePaletteEvent(PaletteUpdate& update)
{
    relayToCurrentClients(&Content::OnUpdatePaletteEvent, update);
    if (mClientControl) {
        MemoryAtomList form;
        update.serialize(form);
        const int bytes = static_cast<int>(form.length());
        mClientControl->CountDataIn(bytes);
        mClientControl->CountDataDirectOut(bytes * mClientControl->allClients().count());
    }
    for (LayeredBitmapEx* bitmap : {&this->mDisplayBitmap, &this->mReceiveBitmap})
        if (const hx::ErrorID error = bitmap->UpdatePalette(update))
            hx::FullLog(hx::LogError).site(__FILE__, __LINE__) << "palette update refused: " << error;
}

template <class S> void WindowBmpContentProxy<S>::OnLockOutputEvent(bool& locked)
{
    this->mOutputLocked = locked;
    relayToCurrentClients(&Content::OnLockOutputEvent, locked);
}

template <class S>
void WindowBmpContentProxy<S>::onProfileEvent(const std::string& name, std::pair<float, float> cpu,
                                              const TimingLog& log)
{
    // Stage times are moved to this machine's clock first, so the stage added next can be compared
    // with them.
    TimingLog local = Base::translateFromSenderClockToSystemClock(log);
    local.add("WindowBmpContentProxy", "");
    this->remoteInvoke(sl::AddressLabel(), &Content::onProfileEvent, name, cpu, local);
}

// Relay passes ---------------------------------------------------------------------------------

namespace {

constexpr int kBmpRelayCellPixels = 48;

// The grid rectangle of a cell, and of its tiles.
hx::Rect bmpRelayCell(int x, int band) { return hx::Rect(x, band, x + 1, band + 1); }
// Cell 2 in band 1 covers tiles 6 to 8 across and 3 to 5 down.
hx::Rect bmpRelayCellTiles(int x, int band) { return hx::Rect(3 * x, 3 * band, 3 * x + 3, 3 * band + 3); }
// The cells (or bands) over a run of tiles: a part cell at the right or bottom edge of a
// bitmap travels like a whole one, cut at the edge, or the rows and columns there would never
// reach a client that catches up.
int bmpRelayCells(int tiles) { return (tiles + 2) / 3; }

// Kept in the coordinate range: a peer may place the window at its edge.
hx::Rect bmpRelayMoved(const hx::Rect& rect, const hx::Point& by)
{
    return hx::graphic::movedRect(rect, by.x, by.y);
}

hx::StatBitArray bmpRelayAddressed(const hx::BitArray& clients)
{
    hx::StatBitArray addressed;
    addressed = clients;
    return addressed;
}

} // namespace

// A run of catch-up cells in one band: the tiles of each layer slot and who gets them.
template <class S> struct WindowBmpContentProxy<S>::CatchUpRun {
    int band = 0;
    std::array<hx::Region, kLayerSlots> tiles;
    // The clients that lack every cell of the run, in both slots: both layers go to the same
    // clients, so a cell lacked by others ends the run.
    hx::BitArray pending;
    // Those of them that are ready, those in speed group 4, and the others.
    hx::BitArray clients;
    hx::BitArray group4;
    hx::BitArray sync;
    // Encoded afresh by each sendCatchUpRun; data takes the tiles of both layers, not yet
    // deflated.
    MemoryAtomList paletteRuns;
    MemoryAtomList dctRuns;
    MemoryAtomList data;
    // The compressor of each set: 5 serves both while its history covers them all.
    int syncCompressor = SharedClientControl::GetCompressorId(0, false);
    int group4Compressor = SharedClientControl::GetCompressorId(0, false);

    bool isEmpty() const { return tiles[0].IsEmpty() && tiles[1].IsEmpty(); }
};

// A copy cut or widened to the client capacity, so rows of grids with different widths can be
// combined.
template <class S> hx::BitArray WindowBmpContentProxy<S>::clientRow(const hx::StatBitArray& grid, int row) const
{
    return bmpProxyClientRow(grid.grid(), row, static_cast<int32_t>(std::max(mClientCapacity, 1u)));
}

template <class S> hx::BitArray WindowBmpContentProxy<S>::groupMembers(int group) const
{
    return clientRow(mClientControl->speedGroup(group).mMembers, 0);
}

// Windows have to be visited from the top down: the occluders passed in lie above this one. Its
// own rectangle is added after its cells are placed, or it would hide itself.
template <class S>
void WindowBmpContentProxy<S>::UpdateServerRegion(const hx::Point& origin, const hx::Region& region,
                                                  hx::Rectlist& occluders, const hx::Region& clip,
                                                  unsigned int fillColor, const applicationsharing::ColorFilterZozAdapter& filter,
                                                  bool shown)
{
    WriteHold hold(*this);
    // Before the relay is connected nobody is served; the window still hides those below it.
    if (mClientControl)
        placeCells(origin, region, occluders, clip, fillColor, filter, shown);
    const bool opaque = (filter.offsets[hx::ColorFilter::Alpha] & 0xFF) == 0;
    if (shown && opaque && !region.IsEmpty())
        occluders.push_back(bmpRelayMoved(region.GetLargestIncludedRect(), origin));
}

template <class S>
void WindowBmpContentProxy<S>::placeCells(const hx::Point& origin, const hx::Region& region,
                                          const hx::Rectlist& occluders, const hx::Region& clip,
                                          unsigned int fillColor, const applicationsharing::ColorFilterZozAdapter& filter, bool shown)
{
    hx::time::StopWatch watch(mClientControl->timing(SharedClientControl::ServerRegionUpdateTime), true);
    const hx::Rect box = region.IsEmpty() ? hx::Rect() : region.GetRgnBox();
    // Moves desktop coordinates so that the window's box begins at 0: origin 100 and box left 8
    // give -108. The sum is formed in 64 bits and clamped, because a peer chooses the position.
    const hx::Point corner(hx::graphic::clampToCoordinate(-(int64_t{origin.x} + box.left)),
                           hx::graphic::clampToCoordinate(-(int64_t{origin.y} + box.top)));
    const hx::Point cell(kBmpRelayCellPixels, kBmpRelayCellPixels);
    // Cells relative to the window's box: visible where the clipped shape touches them,
    // hidden only where an opaque window above covers them whole.
    hx::Region visible = region;
    visible.OffsetRgn(origin);
    visible.AssignIntersect(clip);
    visible.OffsetRgn(corner);
    visible.AssignScale(hx::Point(1, 1), cell, false, cell);
    hx::Region occluded;
    for (const hx::Rect& rect : occluders) {
        // Shrinks the occluder to whole cells: from 10 to 100 pixels only 48 to 96 remain, which
        // is cell 1. One that covers no cell whole hides nothing.
        const hx::Rect inside = bmpRelayMoved(rect, corner).SnapMin(cell);
        if (!inside.isEmpty())
            occluded.AddRect(hx::Rect(inside.left / cell.x, inside.top / cell.y, inside.right / cell.x,
                                      inside.bottom / cell.y));
    }
    occluded.AssignIntersect(visible);
    // Kept by value before the export takes the new regions; the comparison and the catching up
    // below need the former state.
    const hx::Region wasVisible = mExport.clipRegion();
    const hx::Region wasOccluded = mOccludedCells;
    mExport.UpdateVisibleWindowRegion(origin, visible, occluded, visible, fillColor, filter, shown);
    mOccludedCells = occluded;

    const auto slots = static_cast<unsigned int>(mClientControl->capacity());
    const hx::Rect cells = visible.IsEmpty() ? hx::Rect() : visible.GetRgnBox();
    // Growth comes before the early return and before markDirtyCells, whose grids take their size
    // from mManagedSize.
    if (cells.bottom > mManagedSize.y || cells.right > mManagedSize.x || slots > mClientCapacity)
        AdjustManagmentStructs(hx::Point(cells.right, cells.bottom), std::max(mClientCapacity, slots));
    if (visible.equals(wasVisible) && occluded.equals(wasOccluded))
        return;
    markDirtyCells();
    catchUpShownCells(wasVisible, wasOccluded);
}

// Every tile a group still lacks makes its cell due, unless the cell is hidden.
template <class S> void WindowBmpContentProxy<S>::markDirtyCells()
{
    // mDirtyTiles outlives a cell's hiding, so cells that show again become due from it, and
    // hidden ones are taken out once more.
    for (int group = 0; group < kSyncGroups; ++group) {
        if (mClientControl->speedGroup(group).mMembers.count() == 0)
            continue;
        for (int slot = 0; slot < kLayerSlots; ++slot) {
            hx::BitArray cells(mManagedSize);
            cells.AssignDownsizedTiles(0, mDirtyTiles[slot][group].grid(), 0, mDirtyTiles[slot][group].height(),
                                       kCellTiles, kCellTiles);
            mDirtyCells[slot][group].AssignUnion(0, cells, 0, mManagedSize.y);
            mDirtyCells[slot][group].Reset(mOccludedCells);
        }
    }
}

template <class S> bool WindowBmpContentProxy<S>::isShownCell(const hx::Rect& cell) const
{
    // Works in cells. An answer of 0 is read as no overlap and 1 as a cell that lies wholly
    // inside.
    return mOccludedCells.RectInRegion(cell) != 1 && mExport.clipRegion().RectInRegion(cell) != 0;
}

// Synchronous clients that still need a cell that just came into view catch up there.
template <class S>
void WindowBmpContentProxy<S>::catchUpShownCells(const hx::Region& wasVisible, const hx::Region& wasOccluded)
{
    // A synchronous client can still lack a cell: catchUpBand makes ready clients synchronous for
    // a whole band but leaves hidden cells pending. When such a cell shows, the client goes back
    // to catching up in that band.
    auto state = mColumnStates.begin();
    for (int band = 0; band < mManagedSize.y; ++band, ++state) {
        if (mSyncClients.rowCount(band) > 0) {
            hx::BitArray shown(hx::Point(static_cast<int32_t>(mClientCapacity), 1));
            for (int x = 0; x < mManagedSize.x; ++x) {
                const hx::Rect cell = bmpRelayCell(x, band);
                const bool wasHidden = wasOccluded.RectInRegion(cell) == 1 || wasVisible.RectInRegion(cell) == 0;
                if (!wasHidden || !isShownCell(cell))
                    continue;
                for (int slot = 0; slot < kLayerSlots; ++slot)
                    shown.AssignUnion(0, state->cellClients[slot][x].grid(), 0, 1);
            }
            shown.AssignIntersect(0, mSyncClients.grid(), band, 1);
            for (int group = 0; group < kSyncGroups && shown.countBits() > 0; ++group) {
                // Split by group, because SwitchSyncToAsync takes over the group's own dirty
                // tiles.
                hx::BitArray leaving = shown;
                leaving.AssignIntersect(0, groupMembers(group), 0, 1);
                if (leaving.countBits() > 0)
                    SwitchSyncToAsync(band, band + 1, group, bmpRelayAddressed(leaving));
            }
        }
        // Cells that were skipped as hidden may be sendable now, so the band is looked at again;
        // catchUpBand corrects the flag if nothing is pending.
        if (mAsyncClients.rowCount(band) > 0)
            state->hasPendingCells = true;
    }
}

template <class S>
void WindowBmpContentProxy<S>::SwitchSyncToAsync(int firstBand, int endBand, int group, const hx::StatBitArray& clients)
{
    // UpdateServerRegion and BroadcastDelta already hold when they get here, so the hold has to
    // nest.
    WriteHold hold(*this);
    endBand = std::min(endBand, mManagedSize.y);
    if (!mClientControl || firstBand >= endBand || group < 0 || group >= kSyncGroups)
        return;
    hx::time::StopWatch watch(mClientControl->timing(SharedClientControl::SyncToAsyncSwitchTime), true);
    // Taken for all bands before the loop, which clears dirty tiles as it goes. Row 0 of due is
    // firstBand.
    std::array<hx::BitArray, kLayerSlots> due;
    for (int slot = 0; slot < kLayerSlots; ++slot) {
        due[slot] = hx::BitArray(hx::Point(mManagedSize.x, endBand - firstBand));
        due[slot].AssignDownsizedTiles(0, mDirtyTiles[slot][group].grid(), kCellTiles * firstBand,
                                       kCellTiles * (endBand - firstBand), kCellTiles, kCellTiles);
    }
    const hx::BitArray switching = clientRow(clients, 0);
    auto state = mColumnStates.begin();
    std::advance(state, firstBand);
    for (int band = firstBand; band < endBand; ++band, ++state) {
        hx::BitArray leaving = switching;
        // Clients that were synchronous in this band inherit the group's unsent cells; those
        // already asynchronous have their own pending cells.
        leaving.AssignIntersect(0, mSyncClients.grid(), band, 1);
        if (leaving.countBits() == 0)
            continue;
        mSyncClients.AssignSubtract(band, leaving, 0, 1);
        // Nobody is synchronous here any more: catching up carries the group's changes.
        if (mSyncClients.rowCount(band) == 0)
            for (int slot = 0; slot < kLayerSlots; ++slot)
                mDirtyTiles[slot][group].Reset(hx::Rect(0, kCellTiles * band, kCellTiles * mManagedSize.x,
                                                        kCellTiles * band + kCellTiles));
        mAsyncClients.AssignUnion(band, switching, 0, 1);
        // The group's unsent changes become debts of the leaving clients, cell by cell, or they
        // would miss them: the broadcast no longer reaches them here.
        for (int slot = 0; slot < kLayerSlots; ++slot)
            for (int x = mManagedSize.x - 1; x >= 0; --x)
                if (due[slot].IsSet(x, band - firstBand))
                    state->cellClients[slot][x].AssignUnion(0, leaving, 0, 1);
        state->hasPendingCells = true;
    }
}

template <class S>
bool WindowBmpContentProxy<S>::BroadcastDelta(const hx::StatBitArray& added, const hx::StatBitArray* switched,
                                              const hx::StatBitArray& removed)
{
    // The order matters: rows are widened before new client numbers enter them, switches come
    // before updateMembers, which takes departed clients out of the sets even if a switch named
    // them, and joiners get the palette ahead of the first tiles.
    WriteHold hold(*this);
    // Passing the size less 1 keeps the cell grid as it is, and just the client rows grow.
    if (mClientControl && static_cast<unsigned int>(mClientControl->capacity()) > mClientCapacity)
        AdjustManagmentStructs(hx::Point(mManagedSize.x - 1, mManagedSize.y - 1),
                               static_cast<unsigned int>(mClientControl->capacity()));
    if (removed.count() > 0) {
        CompressorCache::removeClients(removed.grid());
        forgetStreamFollowers(removed);
    }
    const hx::Point tiles = this->mDisplayBitmap.size();
    const int bands = std::min(bmpRelayCells(tiles.y), mManagedSize.y);
    for (int group = 0; switched && bmpRelayCells(tiles.x) * bands > 0 && group < kSyncGroups; ++group)
        if (switched[group].count() > 0)
            SwitchSyncToAsync(0, bands, group, switched[group]);
    if (added.count() > 0 || removed.count() > 0)
        updateMembers(added, removed);
    if (added.count() > 0)
        sendPalette(added);
    // Without a server nothing would leave: nothing is taken as sent either.
    if (!mClientControl || !this->getRpcServer())
        return true;
    // Clients that finish catching up below take part in synchronous broadcasts from the next call
    // on.
    if (mSyncClients.count() > 0)
        synchronousPass(tiles);
    if (mAsyncClients.count() > 0)
        catchUpPass(tiles);
    return true;
}

// Joiners need every content cell of a band, or nothing there; departed clients leave every set.
template <class S>
void WindowBmpContentProxy<S>::updateMembers(const hx::StatBitArray& added, const hx::StatBitArray& removed)
{
    const hx::BitArray joining = clientRow(added, 0);
    const hx::BitArray leaving = clientRow(removed, 0);
    auto state = mColumnStates.begin();
    for (int band = 0; band < mManagedSize.y; ++band, ++state) {
        if (removed.count() > 0) {
            mAsyncClients.AssignSubtract(band, leaving, 0, 1);
            mSyncClients.AssignSubtract(band, leaving, 0, 1);
            for (int slot = kLayerSlots - 1; slot >= 0; --slot)
                for (hx::StatBitArray& cellClients : state->cellClients[slot])
                    cellClients.AssignSubtract(0, leaving, 0, 1);
        }
        if (added.count() == 0)
            continue;
        // Decided band by band: a joiner may be asynchronous in a band with a picture and
        // synchronous in an empty one, where later changes reach it directly.
        bool content = false;
        for (int slot = 0; slot < kLayerSlots; ++slot) {
            content = content || mContentCells[slot].rowCount(band) > 0;
            for (int x = 0; x < mManagedSize.x; ++x)
                if (mContentCells[slot].IsSet(x, band))
                    state->cellClients[slot][x].AssignUnion(0, joining, 0, 1);
        }
        if (content) {
            mAsyncClients.AssignUnion(band, joining, 0, 1);
            state->hasPendingCells = true;
        } else {
            mSyncClients.AssignUnion(band, joining, 0, 1);
        }
    }
}

template <class S> void WindowBmpContentProxy<S>::sendPalette(const hx::StatBitArray& added)
{
    PaletteUpdate palette;
    this->mDisplayBitmap.GetCurrentPalette(palette);
    this->remoteInvoke(sl::AddressLabel(added, kRelayChannels), &Content::OnUpdatePaletteEvent, palette);
}

template <class S> void WindowBmpContentProxy<S>::synchronousPass(const hx::Point& tiles)
{
    for (int group = 0; group < kSyncGroups; ++group)
        if (mClientControl->speedGroup(group).mMembers.count() > 0 &&
            (mDirtyCells[0][group].count() > 0 || mDirtyCells[1][group].count() > 0))
            synchronousGroupPass(group, tiles);
}

// Band by band from where the group's last pass ran out of credit, at most once round.
template <class S> void WindowBmpContentProxy<S>::synchronousGroupPass(int group, const hx::Point& tiles)
{
    // With 5 bands and the cursor at 3 the order is 3, 4, 0, 1, 2. Starting where credit ran out
    // keeps the upper bands from taking it all in each tick.
    const int bands = std::min(bmpRelayCells(tiles.y), mManagedSize.y);
    const hx::BitArray members = groupMembers(group);
    int cursor = mSyncCursor[group];
    for (int step = 0; step < bands; ++step) {
        const int band = cursor < bands ? cursor : 0;
        // Asked anew for every band, because each band sent is charged to the group.
        if (mClientControl->speedGroup(group).mBudget <= 0) {
            mSyncCursor[group] = band;
            mExport.RequestExport();
            return;
        }
        cursor = band + 1;
        if (mSyncClients.rowCount(band) == 0 ||
            (mDirtyCells[0][group].rowCount(band) == 0 && mDirtyCells[1][group].rowCount(band) == 0))
            continue;
        hx::BitArray targets = members;
        targets.AssignIntersect(0, mSyncClients.grid(), band, 1);
        if (targets.countBits() > 0 && !sendSynchronousBand(group, band, targets, tiles)) {
            // The band stays due; the next tick tries again from here.
            mSyncCursor[group] = band;
            return;
        }
    }
}

// Encodes the band's due tiles once for the whole group. When the compressor cannot serve
// them nothing is sent and the tiles stay due.
template <class S>
bool WindowBmpContentProxy<S>::sendSynchronousBand(int group, int band, const hx::BitArray& targets,
                                                   const hx::Point& tiles)
{
    // Cut at the bitmap's bottom: with 10 tile rows, band 3 is row 9 alone.
    hx::Region bandTiles(hx::Rect(0, kCellTiles * band, tiles.x, std::min(kCellTiles * band + kCellTiles, tiles.y)));
    MemoryAtomList runs[kLayerSlots];
    MemoryAtomList data;
    std::array<hx::StatBitArray, kLayerSlots> sent;
    {
        hx::time::StopWatch watch(mClientControl->timing(SharedClientControl::SerializationTime), true);
        const LAYER layers[kLayerSlots] = {LAYER_PALETTE, LAYER_DCT};
        for (int slot = 0; slot < kLayerSlots; ++slot) {
            sent[slot] = hx::StatBitArray(hx::Point(mDirtyTiles[slot][group].width(), mDirtyTiles[slot][group].height()));
            // Tiles go in when both they and their cell are dirty, so tiles under hidden cells are
            // left; sent notes what was written.
            if (mDirtyCells[slot][group].rowCount(band) > 0)
                this->mDisplayBitmap.serialize_quv8_format(runs[slot], data, layers[slot], bandTiles,
                                                           &mDirtyTiles[slot][group], false,
                                                           &mDirtyCells[slot][group], &sent[slot]);
        }
    }
    const int id = SharedClientControl::GetCompressorId(group, true);
    // Comes before deflating, since a history passed on from the peer has to be dropped first.
    claimOwnStream(id);
    uint32_t state = 0;
    MemoryAtomList compressed = data;
    const unsigned int length = data.length();
    if (deflateBlock(id, targets, compressed, state) != hx::NoError) {
        // The deflater may have moved past what the clients got, so its history is dropped; the
        // dirty marks are untouched at this point.
        compressor(id)->releaseCompressionStates();
        return false;
    }
    for (int slot = 0; slot < kLayerSlots; ++slot) {
        // Just the tiles really written are struck off. Cells of the band are cleared whole;
        // markDirtyCells finds those again whose tiles stayed dirty.
        mDirtyTiles[slot][group].AssignSubtract(kCellTiles * band, sent[slot].grid(), kCellTiles * band, kCellTiles);
        mDirtyCells[slot][group].Reset(hx::Rect(0, band, mManagedSize.x, band + 1));
    }
    const int bytes = static_cast<int>(runs[0].length() + runs[1].length() + compressed.length());
    mClientControl->AddSyncSentData(group, bytes);
    mClientControl->CountDataTranscodedOut(bytes * targets.countBits());
    hx::time::StopWatch watch(mClientControl->timing(SharedClientControl::SyncBroadcastTime), true);
    this->remoteInvoke(sl::AddressLabel(bmpRelayAddressed(targets), kRelayChannels), &Content::OnSetRegionEvent, id,
                       state, bandTiles, bandTiles, runs[0], false, runs[1], length, compressed);
    return true;
}

// Cell by cell for the clients that catch up, as long as any of them has credit.
template <class S> void WindowBmpContentProxy<S>::catchUpPass(const hx::Point& tiles)
{
    hx::time::StopWatch watch(mClientControl->timing(SharedClientControl::AsyncBroadcastTime), true);
    const int bands = std::min(bmpRelayCells(tiles.y), mManagedSize.y);
    int next = -1;
    int band = mAsyncCursor;
    for (int step = 0; step < bands && mClientControl->readyClients().count() > 0; ++step, ++band) {
        if (band >= bands)
            band = 0;
        ColumnState& state = columnState(band);
        if (mAsyncClients.rowCount(band) == 0 || !state.hasPendingCells)
            continue;
        // The next pass starts after the first band served in this one: with the cursor at 2 and
        // band 3 served first, it starts at 4. The first claim on the credit thus moves from band
        // to band.
        if (catchUpBand(band, state, tiles) && next < 0)
            next = band + 1;
    }
    if (next >= 0) {
        mAsyncCursor = next;
        mExport.RequestExport();
    }
}

// Answers whether any ready client was served in the band.
template <class S> bool WindowBmpContentProxy<S>::catchUpBand(int band, ColumnState& state, const hx::Point& tiles)
{
    hx::BitArray ready = clientRow(mClientControl->readyClients(), 0);
    ready.AssignIntersect(0, mAsyncClients.grid(), band, 1);
    if (ready.countBits() == 0)
        return false;
    // Group 4 stays asynchronous and comes back for each change; the others leave the asynchronous
    // set just below.
    hx::BitArray readyGroup4 = ready;
    readyGroup4.AssignIntersect(0, groupMembers(kSleepingGroup), 0, 1);
    hx::BitArray readySync = ready;
    readySync.AssignSubtract(0, readyGroup4, 0, 1);
    // They take their group's broadcasts here from now on; this pass brings them up to date.
    mAsyncClients.AssignSubtract(band, readySync, 0, 1);
    mSyncClients.AssignUnion(band, readySync, 0, 1);

    const int cellsX = std::min(bmpRelayCells(tiles.x), mManagedSize.x);
    CatchUpRun run;
    run.band = band;
    // Runs one step past the last cell to flush the open run; there it acts on slot 1 alone, so
    // once.
    for (int x = 0; x <= cellsX; ++x) {
        for (int slot = 0; slot < kLayerSlots; ++slot) {
            if (x == cellsX) {
                if (slot == 1 && !run.isEmpty())
                    sendCatchUpRun(run, tiles);
                continue;
            }
            hx::StatBitArray& pending = state.cellClients[slot][x];
            // A cell nobody lacks does not end the run, so its tiles need not adjoin.
            if (pending.count() == 0)
                continue;
            const hx::BitArray cellClients = clientRow(pending, 0);
            // The run's clients must match exactly: with cell 4 lacked by clients 1 and 2 and cell
            // 5 by client 1 alone, cell 4 is sent before cell 5 begins a new run.
            if (!run.isEmpty() && !cellClients.equals(run.pending))
                sendCatchUpRun(run, tiles);
            // A hidden cell stays pending; catchUpShownCells picks it up when it shows.
            if (!isShownCell(bmpRelayCell(x, band)))
                continue;
            run.tiles[slot].AddRect(bmpRelayCellTiles(x, band));
            run.pending = cellClients;
            run.clients = cellClients;
            run.clients.AssignIntersect(0, ready, 0, 1);
            run.group4 = cellClients;
            run.group4.AssignIntersect(0, readyGroup4, 0, 1);
            run.sync = cellClients;
            run.sync.AssignIntersect(0, readySync, 0, 1);
            // Struck off as if sent; returnCatchUpRun puts them back when sending fails.
            pending.AssignSubtract(0, ready, 0, 1);
        }
    }
    // Counted after the sends: a run that could not be sent went back to its cells.
    state.hasPendingCells = false;
    for (const auto& column : state.cellClients)
        for (const hx::StatBitArray& pending : column)
            state.hasPendingCells = state.hasPendingCells || pending.count() > 0;
    return true;
}

template <class S> void WindowBmpContentProxy<S>::sendCatchUpRun(CatchUpRun& run, const hx::Point& tiles)
{
    const hx::Region bitmap(hx::Rect(0, 0, tiles.x, tiles.y));
    run.paletteRuns = MemoryAtomList();
    run.dctRuns = MemoryAtomList();
    run.data = MemoryAtomList();
    {
        hx::time::StopWatch watch(mClientControl->timing(SharedClientControl::SerializationTime), true);
        // An edge cell may reach past the bitmap: with 10 columns, cell 3 covers tiles 9 to 11 and
        // is cut to tile 9.
        for (hx::Region& region : run.tiles)
            region.AssignIntersect(bitmap);
        // Palette first into the same list, as decode reads them. Without dirty grids the region
        // alone selects the tiles.
        this->mDisplayBitmap.serialize_quv8_format(run.paletteRuns, run.data, LAYER_PALETTE, run.tiles[0], nullptr,
                                                   false, nullptr, nullptr);
        this->mDisplayBitmap.serialize_quv8_format(run.dctRuns, run.data, LAYER_DCT, run.tiles[1], nullptr, false,
                                                   nullptr, nullptr);
    }
    if (run.data.length() > 0 && !deflateCatchUpRun(run))
        returnCatchUpRun(run);
    run.tiles = {};
}

// Deflates and sends the run to its synchronous and its group-4 clients and charges them;
// false, sending nothing, when a compressor fails.
template <class S> bool WindowBmpContentProxy<S>::deflateCatchUpRun(CatchUpRun& run)
{
    const int shared = SharedClientControl::GetCompressorId(0, false);
    const int own4 = SharedClientControl::GetCompressorId(kSleepingGroup, false);
    claimOwnStream(shared);
    claimOwnStream(own4);
    hx::CompressState& first = *compressor(shared);
    // If any synchronous client lacks the shared stream's history, the stream starts over for all
    // of them.
    if (!first.hasSufficientState(run.sync) && first.initializeCompressionStates(kSendLevel) != 0)
        return false;
    // Asked after a possible restart. Group-4 clients share the bytes if they have the history
    // too; otherwise their own stream saves the shared one from starting over for them.
    const bool together = first.hasSufficientState(run.clients);
    run.syncCompressor = shared;
    run.group4Compressor = together ? shared : own4;
    struct Send {
        const hx::BitArray* clients;
        int id;
        uint32_t state = 0;
        MemoryAtomList compressed;
    };
    Send sends[2] = {{&run.sync, run.syncCompressor, 0, {}}, {&run.group4, run.group4Compressor, 0, {}}};
    const bool syncSends = run.sync.countBits() > 0;
    // Deflates for both sets before anything is sent, so that a failure in the second still leaves
    // nothing sent of the first.
    for (Send& send : sends) {
        if (send.clients->countBits() == 0)
            continue;
        // Without synchronous clients this is skipped and group 4 deflates on the shared stream
        // itself.
        if (&send == &sends[1] && together && syncSends) {
            // One stream for both: the same bytes go to the group-4 clients.
            send.state = sends[0].state;
            send.compressed = sends[0].compressed;
            continue;
        }
        send.compressed = run.data;
        // Together, the first send records every client that follows the stream.
        const hx::BitArray& followers = together ? run.clients : *send.clients;
        if (deflateBlock(send.id, followers, send.compressed, send.state) != hx::NoError) {
            // Neither stream may count what its clients never get.
            compressor(run.syncCompressor)->releaseCompressionStates();
            compressor(run.group4Compressor)->releaseCompressionStates();
            return false;
        }
    }
    const unsigned int length = run.data.length();
    int charged = 0;
    for (Send& send : sends) {
        if (send.clients->countBits() == 0)
            continue;
        charged = static_cast<int>(run.paletteRuns.length() + run.dctRuns.length() + send.compressed.length());
        mClientControl->CountDataTranscodedOut(charged * send.clients->countBits());
        hx::Region palette = run.tiles[0];
        hx::Region dct = run.tiles[1];
        this->remoteInvoke(sl::AddressLabel(bmpRelayAddressed(*send.clients), kRelayChannels),
                           &Content::OnSetRegionEvent, send.id, send.state, palette, dct, run.paletteRuns, false,
                           run.dctRuns, length, send.compressed);
    }
    hx::BitArray served = run.sync;
    served.AssignUnion(0, run.group4, 0, 1);
    // Credit is kept per client here, whereas a synchronous group is charged as one.
    for (auto client = hx::BitArray::iterator(hx::Point(0, 0), served); !client.atEnd(); ++client)
        mClientControl->AddAsyncSentData(client.x(), charged);
    return true;
}

// A run that could not be sent stays pending for its clients, who catch up there again: they
// are the ready clients that every cell of the run lost.
template <class S> void WindowBmpContentProxy<S>::returnCatchUpRun(const CatchUpRun& run)
{
    const hx::BitArray& clients = run.clients;
    ColumnState& state = columnState(run.band);
    for (int slot = 0; slot < kLayerSlots; ++slot) {
        hx::Rectlist rects;
        run.tiles[slot].GetRegionData(rects, true, true, 0);
        // Back from tiles to cells, rounding the right side up because of the cut at the edge:
        // left 9 and right 10 give 3 and 4, so cell 3.
        for (const hx::Rect& rect : rects)
            for (int x = rect.left / kCellTiles; x < (rect.right + kCellTiles - 1) / kCellTiles; ++x)
                state.cellClients[slot][x].AssignUnion(0, clients, 0, 1);
    }
    // Undoes the early move to the synchronous set in catchUpBand, so the group's broadcasts do
    // not count these clients as up to date here.
    mSyncClients.AssignSubtract(run.band, clients, 0, 1);
    mAsyncClients.AssignUnion(run.band, clients, 0, 1);
    state.hasPendingCells = true;
}

// The member bodies live in this file, so other sources can link against just the parents listed
// here. The two with Paint in their names are the bases on which WindowBmpContentPainting is
// instantiated.
template class WindowBmpContentProxy<WindowTypeStore4Proxy>;
template class WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowBmpContentProxy<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
