#pragma once
// The relay layer of a window node: re-sends every event to the node's own subscribers before
// the node applies it, folds the node's geometry into the relay's visibility pass and carries
// the relay's broadcasts through the tree, starting each one child later than the last so that
// no window is always served first.

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowNodeRMI.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace hx {
class StatBitArray;
}

namespace service {

class SharedClientControl;

template <class t_TypeStore> class WindowNodeProxy : public WindowNodeRMI<t_TypeStore> {
    SL_REFLECTED_CLASS(WindowNodeProxy, std::string("service::WindowNodeProxy<") + t_TypeStore::cName + ">")
public:
    using Base = WindowNodeRMI<t_TypeStore>;
    using Node = typename Base::Node;
    using Children = typename Base::Children;
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    WindowNodeProxy();
    ~WindowNodeProxy() override;

    static void describe(sl::ClassDescription<WindowNodeProxy>& c);

    // The events: passed on to the subscribers, applied, then the relay's region pass is
    // asked for where the geometry or visibility may have changed.
    void OnSetShowStateEvent(SHOW_STATE state);
    void OnMoveEvent(const hx::Point& position);
    void OnSetColorFilterEvent(const ColorFilterZozAdapter& filter);
    void OnSetSystemWindowStateEvent(TopLevelWindowInfoType state, const std::string& title);
    void OnSetRegionEvent(const hx::Region& region);
    void OnSetFillColorEvent(unsigned int color);
    void OnSetZOrderEvent(unsigned int id, int zLevel);
    void OnAddChildEvent(const SmartPtr<Node>& child);
    void OnAddChildsEvent(const Children& children);
    void OnRemoveChildEvent(unsigned int id);
    void OnClearChildsEvent();
    void OnSetContentEvent(const SmartPtr<WindowContentRMI>& content);
    void OnClearContentEvent();

    // Connects this subtree's server exporters and contents to the collector of
    // `managerInterface` and hands them the relay's client control.
    void ConnectServerEvents(ExportInterface& managerInterface, const SmartPtr<SharedClientControl>& control);

    // The relay pass: `offset` is the desktop place of the root's coordinate origin (the
    // root's negated position at the root), `parentRegion` the parent's area on the desktop,
    // `covered` the rectangles of the opaque windows visited before; every opaque shown window
    // without content appends the largest rectangle inside its area, cut to that of its parent.
    void UpdateServerRegion(const hx::Point& offset, const hx::Region& parentRegion, hx::Rectlist& covered,
                            const hx::Region& visible, unsigned int fillColor, const ColorFilterZozAdapter& filter,
                            bool shown);

    // One broadcast over the subtree; the result of the content, else of the last child
    // visited, true when the node has neither.
    bool BroadcastDelta(const hx::StatBitArray& newClients, const hx::StatBitArray* speedGroupChanges,
                        const hx::StatBitArray& removedClients);

    const ExportInterface& serverExporter() const { return mServerExporter; }

protected:
    // Re-sends the event to the node's subscribers (nothing without an RPC server).
    template <class Method, class... Args> void broadcast(Method method, const Args&... args)
    {
        this->remoteInvoke(sl::AddressLabel(), method, args...);
    }
    void requestServerRegionUpdate() const { mServerExporter.RequestRegionUpdate(); }

private:
    ExportInterface mServerExporter;
    SmartPtr<SharedClientControl> mClientControl;
    // The child the next broadcast starts with.
    std::atomic<uint32_t> mRotation{0};
};

} // namespace service
