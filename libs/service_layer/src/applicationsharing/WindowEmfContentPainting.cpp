/*
 * Turns the pictures held by the base class into tiles and draws them for the window node. The
 * region pass must come first: it stores position, shape and visibility in mPaintExport, and
 * without a shape or while hidden nothing is played. A rebuild then goes through mBand, which
 * holds one band of pixels, and mWork, which takes the classifier's result, to mLayered, the one
 * bitmap Paint reads. Add and erase events change the pictures through the base class and mark
 * their rectangles in mPaintExport.
 */
#include "applicationsharing/WindowEmfContentPainting.h"

#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowEmfContentRecording.h"
#include "applicationsharing/WindowTypeStore.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/PixelClouds.h"
#include "FuncAndLine.h"
#include "delegate/CallBack.h"
#include "graphic/CoordinateRange.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "mem/BitArray.h"

#include <algorithm>

namespace service {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;
namespace sbp = service::bmp_processing;

namespace {

// Right and bottom scale like left and top, since they are exclusive edges: tiles (1, 0, 3, 2)
// become pixels (16, 0, 48, 32).
hx::Rect emfPaintingTilesToPixels(const hx::Rect& tiles)
{
    return hx::Rect(tiles.left * sbp::kTileSide, tiles.top * sbp::kTileSide, tiles.right * sbp::kTileSide,
                    tiles.bottom * sbp::kTileSide);
}

// Empty inputs are left out because their coordinates would still pull the result: (0, 0, 0, 0)
// joined with (5, 3, 7, 4) would otherwise give (0, 0, 7, 4).
hx::Rect emfPaintingUnion(const hx::Rect& a, const hx::Rect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return hx::Rect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom));
}

} // namespace

// Both grids start without tiles; growGrids enlarges them once a rebuild knows the content's size.
template <class P> WindowEmfContentPainting<P>::WindowEmfContentPainting() : mLayered(hx::Point()), mWork(hx::Point())
{
}

template <class P> WindowEmfContentPainting<P>::~WindowEmfContentPainting()
{
    this->addLifeCycleMark(window_emf_content::cPaintingDestroyedMark);
    // The timer was given a plain pointer to this object, which does not keep it alive, so a
    // running timer has to end here.
    if (refreshTimerRuns())
        hx::time::LayerTimer::instance()->KillTimer(mRefreshTimer);
    // The refresh tick and any slot must not run into members that are about to go.
    this->disconnect_all();
}

template <class P> void WindowEmfContentPainting<P>::describe(sl::ClassDescription<WindowEmfContentPainting>& c)
{
    c.template base<P>();
    window_emf_content::describeContentLayer(c.record(), sl::IS_CLIENT, "WindowEmfContentClient", nullptr);
}

// Events --------------------------------------------------------------------------------------

template <class P> void WindowEmfContentPainting<P>::OnAddEmfEvent(int id, const EmfTile& tile)
{
    WriteHold hold(*this);
    // The base handler makes this test too. Testing first keeps a refused tile from invalidating
    // anything, and returning here logs the refusal once.
    if (!this->admitsTile(id, tile))
        return;
    const hx::Rect box = contentBox();
    const auto old = this->mTiles.find(id);
    // The old rectangle must be taken before the base handler overwrites the stored tile. A
    // picture that moves or shrinks would otherwise leave its former area without a repaint.
    if (old != this->mTiles.end())
        mPaintExport.AddRelativeInvalidRect(old->second.rectIn(box));
    P::OnAddEmfEvent(id, tile);
    mPaintExport.AddRelativeInvalidRect(tile.rectIn(box));
}

template <class P> void WindowEmfContentPainting<P>::OnEraseEmfEvent(int id)
{
    WriteHold hold(*this);
    const auto old = this->mTiles.find(id);
    if (old == this->mTiles.end()) {
        // A fixed site: a log reader tells the layer that refused the erase by its place.
        constexpr int kUnknownEraseLine = 525;
        window_emf_content::logUnknownErase("libs/service_layer/src/applicationsharing/WindowEmfContentPainting",
                                            kUnknownEraseLine, this, id);
    } else {
        // Copied before the base handler erases the entry, after which `old` must not be used.
        const hx::Rect rect = old->second.rectIn(contentBox());
        P::OnEraseEmfEvent(id);
        mPaintExport.AddRelativeInvalidRect(rect);
    }
    // The rebuild takes the write lock again while this handler holds it, so the lock has to allow
    // nested holds by one thread.
    UpdateLayeredBitmapW_Emf();
}

