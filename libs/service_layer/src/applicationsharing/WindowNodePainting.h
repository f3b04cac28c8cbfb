#pragma once
// The painting layer of a window node: works out where each window lies on the viewer's
// desktop bitmap and what hides it, reports windows that become shown, and paints the tree.

#include "applicationsharing/ExportInterface.h"

namespace hx {
class Bitmap;
}

namespace service {

template <class t_Parent> class WindowNodePainting : public t_Parent {
public:
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    WindowNodePainting();
    ~WindowNodePainting() override;

    // Connects this subtree's painting exporters and contents to the collector of `parent`.
    void ConnectPaintingEvents(ExportInterface& parent);

    // The painting pass: `offset` is the desktop place of the root's coordinate origin (the
    // root's negated position at the root), `clip` the parent's area on the desktop, `covered`
    // the area of the opaque windows visited before (children before their parent, earlier
    // siblings before later ones); every opaque shown window without content adds the largest
    // rectangle inside its area. A window that becomes shown reports its area as invalid.
    void UpdatePaintingRegion(const hx::Point& offset, const hx::Region& clip, hx::Region& covered,
                              const hx::Region& desktop, unsigned int fillColor, const ColorFilterZozAdapter& filter,
                              bool visible);

    // Paints the shown part of the subtree into the target's current clip region, back-most
    // windows first; a target without a clip region gets nothing.
    void Paint(hx::Bitmap& target, bool showUpdates);

    const ExportInterface& paintingExporter() const { return mPaintingExporter; }

private:
    void paintOwnArea(hx::Bitmap& target, const hx::Region& area, bool showUpdates);
    void paintChildren(hx::Bitmap& target, const hx::Region& area, bool showUpdates);

    ExportInterface mPaintingExporter;
};

} // namespace service
