#pragma once
// A window's picture as tiles, painting layer: merges each decoded update into the display
// bitmap, tells the window manager's change collector which desktop area to repaint, and paints
// the display bitmap through the window's colour filter. While the sender locks the output the
// changed area is held back and reported as one when the lock ends; the picture itself keeps
// changing, so a repaint for another reason shows the held tiles.
//
// For diagnosis a repaint can tint the tiles changed in the last five seconds; the window
// manager's painting switches that on (only a test hook does).
//
// The sender's latency reports end here: each is relayed on by the layer beneath and then
// evaluated for the profile log and the latency histograms.

#include "applicationsharing/WindowBmpContentProfiling.h"
#include "applicationsharing/WindowBmpContentProxy.h"

#include <cstdint>
#include <deque>
#include <utility>

namespace service {

template <class t_Parent> class WindowBmpContentPainting : public t_Parent {
    SL_REFLECTED_CLASS(WindowBmpContentPainting,
                       std::string("service::WindowBmpContentPainting<") +
                           t_Parent::GetTypeInfoLocation()->GetTypeName_c_str() + " >")
public:
    using LAYER = bmp_processing::LAYER;
    using PaletteUpdate = bmp_processing::PaletteUpdate;
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;
    // How long a changed tile stays tinted.
    static constexpr uint64_t kMarkMs = 5000;
    static constexpr unsigned char kMarkTransparency = 35;
    static constexpr uint32_t kMarkColor = 0xFF0000;

    WindowBmpContentPainting();
    ~WindowBmpContentPainting() override;

    static void describe(sl::ClassDescription<WindowBmpContentPainting>& c);

    hx::ErrorID HasPaintingAbilities() const override;
    void ConnectPaintingEvents(ExportInterface& parent) override;
    // Stores the window's place; an opaque shown window adds its largest inner rectangle to
    // the occluders.
    void UpdatePaintingRegion(const hx::Point& origin, const hx::Region& region, hx::Region& occluders,
                              const hx::Region& clip, unsigned int fillColor, const ColorFilterZozAdapter& filter,
                              bool shown) override;
    // Paints into the target's clip; `markChanges` switches the tinting of recent changes.
    hx::ErrorID Paint(hx::Bitmap& target, bool markChanges) override;

    // With `transcode`, DCT tiles get their true-colour twins before they move.
    void UpdateBitmapWithDelta(LAYER from, LAYER to, const hx::Region& region, const hx::BitArray& changed,
                               const PaletteUpdate* palette, bool transcode) override;

    // Stored, passed on; ending the lock reports what was held back.
    void OnLockOutputEvent(bool& locked);
    // Relayed with this relay's stage, then evaluated with this viewer's stage.
    void onProfileEvent(const std::string& window, std::pair<float, float> cpu, const TimingLog& log);

    const WindowBmpContentProfiling& profiling() const { return mProfiling; }

    const ExportInterface& paintingExport() const { return mPaintingExport; }
    const hx::Region& lockedInvalidRegion() const { return mLockedInvalidRegion; }
    size_t changeHistorySize() const { return mChangeHistory.size(); }

private:
    void reportTiles(const hx::Region& tiles);
    void noticeChanges(const hx::BitArray& changed);
    void markTiles(hx::Bitmap& target, const hx::BitArray& changed) const;

    ExportInterface mPaintingExport;
    // Tiles changed while the output was locked.
    hx::Region mLockedInvalidRegion;
    // Arrival time (ms) and changed tiles of recent updates, oldest first; kept while marking.
    std::deque<std::pair<uint64_t, hx::BitArray>> mChangeHistory;
    bool mMarkChanges = false;
    WindowBmpContentProfiling mProfiling;
};

} // namespace service
