#include "applicationsharing/WindowBmpContentProxy.h"

#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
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

constexpr int kSleepingGroup = 4;
// What one tile may take in the inflated data, far above what the tile coders write: a
// palette tile, a coefficient tile, and the head of each coefficient image (up to 512 tiles).
constexpr uint64_t kPaletteTileBytes = 4 * 256 + 64;
constexpr uint64_t kDctTileBytes = 4096;
constexpr uint64_t kDctImageHeadBytes = 2048;
constexpr uint64_t kDctImageTiles = 512;

uint64_t bmpProxyImageCount(const hx::Region& region)
{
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
    const uint64_t limit = palette.Area() * kPaletteTileBytes + dct.Area() * kDctTileBytes +
                           bmpProxyImageCount(dct) * kDctImageHeadBytes;
    return static_cast<uint32_t>(std::min<uint64_t>(limit, std::numeric_limits<uint32_t>::max()));
}

bool bmpProxyIsEmpty(const hx::BitArray& row) { return row.countBits() == 0; }

// Row `row` of `grid` cut or widened to `width` client bits.
hx::BitArray bmpProxyClientRow(const hx::BitArray& grid, int32_t row, int32_t width)
{
    hx::BitArray clients(hx::Point(width, 1));
    if (row >= 0 && row < grid.height())
        clients.AssignUnion(0, grid, row, 1);
    return clients;
}

} // namespace

// The arguments of one update and what its steps work out.
template <class S> struct WindowBmpContentProxy<S>::Update {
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
    hx::BitArray changedPalette;
    hx::BitArray changedDct;
    hx::BitArray cellsPalette;
    hx::BitArray cellsDct;
    bool anySync = false;
    std::array<bool, kSyncGroups> marked{};

    int bands() const { return endBand - firstBand; }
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
    if (Content* top = mostDerived())
        top->UpdateBitmapWithDelta(LAYER_PALETTE, LAYER_REFERENCE, update.region, changed, nullptr, true);
    else
        UpdateBitmapWithDelta(LAYER_PALETTE, LAYER_REFERENCE, update.region, changed, nullptr, true);
    if (!mClientControl)
        return;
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
    if (update.compressorId < 0 || update.compressorId >= CompressorCache::kCompressorIds) {
        // As a stream this receiver cannot follow: the sender starts anew when it learns.
        hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
            << "had an illegal compressor id: " << update.compressorId;
        ++mRefusedUpdates;
        return false;
    }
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
    if (update.compressorState == 0)
        mBrokenStreams[id] = false;
    int64_t local = -1;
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
    for (int band = update.firstBand; mClientControl && band < update.endBand && !update.anySync; ++band)
        update.anySync = band < mSyncClients.height() && mSyncClients.rowCount(band) > 0;
    for (int group = 0; update.anySync && group < kSyncGroups; ++group) {
        const SpeedGroup& speedGroup = mClientControl->speedGroup(group);
        if (speedGroup.mMembers.count() == 0)
            continue;
        update.marked[group] = true;
        if (speedGroup.mBudget <= 0)
            continue;
        const hx::BitArray members = bmpProxyClientRow(speedGroup.mMembers.grid(), 0, width);
        hx::BitArray target = members;
        target.AssignIntersect(0, bmpProxyClientRow(mSyncClients.grid(), update.firstBand, width), 0, 1);
        for (int band = update.firstBand; band < update.endBand && !bmpProxyIsEmpty(target); ++band) {
            hx::BitArray inBand = members;
            inBand.AssignIntersect(0, bmpProxyClientRow(mSyncClients.grid(), band, width), 0, 1);
            if (!inBand.equals(target))
                target = hx::BitArray(hx::Point(width, 1));
        }
        if (bmpProxyIsEmpty(target) || !compressor.hasSufficientState(target))
            continue;
        update.marked[group] = false;
        forwarded.AssignUnion(0, target, 0, 1);
        mClientControl->AddSyncSentData(group, static_cast<int>(update.bytes));
    }
    if (!bmpProxyIsEmpty(forwarded)) {
        hx::StatBitArray channels;
        channels = forwarded;
        // Relays send whole tiles: the coefficient differences were meant for this receiver.
        this->remoteInvoke(sl::AddressLabel(channels, kRelayChannels), &Content::OnSetRegionEvent,
                           update.compressorId, update.compressorState, update.paletteRegion, update.dctRegion,
                           update.paletteRuns, false, update.dctRuns, update.dataLength, update.tileData);
        mClientControl->CountDataDirectOut(static_cast<int>(update.bytes * forwarded.countBits()));
    }
    compressor.updateConnectedClients(forwarded);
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
    std::unique_ptr<hx::time::StopWatch> watch;
    if (mClientControl)
        watch = std::make_unique<hx::time::StopWatch>(
            mClientControl->timing(SharedClientControl::DeserializationTime), true);
    hx::ErrorID error = this->mReceiveBitmap.deserialize_quv8_format(
        LAYER_PALETTE, update.paletteRegion, false, update.paletteRuns, data, update.changedPalette);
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

template <class S> typename WindowBmpContentProxy<S>::ColumnState& WindowBmpContentProxy<S>::columnState(int band)
{
    auto it = mColumnStates.begin();
    std::advance(it, band);
    return *it;
}

template <class S> void WindowBmpContentProxy<S>::markCells(Update& update)
{
    const int bands = update.bands();
    const int columns = update.cellColumns();
    if (bands <= 0 || columns <= 0)
        return;
    const int firstRow = kCellTiles * update.firstBand;
    const int rows = std::min(kCellTiles * update.endBand, update.box.bottom) - firstRow;
    update.cellsPalette = hx::BitArray(hx::Point(columns, bands));
    update.cellsDct = update.cellsPalette;
    update.cellsPalette.AssignDownsizedTiles(0, update.changedPalette, firstRow, rows, kCellTiles, kCellTiles);
    update.cellsDct.AssignDownsizedTiles(0, update.changedDct, firstRow, rows, kCellTiles, kCellTiles);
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
                state.cellClients[slot][x].AssignUnion(0, mAsyncClients.grid(), band, 1);
                marked = true;
            }
        }
        if (marked) {
            state.hasPendingCells = true;
            mExport.RequestExport();
        }
    }
}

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
        hidden.OffsetRgn(hx::Point(0, -update.firstBand));
        hidden.AssignIntersect(hx::Region(hx::Rect(0, 0, update.cellColumns(), update.bands())));
        update.cellsPalette.Reset(hidden);
        update.cellsDct.Reset(hidden);
        mDirtyCells[0][group].AssignUnion(update.firstBand, update.cellsPalette, 0, update.bands());
        mDirtyCells[1][group].AssignUnion(update.firstBand, update.cellsDct, 0, update.bands());
        mExport.RequestExport();
    }
}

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
    TimingLog local = Base::translateFromSenderClockToSystemClock(log);
    local.add("WindowBmpContentProxy", "");
    this->remoteInvoke(sl::AddressLabel(), &Content::onProfileEvent, name, cpu, local);
}

template class WindowBmpContentProxy<WindowTypeStore4Proxy>;
template class WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowBmpContentProxy<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