// Passes --------------------------------------------------------------------------------------

template <class P> hx::ErrorID WindowEmfContentPainting<P>::HasPaintingAbilities() const { return hx::NoError; }

template <class P> void WindowEmfContentPainting<P>::ConnectPaintingEvents(ExportInterface& parent)
{
    WriteHold hold(*this);
    mPaintExport.ConnectEvents(parent);
}

template <class P>
void WindowEmfContentPainting<P>::UpdatePaintingRegion(const hx::Point& position, const hx::Region& region,
                                                       hx::Region& covered, const hx::Region& clip,
                                                       unsigned int fillColor, const ColorFilterZozAdapter& filter,
                                                       bool visible)
{
    WriteHold hold(*this);
    // A copy, not a reference: the update below replaces the stored region, and the comparison
    // needs the former one.
    const hx::Region before = mPaintExport.clipRegion();
    const bool wasVisible = mPaintExport.isVisible();
    mPaintExport.UpdateVisibleWindowRegion(position, region, covered, clip, fillColor, filter, visible);
    // The region is relative to the window, so a mere move plays nothing: going from (10, 10) to
    // (50, 10) with the same shape keeps the image. A shape that changes while hidden is caught up
    // when the window becomes visible.
    if (!before.equals(region) || (visible && !wasVisible))
        UpdateLayeredBitmapW_Emf();
    // Just the low byte of the alpha offset counts; with any value but 0 there the window hides
    // nothing behind it.
    const bool opaque = (filter.offsets[hx::ColorFilter::Alpha] & 0xFF) == 0;
    // The rectangle lies inside the shape, unlike its bounding box, so `covered` claims no pixel
    // the window leaves open. It is added after the update above has used `covered`, so the window
    // does not hide itself.
    if (visible && opaque && !region.IsEmpty()) {
        // Kept in the coordinate range: a peer may place the window at its edge.
        covered.AddRect(hx::graphic::movedRect(region.GetLargestIncludedRect(), position.x, position.y));
    }
}

template <class P> hx::ErrorID WindowEmfContentPainting<P>::Paint(hx::Bitmap& target, bool)
{
    ReadHold hold(*this);
    const hx::Region& region = mPaintExport.clipRegion();
    if (!mPaintExport.isVisible() || region.IsEmpty())
        return hx::NoError;
    const hx::Point& position = mPaintExport.position();
    // Brings the target's clip into window coordinates. With the window at x = 100, a clip from 90
    // to 200 becomes -10 to 100, and a shape from 0 to 80 leaves 0 to 80 to paint.
    hx::Region clip = target.GetClipping();
    clip.OffsetRgn(hx::Point(-position.x, -position.y));
    clip.AssignIntersect(region);
    if (clip.IsEmpty())
        return hx::NoError;
    // Saves the caller's origin and clip, which PopState brings back; a return added in between
    // would leave them changed. The origin is set before the clip because `clip` is in window
    // coordinates.
    target.PushState();
    target.SetOrigin(position);
    target.SetClipping(clip);
    mLayered.Paint(target, hx::Point(0, 0), mPaintExport.colorFilter(), mPaintExport.fillColor());
    target.PopState();
    return hx::NoError;
}

// Rebuild -------------------------------------------------------------------------------------

