#pragma once
// A window of a shared desktop's window tree: its properties, its child windows (front-most
// first) and its content. The node classes form a chain of layers over a type store, which
// names the most-derived node class: this remote layer keeps the state, the relay, painting
// and recording layers above it each own one exporter and walk the tree in their passes.
//
// Coordinates: every node's position is taken in one system, that of the root; a pass cancels
// the root's own position by starting from its negation, so a nested window lies at the same
// place on the desktop in every layer, however deep it is.

#include "applicationsharing/ColorFilterZozAdapter.h"
#include "applicationsharing/ShowState.h"
#include "applicationsharing/WindowContentRMI.h"
#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>
#include <list>

namespace sl {
class TypeInfo;
}

namespace service {

// What the passes read of a window.
struct WindowProperties {
    // The shape, relative to m_position.
    hx::Region m_windowRegion;
    hx::Point m_position;
    SHOW_STATE m_showState = SHOW_STATE::HIDDEN;
    // Its fourth channel's offset also carries the window's transparency.
    applicationsharing::ColorFilterZozAdapter m_colorFilter;
    // Fills the shape where no content paints it.
    uint32_t m_fillColor = 0;
    SmartPtr<WindowContentRMI> mContent;

    // The low byte of the fourth channel's offset; 0 is opaque.
    uint8_t transparency() const { return static_cast<uint8_t>(m_colorFilter.offsets[hx::ColorFilter::Alpha] & 0xFF); }
    bool isHidden() const { return m_showState == SHOW_STATE::HIDDEN; }

    // Windows carry no wire form yet: the record only names the class and has no factory, so a
    // type repository passes it over.
    static const sl::TypeInfo* getStaticTypeInfo();
};

// The node's lock is its reader/writer base: re-entrant for readers and for the writer.
template <class t_TypeStore>
class WindowNodeRMI : public hx::smart_ptr::Obj, public virtual hx::threading::ReaderWriterLockable {
public:
    using Node = typename t_TypeStore::WindowNode;
    using Children = std::list<SmartPtr<Node>>;

    WindowNodeRMI();
    ~WindowNodeRMI() override;

    WindowProperties& properties() { return m_properties; }
    const WindowProperties& properties() const { return m_properties; }
    // Front-most first.
    Children& children() { return mChildren; }
    const Children& children() const { return mChildren; }

    // Same shape, transparency, show state, fill colour and children, pairwise in list order;
    // positions and the rest of the colour filters do not count.
    bool equals(const WindowNodeRMI& other) const;

    // The record of the store's node class. Nodes carry no wire form yet: it only names the
    // class and has no factory, so a type repository passes it over and a node sent by a peer
    // reads as none.
    static const sl::TypeInfo* getStaticTypeInfo();

private:
    Children mChildren;
    WindowProperties m_properties;
};

} // namespace service
