/*
 * Merges decoded tiles into a window's display bitmap, collects the desktop area that needs
 * repainting and draws the bitmap through the window's clip and colour filter.
 * UpdatePaintingRegion stores place, clip, fill colour and filter in mPaintingExport, and Paint
 * reads them back from there, so placement has to come first. UpdateBitmapWithDelta feeds the same
 * export with changed tiles, or parks them in mLockedInvalidRegion until OnLockOutputEvent
 * releases them. The flag given to the last Paint decides whether updates also enter
 * mChangeHistory for tinting.
 */
#include "applicationsharing/WindowBmpContentPainting.h"

#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "graphic/Bitmap.h"
#include "graphic/CoordinateRange.h"
#include "time/Clock.h"

namespace service {

using hx::delegate::comfort::ReadHold;

namespace {
constexpr int kPaintTilePixels = bmp_processing::LayeredBitmapEx::TILE_WIDTH;
}

template <class P> WindowBmpContentPainting<P>::WindowBmpContentPainting()
{
    this->addLifeCycleMark(bmp_content::cPaintingConstructedMark);
}

template <class P> WindowBmpContentPainting<P>::~WindowBmpContentPainting()
{
    this->addLifeCycleMark(bmp_content::cPaintingDestroyedMark);
    // Runs before this layer's members are destroyed; the base destructor disconnects too, but
    // after they are gone.
    this->disconnect_all();
}

template <class P> void WindowBmpContentPainting<P>::describe(sl::ClassDescription<WindowBmpContentPainting>& c)
{
    c.template base<P>();
    bmp_content::describeLayer(c.record(), sl::IS_CLIENT, "ThisType", "WindowBmpContentClient");
}

template <class P> hx::ErrorID WindowBmpContentPainting<P>::HasPaintingAbilities() const { return hx::NoError; }

template <class P> void WindowBmpContentPainting<P>::ConnectPaintingEvents(ExportInterface& parent)
{
    mPaintingExport.ConnectEvents(parent);
}

template <class P>
void WindowBmpContentPainting<P>::UpdatePaintingRegion(const hx::Point& origin, const hx::Region& region,
                                                       hx::Region& occluders, const hx::Region& clip,
                                                       unsigned int fillColor, const ColorFilterZozAdapter& filter,
                                                       bool shown)
{
    mPaintingExport.UpdateVisibleWindowRegion(origin, region, occluders, clip, fillColor, filter, shown);
    // Just the low byte of the alpha offset counts: 0 and 256 both pass as opaque, 1 does not.
    const bool opaque = (filter.offsets[hx::ColorFilter::Alpha] & 0xFF) == 0;
    if (!shown || !opaque || region.IsEmpty())
        return;
    // Kept in the coordinate range: a peer may place the window at its edge.
    occluders.AddRect(hx::graphic::movedRect(region.GetLargestIncludedRect(), origin.x, origin.y));
}

template <class P>
void WindowBmpContentPainting<P>::UpdateBitmapWithDelta(LAYER from, LAYER to, const hx::Region& region,
                                                        const hx::BitArray& changed, const PaletteUpdate* palette,
                                                        bool transcode)
{
    // Has to precede the copy below, which reads the receive bitmap. It works on the region's
    // bounding box, so tiles between scattered changes are converted as well.
    if (transcode && to >= bmp_processing::LAYER_REFERENCE && from <= bmp_processing::LAYER_DCT &&
        !region.IsEmpty() && this->mReceiveBitmap.hasLayer(bmp_processing::LAYER_DCT))
        this->mReceiveBitmap.TranscodeJpeg2TrueColor(region.GetRgnBox());
    if (palette)
        this->mDisplayBitmap.UpdatePalette(*palette);
    this->mDisplayBitmap.Update(hx::Point(0, 0), this->mReceiveBitmap, region, from, to, changed);
    if (this->mOutputLocked)
        mLockedInvalidRegion.AssignUnion(region);
    else
        reportTiles(region);
    if (mMarkChanges)
        noticeChanges(changed);
}

template <class P> void WindowBmpContentPainting<P>::reportTiles(const hx::Region& tiles)
{
    mPaintingExport.AddScaledAbsoluteInvalidRegion(tiles, hx::Point(kPaintTilePixels, kPaintTilePixels));
}

template <class P> void WindowBmpContentPainting<P>::OnLockOutputEvent(bool& locked)
{
    this->mOutputLocked = locked;
    this->relayToCurrentClients(&P::Content::OnLockOutputEvent, locked);
    if (locked || mLockedInvalidRegion.IsEmpty())
        return;
    reportTiles(mLockedInvalidRegion);
    // Emptied once reported, or the next unlock would report the same tiles again.
    mLockedInvalidRegion.Clear();
}

template <class P>
void WindowBmpContentPainting<P>::onProfileEvent(const std::string& window, std::pair<float, float> cpu,
                                                 const TimingLog& log)
{
    // The layer beneath adds its stage to a copy, so the evaluation here sees the log as it
    // arrived.
    P::onProfileEvent(window, cpu, log);
    mProfiling.evaluate(window, cpu, log);
}

template <class P> void WindowBmpContentPainting<P>::noticeChanges(const hx::BitArray& changed)
{
    mChangeHistory.emplace_back(hx::time::time_ms(), changed);
}

template <class P> hx::ErrorID WindowBmpContentPainting<P>::Paint(hx::Bitmap& target, bool markChanges)
{
    ReadHold hold(*this);
    // Stored before the early returns, so a hidden window's paint switches the marking too.
    mMarkChanges = markChanges;
    if (!mMarkChanges)
        mChangeHistory.clear();
    const hx::Region& shape = mPaintingExport.clipRegion();
    if (!mPaintingExport.isVisible() || shape.IsEmpty())
        return hx::NoError;
    const hx::Point at = mPaintingExport.position();
    hx::Region clip = target.GetClipping();
    // Moves the target's clip into window coordinates, where the shape lies: with the window at x
    // = 100, a clip edge at 120 becomes 20.
    clip.OffsetRgn(hx::Point(-at.x, -at.y));
    clip.AssignIntersect(shape);
    if (clip.IsEmpty())
        return hx::NoError;
    // No return lies between here and PopState, so the target gets its origin and clip back.
    target.PushState();
    target.SetOrigin(at);
    target.SetClipping(clip);
    this->mDisplayBitmap.Paint(target, hx::Point(0, 0), mPaintingExport.colorFilter(), mPaintingExport.fillColor());
    if (mMarkChanges) {
        const uint64_t now = hx::time::time_ms();
        // Entries are oldest first, so the loop may stop at the first young one. One that arrived
        // at 1000 ms is dropped from 6000 ms on.
        while (!mChangeHistory.empty() && mChangeHistory.front().first + kMarkMs <= now)
            mChangeHistory.pop_front();
        for (const auto& entry : mChangeHistory)
            markTiles(target, entry.second);
    }
    target.PopState();
    return hx::NoError;
}

template <class P> void WindowBmpContentPainting<P>::markTiles(hx::Bitmap& target, const hx::BitArray& changed) const
{
    for (auto it = changed.begin(); !it.atEnd(); ++it) {
        const int x = it.x() * kPaintTilePixels;
        const int y = it.y() * kPaintTilePixels;
        target.FillTransparentRect(hx::Rect(x, y, x + kPaintTilePixels, y + kPaintTilePixels), kMarkTransparency,
                                   kMarkColor);
    }
}

// The member bodies live in this source file, so a further parent type needs its own line here to
// link.
template class WindowBmpContentPainting<WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Proxy>>;
template class WindowBmpContentPainting<WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>;

} // namespace service
