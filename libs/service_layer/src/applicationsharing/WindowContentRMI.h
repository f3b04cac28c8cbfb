#pragma once
// The base of what a window node shows inside its shape (bitmap tiles, vector pictures): a
// remotable object the recorder can record, with one set of operations that the node's layers
// call without knowing the content's kind. Every operation has a default that takes part in
// nothing: the abilities and Paint answer dl_ServiceNotSupported, the passes and connections
// do nothing, a broadcast has nothing to send. A content element a receiver cannot create as
// its own class decodes as this base.

#include "ErrorID.h"
#include "graphic/Geometry.h"
#include "presentation/ClassRecord.h"
#include "presentation/IExternizable.h"
#include "recording/RecordingStreamSourceBase.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace hx {
class Bitmap;
class Region;
class StatBitArray;
} // namespace hx

namespace service {

namespace applicationsharing {
class ColorFilterZozAdapter;
}
class ExportInterface;
class SharedClientControl;

class WindowContentRMI : public recording::RecordingStreamSourceBase<sl::IExternizable> {
    SL_REFLECTED_CLASS(WindowContentRMI, "service::WindowContentRMI")
public:
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;
    // Life-cycle marks of construction and destruction.
    static constexpr hx::LifeCycleState cContentConstructedMark = 32;
    static constexpr hx::LifeCycleState cContentDestroyedMark = 0x80000;

    WindowContentRMI();
    ~WindowContentRMI() override;

    static void describe(sl::ClassDescription<WindowContentRMI>& c);

    // The number of cached tiles.
    virtual unsigned int GetCacheSize() const;
    virtual bool equals(const WindowContentRMI& other) const;

    // Painting: the window at `position` with its shape `region` relative to it.
    virtual hx::ErrorID HasPaintingAbilities() const;
    virtual void ConnectPaintingEvents(ExportInterface& parent);
    virtual void UpdatePaintingRegion(const hx::Point& position, const hx::Region& region, hx::Region& covered,
                                      const hx::Region& desktop, unsigned int fillColor,
                                      const ColorFilterZozAdapter& filter, bool shown);
    // Paints into the target's current clip region.
    virtual hx::ErrorID Paint(hx::Bitmap& target, bool showUpdates);
    // No platform image exists here: always null.
    virtual const void* CreateCGImage();

    // Recording: the arguments of the painting pass.
    virtual bool HasRecordingAbilities() const;
    virtual void ConnectRecordingEvents(ExportInterface& parent);
    virtual void UpdateRecordingRegion(const hx::Point& position, const hx::Region& region, hx::Region& covered,
                                       const hx::Region& desktop, unsigned int fillColor,
                                       const ColorFilterZozAdapter& filter, bool shown);
    virtual hx::ErrorID RecordFrame(bool full);

    // Relay: the window at `offset` with its shape `parentRegion` relative to it; `covered`
    // holds the opaque windows visited before, `visible` the area the relay serves.
    virtual hx::ErrorID HasServerAbilities() const;
    virtual void ConnectServerEvents(ExportInterface& managerInterface, const SmartPtr<SharedClientControl>& control);
    virtual void UpdateServerRegion(const hx::Point& offset, const hx::Region& parentRegion, hx::Rectlist& covered,
                                    const hx::Region& visible, unsigned int fillColor,
                                    const ColorFilterZozAdapter& filter, bool shown);
    // One broadcast of the changes to the relay's clients.
    virtual bool BroadcastDelta(const hx::StatBitArray& newClients, const hx::StatBitArray* speedGroupChanges,
                                const hx::StatBitArray& removedClients);

    // The content's name in diagnostics; it travels with the content.
    std::string mDebugName;
};

} // namespace service