template <class P> hx::ErrorID WindowEmfContentPainting<P>::UpdateLayeredBitmapW_Emf()
{
    WriteHold hold(*this);
    // A hidden window costs no playing; the region pass calls again when it is shown.
    if (!mPaintExport.isVisible())
        return hx::NoError;
    const hx::Rect box = contentBox();
    // Checked before the sides are narrowed to 32 bits below. Too large a content is no error for
    // the caller: it is logged, the refresh timer stops and the layered bitmap keeps what it had.
    if (box.width() > sbp::LayeredBitmapEx::kMaxPixelsPerSide
        || box.height() > sbp::LayeredBitmapEx::kMaxPixelsPerSide) {
        hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
            << "vector content of " << box.width() << " x " << box.height() << " pixels not played";
        followRefreshRequest(false);
        return hx::NoError;
    }
    const hx::Point size(static_cast<int32_t>(box.width()), static_cast<int32_t>(box.height()));
    // Comes before the test for an empty box, so that a band exists after this point even for a
    // content without area.
    prepareBand(size.x);
    if (box.isEmpty()) {
        followRefreshRequest(false);
        return hx::NoError;
    }
    // Has to precede playBand, which sizes its change masks by the grid of mLayered.
    growGrids(size);
    bool refresh = false;
    // Rounds up, so a partly filled last band is played too: 100 rows give (100 + 47) / 48 = 3
    // bands.
    const int bands = (size.y + window_emf_content::cBandRows - 1) / window_emf_content::cBandRows;
    for (int i = 0; i < bands; ++i)
        refresh = playBand(i, size) || refresh;
    mBandsPlayed += bands;
    followRefreshRequest(refresh);
    return hx::NoError;
}

template <class P> void WindowEmfContentPainting<P>::RefreshRepaintEmf(void* object, const unsigned long& nowQs)
{
    // Nothing is played again: the players of this platform never ask for it.
    auto& content = *static_cast<WindowEmfContentPainting*>(object);
    ReadHold hold(content);
    // Atomic because a read hold does not shut out other readers, and lastRefreshQs reads the
    // value without a lock.
    content.mLastRefreshQs = nowQs;
}

template <class P> hx::Rect WindowEmfContentPainting<P>::contentBox() const
{
    const hx::Region& region = mPaintExport.clipRegion();
    return region.IsEmpty() ? hx::Rect() : region.GetRgnBox();
}

template <class P> void WindowEmfContentPainting<P>::prepareBand(int width)
{
    const int rows = window_emf_content::cBandRows;
    // The band is kept while it is wide enough: after a width of 100, a width of 60 reuses it and
    // 120 replaces it. Width 0 creates an empty band the first time and never replaces an existing
    // one.
    if (mBand && !(width > 0 && (width > mBand->width() || mBand->height() < rows)))
        return;
    const int w = std::max(width, 0), h = width > 0 ? rows : 0;
    mBand = new hx::Bitmap(w, h, false);
    mBand->SetClipping(hx::Region(hx::Rect(0, 0, w, h)));
}

template <class P> void WindowEmfContentPainting<P>::growGrids(const hx::Point& size)
{
    // A content of 100 x 100 pixels needs 7 tiles across and, in three whole bands of 3 tile rows,
    // 9 down. The limit per side caps the rounded-up height.
    const int rows = window_emf_content::cBandRows;
    // Whole bands: the last one is classified in full, below the content too.
    const hx::Point tiles(
        (size.x + sbp::kTileSide - 1) / sbp::kTileSide,
        std::min((size.y + rows - 1) / rows * (rows / sbp::kTileSide), sbp::LayeredBitmapEx::kMaxTilesPerSide));
    if (tiles.x <= mLayered.size().x && tiles.y <= mLayered.size().y)
        return;
    // Takes the larger value for each side, so the grids never shrink: a 10 x 6 grid that needs 12
    // x 3 becomes 12 x 6. Both grids get the same size because the same tile coordinates and masks
    // address them.
    const hx::Rect grid(0, 0, std::max(tiles.x, mLayered.size().x), std::max(tiles.y, mLayered.size().y));
    mLayered.PreserveWorkSize(grid, sbp::LAYER_NONE);
    mWork.PreserveWorkSize(grid, sbp::LAYER_NONE);
}

