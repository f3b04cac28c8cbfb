#pragma once
// Vector content of a window, painting layer: plays the pictures band by band (48 rows) into a
// scratch bitmap, lets the tile classifier sort the changed 16 x 16 tiles into a layered
// bitmap, reports their rectangles as invalid and paints the layered bitmap when the window
// node asks. An add only invalidates the old and new rectangles; the pictures are played again
// after an erase, a change of the window's region or the window becoming visible.
//
// The handlers, the region pass and the rebuild hold the content's lock for writing, Paint and
// the refresh tick for reading, so painting on another thread never meets a half-built image.
// The content is played no larger than the tile codec's limit per side.

#include "applicationsharing/EmfTile.h"
#include "applicationsharing/ExportInterface.h"
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "graphic/Bitmap.h"
#include "time/LayerTimer.h"

#include <atomic>
#include <string>

namespace service {

namespace window_emf_content {
constexpr int cBandRows = 48;
// How often a picture that asked for it is played again.
constexpr unsigned int cRefreshPeriodUs = 200000;
} // namespace window_emf_content

template <class t_Parent> class WindowEmfContentPainting : public t_Parent {
    SL_REFLECTED_CLASS(WindowEmfContentPainting, std::string("service::WindowEmfContentPainting<")
                                                     + t_Parent::GetTypeInfoLocation()->GetTypeName_c_str() + " >")
public:
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    WindowEmfContentPainting();
    ~WindowEmfContentPainting() override;

    static void describe(sl::ClassDescription<WindowEmfContentPainting>& c);

    void OnAddEmfEvent(int id, const EmfTile& tile);
    void OnEraseEmfEvent(int id);

    hx::ErrorID HasPaintingAbilities() const override;
    void ConnectPaintingEvents(ExportInterface& parent) override;
    // `region` is the window's shape relative to `position`; an opaque shown window adds the
    // largest rectangle inside it to `covered`.
    void UpdatePaintingRegion(const hx::Point& position, const hx::Region& region, hx::Region& covered,
                              const hx::Region& clip, unsigned int fillColor, const ColorFilterZozAdapter& filter,
                              bool visible) override;
    // Into the target's current clip region; a target without one gets nothing.
    hx::ErrorID Paint(hx::Bitmap& target, bool showUpdates) override;

    // Plays every picture band by band and takes the changed tiles into the layered bitmap.
    hx::ErrorID UpdateLayeredBitmapW_Emf();
    static void RefreshRepaintEmf(void* object, const unsigned long& nowQs);

    const ExportInterface& paintExport() const { return mPaintExport; }
    const service::bmp_processing::LayeredBitmapEx& layered() const { return mLayered; }
    // Null until the first rebuild.
    const hx::Bitmap* band() const { return mBand.get(); }
    bool refreshTimerRuns() const { return mRefreshTimer != hx::time::LayerTimer::INVALID_HANDLE; }
    // The time of the last refresh tick, 0 before the first; the tick only notes it.
    unsigned long lastRefreshQs() const { return mLastRefreshQs; }
    // The bands played so far.
    int bandsPlayed() const { return mBandsPlayed; }

private:
    // The bounding box of the shape, relative to the window; empty when it has none.
    hx::Rect contentBox() const;
    void prepareBand(int width);
    void growGrids(const hx::Point& size);
    // Plays band i and takes its changed tiles over; true when a player asked to play again.
    bool playBand(int i, const hx::Point& size);
    void takeChangedTiles(service::bmp_processing::ClassifyTile::Statistics (&statistics)[2], hx::BitArray (&changed)[2]);
    void followRefreshRequest(bool wanted);

    ExportInterface mPaintExport;
    unsigned int mRefreshTimer = hx::time::LayerTimer::INVALID_HANDLE;
    service::bmp_processing::LayeredBitmapEx mLayered;
    service::bmp_processing::LayeredBitmapEx mWork;
    SmartPtr<hx::Bitmap> mBand;
    service::bmp_processing::ClassifyTile mClassifier;
    int mBandsPlayed = 0;
    std::atomic<unsigned long> mLastRefreshQs{0};
};

} // namespace service
