#pragma once
// The painting layer of a window node: works out where each window lies on the viewer's
// desktop bitmap and what hides it, reports windows that become shown, and paints the tree.
// Every event reports the area it changes as invalid and asks for a region pass where the
// geometry or visibility may have changed; each handler holds the node's write lock
// throughout and runs the relay and remote steps inside it.

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowProperties.h"

#include <string>

namespace hx {
class Bitmap;
}

namespace service {

template <class t_Parent> class WindowNodePainting : public t_Parent {
    SL_REFLECTED_CLASS(WindowNodePainting, std::string("service::WindowNodePainting<")
                                               + t_Parent::GetTypeInfoLocation()->GetTypeName_c_str() + " >")
public:
    using Node = typename t_Parent::Node;
    using Children = typename t_Parent::Children;
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    WindowNodePainting();
    ~WindowNodePainting() override;

    static void describe(sl::ClassDescription<WindowNodePainting>& c);

    void OnSetShowStateEvent(SHOW_STATE state);
    void OnMoveEvent(const hx::Point& position);
    void OnSetColorFilterEvent(const ColorFilterZozAdapter& filter);
    void OnSetRegionEvent(const hx::Region& region);
    void OnSetFillColorEvent(unsigned int color);
    void OnSetZOrderEvent(unsigned int id, int zLevel);
    void OnAddChildEvent(const SmartPtr<Node>& child);
    void OnAddChildsEvent(const Children& children);
    void OnRemoveChildEvent(unsigned int id);
    void OnClearChildsEvent();
    void OnSetContentEvent(const SmartPtr<WindowContentRMI>& content);
    void OnClearContentEvent();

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
    // The bounding box of the shape, relative to the node.
    hx::Rect box() const;
    void invalidateBox() { mPaintingExporter.AddRelativeInvalidRect(box()); }
    void paintOwnArea(hx::Bitmap& target, const hx::Region& area, bool showUpdates);
    void paintChildren(hx::Bitmap& target, const hx::Region& area, bool showUpdates);

    ExportInterface mPaintingExporter;
};

} // namespace service