template <class P> bool WindowEmfContentPainting<P>::playBand(int i, const hx::Point& size)
{
    const int rows = window_emf_content::cBandRows;
    // Done before the origin moves, so the rectangle is in the band's own coordinates. Without
    // m_eraseBackground the pictures play over the pixels the band already holds.
    if (this->m_eraseBackground)
        mBand->FillRect(hx::Rect(0, 0, mBand->width(), mBand->height()), mPaintExport.fillColor() & 0xFFFFFF);
    bool refresh = false;
    mBand->PushState();
    // Shifts the content so that the band's first row lands in row 0. For i = 2 the origin is -96
    // and the clip covers content rows 96 to 143.
    mBand->SetOrigin(hx::Point(0, -rows * i));
    mBand->SetClipping(hx::Region(hx::Rect(0, rows * i, size.x, rows * (i + 1))));
    for (auto& entry : this->mTiles) {
        EmfTile& tile = entry.second;
        // BitBlt stands left of the ||, so each picture is played even after one has asked for a
        // refresh. Later entries of mTiles draw over earlier ones.
        if (tile.hasPlayer())
            refresh = tile.mEmf->BitBlt(*mBand, size, tile.mPlacement, tile.mPlayerFlag, nullptr) || refresh;
    }
    mBand->PopState();

    sbp::ClassifyTile::Statistics statistics[2];
    hx::BitArray changed[2] = {hx::BitArray(mLayered.size()), hx::BitArray(mLayered.size())};
    // The band's place in the content is passed as a point, while the region stays in band
    // coordinates and starts at row 0 for each band.
    mClassifier.AnalyzeRects(mWork, statistics, changed, hx::Point(0, rows * i), hx::Point(0, 0),
                             hx::Region(hx::Rect(0, 0, size.x, rows)), *mBand, mLayered, mPaintExport.fillColor());
    takeChangedTiles(statistics, changed);
    return refresh;
}

template <class P>
void WindowEmfContentPainting<P>::takeChangedTiles(sbp::ClassifyTile::Statistics (&statistics)[2],
                                                   hx::BitArray (&changed)[2])
{
    hx::Rect changedTiles;
    for (const auto& [rect, count] : statistics) {
        // A count of 0 means the rectangle describes no changed tile, so it must not enter the
        // union.
        if (count == 0)
            continue;
        mPaintExport.AddRelativeInvalidRect(emfPaintingTilesToPixels(rect));
        changedTiles = emfPaintingUnion(changedTiles, rect);
    }
    if (changedTiles.isEmpty())
        return;
    // The palette is brought over before the tiles, since palette tiles only show the right
    // colours with the palette they were made for.
    mLayered.UpdatePalette(mWork.GetAdaptivePalette()->update());
    // Update takes a single mask, so the tiles marked in either one are merged into the first.
    changed[0].AssignUnion(0, changed[1], 0, mLayered.size().y);
    mLayered.Update(hx::Point(0, 0), mWork, changedTiles, sbp::LAYER_PALETTE, sbp::LAYER_NONE, changed[0]);
}

template <class P> void WindowEmfContentPainting<P>::followRefreshRequest(bool wanted)
{
    // Acts on a change only: a second request while the timer runs must not start another timer
    // and lose the first handle.
    if (wanted == refreshTimerRuns())
        return;
    hx::time::LayerTimer* timer = hx::time::LayerTimer::instance();
    if (!wanted) {
        timer->KillTimer(mRefreshTimer);
        return;
    }
    // The rebuild's name with a fixed line: the timer's reports in the log name it the same
    // whatever this file's layout.
    constexpr const char* kRefreshTimerStarter = "hx::ErrorID service::WindowEmfContentPainting::UpdateLayeredBitmapW_Emf()";
    constexpr int kRefreshTimerLine = 458;
    // The timer counts in ticks: if a tick lasted 10000 microseconds, the period would be 20.
    const int period = static_cast<int>(window_emf_content::cRefreshPeriodUs / timer->tickQs());
    mRefreshTimer = timer->SetTimer(hx::time::LayerTimer::QUEUE_MIDDLE, 0, &WindowEmfContentPainting::RefreshRepaintEmf,
                                    this, period, nullptr, MakeMSVCLikeFuncAndLine(kRefreshTimerStarter, kRefreshTimerLine));
}

// The method bodies are visible in this source alone, so a further base class needs its own line
// here to link.
template class WindowEmfContentPainting<WindowEmfContentProxy<WindowTypeStore4Proxy_w_Paint_Proxy>>;
template class WindowEmfContentPainting<WindowEmfContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>;

} // namespace service
