#pragma once
// The base of what a window node shows inside its shape (bitmap tiles, vector pictures). The
// window node passes hand a content its window's place in each layer; the base takes part in
// none of them, answers dl_ServiceNotSupported to Paint and has nothing to broadcast.

#include "ErrorID.h"
#include "graphic/Geometry.h"
#include "smart_ptr/SmartPtr.h"

namespace sl {
class TypeInfo;
}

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

class WindowContentRMI : public hx::smart_ptr::Obj {
public:
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    // Contents carry no wire form yet: the record only names the class and has no factory, so
    // a type repository passes it over. It stands for the vector and bitmap contents too.
    static const sl::TypeInfo* getStaticTypeInfo();

    // Relay: the window at `offset` with its shape `parentRegion` relative to it; `covered`
    // holds the opaque windows visited before, `visible` the area the relay serves.
    virtual void UpdateServerRegion(const hx::Point& offset, const hx::Region& parentRegion, hx::Rectlist& covered,
                                    const hx::Region& visible, unsigned int fillColor,
                                    const ColorFilterZozAdapter& filter, bool shown);
    // One broadcast of the changes to the relay's clients.
    virtual bool BroadcastDelta(const hx::StatBitArray& newClients, const hx::StatBitArray* speedGroupChanges,
                                const hx::StatBitArray& removedClients);
    virtual void ConnectServerEvents(ExportInterface& managerInterface, const SmartPtr<SharedClientControl>& control);

    // Painting: the window at `position` with its shape `region` relative to it.
    virtual void UpdatePaintingRegion(const hx::Point& position, const hx::Region& region, hx::Region& covered,
                                      const hx::Region& desktop, unsigned int fillColor,
                                      const ColorFilterZozAdapter& filter, bool shown);
    // Paints into the target's current clip region.
    virtual hx::ErrorID Paint(hx::Bitmap& target, bool showUpdates);
    virtual void ConnectPaintingEvents(ExportInterface& parent);

    // Recording: the arguments of the painting pass.
    virtual void UpdateRecordingRegion(const hx::Point& position, const hx::Region& region, hx::Region& covered,
                                       const hx::Region& desktop, unsigned int fillColor,
                                       const ColorFilterZozAdapter& filter, bool shown);
    virtual void ConnectRecordingEvents(ExportInterface& parent);
};

} // namespace service
