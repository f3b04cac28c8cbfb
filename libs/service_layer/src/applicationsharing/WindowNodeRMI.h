#pragma once
// A window of a shared desktop's window tree, remote-object layer: its property set, its child
// windows and its content, changed by thirteen wire events. The node classes form a chain of
// layers over a type store, which names the most-derived node class: this layer keeps the
// state, the relay, painting and recording layers above it each own one exporter, take part
// in the tree's passes and add their steps to every event. The event handlers are plain
// member functions; the record binds each wire event to the store's node class, and each
// layer's handler runs the one of the layer beneath as one of its steps.
//
// Children are kept in ascending z level (stable, so the earlier of two equal levels stays
// first): the first child lies at the bottom, the last on top.
//
// Coordinates: every node's position is taken in one system, that of the root; a pass cancels
// the root's own position by starting from its negation, so a nested window lies at the same
// place on the desktop in every layer, however deep it is.
//
// The home builds the tree: an event from another channel than the home's is refused with an
// error record, and so is an event whose child or content the message gives as an object of
// another class; so is a child that is missing, the node itself, one of its ancestors, a node
// of another tree or the root of a desktop of any window manager, and a tree deeper than
// cMaxTreeDepth levels or more than cMaxTreeNodes windows in the tree or, for a desktop's
// tree, on all desktops of its window manager, so no pass recurses without bound.

#include "applicationsharing/LocalWindowNodeInterface.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowProperties.h"
#include "presentation/ClassRecord.h"
#include "presentation/RpcCall.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace service {

template <class t_TypeStore> class WindowNodeRMI;

namespace window_node {

constexpr int cMaxTreeDepth = 64;
constexpr size_t cMaxTreeNodes = 10000;
// The life-cycle marks of the layers' destructors.
constexpr hx::LifeCycleState cRemoteDestroyedMark = 0x100000;
constexpr hx::LifeCycleState cRelayDestroyedMark = 0x10000;
constexpr hx::LifeCycleState cPaintingDestroyedMark = 0x40000;
constexpr hx::LifeCycleState cRecordingDestroyedMark = 0x80000;

// The error record of an event refused as a whole.
void logRefusedEvent(const char* event, const char* reason);
// Whether reading the running event's arguments met an element or a reference of another class
// than expected, which the reader replaces by a default object or none; the event is then
// refused as a whole, with its error record.
bool refusedForValueOfOtherClass(const char* event);

// Gives a node layer's record its wire name before the layers beneath are built: their events
// carry children of the store's node class, whose record is still being built then, and the
// child list's type takes the node's wire name when it is made. The record's own set-up
// arrives at the same name.
void nameNodeRecordEarly(sl::TypeInfo& record);
// What every node layer's record adds: its behaviour bit, its XML name, the class version.
void describeNodeLayer(sl::TypeInfo& record, uint64_t bit, const char* xmlName);

// The record of a node or vector content event: it runs the handler only for a call from the
// object's home and only on an object of the handler's class, which a peer's choice of type
// name cannot guarantee.
template <class Method> class EventCall : public sl::RpcCall<Method> {
public:
    using Handler = std::remove_const_t<typename sl::MethodClass<Method>::type>;
    using sl::RpcCall<Method>::RpcCall;

    void rawInvoke(sl::IExternizable* object, const sl::ArgContainer& args) const override
    {
        if (sl::refusedFromOtherThanHome(*object, this->GetName().c_str()))
            return;
        if (!dynamic_cast<Handler*>(object)) {
            logRefusedEvent(this->GetName().c_str(), "the node is not of the store's node class");
            sl::SerializationContext::GetCurrentMethod().second.mResult = hx::sl_WrongType;
            return;
        }
        if (refusedForValueOfOtherClass(this->GetName().c_str()))
            return;
        sl::RpcCall<Method>::rawInvoke(object, args);
    }
};

// The windows of every desktop of one window manager, counted together so that a peer cannot
// spread more than cMaxTreeNodes windows over several desktops. The manager enters its
// desktops' roots and takes them out before it lets them go. Its mutex is taken after any
// node's lock and, while it is held, nothing but the roots' read locks is taken.
template <class S> class WindowCensus : public hx::smart_ptr::Obj {
public:
    using Root = WindowNodeRMI<S>;

    void enter(const Root* root);
    void leave(const Root* root);
    // The windows of every tree entered but that of `own`.
    size_t windowsBesides(const Root* own) const;

private:
    mutable std::mutex mMutex;
    std::vector<const Root*> mRoots;
};

} // namespace window_node

template <class t_TypeStore> class WindowNodeRMI : public LocalWindowNodeInterface {
    SL_REFLECTED_CLASS(WindowNodeRMI, std::string("service::WindowNodeRMI<") + t_TypeStore::cName + ">")
public:
    using Node = typename t_TypeStore::WindowNode;
    using Children = std::list<SmartPtr<Node>>;
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    // Hidden, at (0, 0), with an empty shape, titled "Default", with the next window id.
    WindowNodeRMI();
    ~WindowNodeRMI() override;

    static void describe(sl::ClassDescription<WindowNodeRMI>& c);

    // The events, bottom of the chain: each stores its change under the write lock.
    void OnSetShowStateEvent(SHOW_STATE state);
    void OnMoveEvent(const hx::Point& position);
    void OnSetColorFilterEvent(const ColorFilterZozAdapter& filter);
    void OnSetSystemWindowStateEvent(TopLevelWindowInfoType state, const std::string& title);
    // Relative to the position, as sent.
    void OnSetRegionEvent(const hx::Region& region);
    void OnSetFillColorEvent(unsigned int color);
    void OnSetZOrderEvent(unsigned int id, int zLevel);
    // Kept out when a child has its id.
    void OnAddChildEvent(const SmartPtr<Node>& child);
    // The children become the list: present ids stay as they are, new ones are appended and
    // children missing from the list go through the store's node class's removal.
    void OnAddChildsEvent(const Children& children);
    void OnRemoveChildEvent(unsigned int id);
    void OnClearChildsEvent();
    void OnSetContentEvent(const SmartPtr<WindowContentRMI>& content);
    void OnClearContentEvent();

    // Whether the child may be added below this node; a refusal is logged for `event`.
    bool admitsChild(const SmartPtr<Node>& child, const char* event) const;
    bool admitsChildren(const Children& children, const char* event) const;

    using LocalWindowNodeInterface::equals;
    // Same shape, transparency, show state, fill colour and children, pairwise in list order;
    // positions, titles, z levels, ids and the rest of the colour filters do not count.
    bool equals(const WindowNodeRMI& other) const;

    // The node's state, then its child list and its content as events to the same receiver,
    // so that the whole subtree follows, depth first.
    void serialize(sl::Message& message) const override;
    std::ostream& operator<<(std::ostream& os) const override;

    WindowProperties& properties() { return m_properties; }
    const WindowProperties& properties() const { return m_properties; }
    // Bottom first.
    Children& children() { return mChildren; }
    const Children& children() const { return mChildren; }
    // Null for a root.
    const WindowNodeRMI* parent() const { return mParent; }
    // The windows of the subtree, this one included.
    size_t subtreeSize() const;
    // Set on a desktop's root by its window manager, cleared as the desktop goes: the limit on
    // the number of windows then counts the manager's other desktops too.
    void countIn(const SmartPtr<window_node::WindowCensus<t_TypeStore>>& census) { mCensus = census; }

protected:
    // The store's node class of this object, null for a bare layer.
    Node* mostDerived() { return dynamic_cast<Node*>(this); }
    // The child with the id, the first in list order; end() when none.
    typename Children::iterator findChild(unsigned int id);

private:
    void sortChildren();
    void adopt(const SmartPtr<Node>& child);
    void release(const SmartPtr<Node>& child);
    // Levels from the root down to this node (1 for a root).
    int level() const;
    // Levels of the subtree (1 for a leaf) and its number of nodes.
    int height() const;
    const WindowNodeRMI* treeRoot() const;
    bool isThisOrAncestor(const WindowNodeRMI* node) const;

    Children mChildren;
    WindowProperties m_properties;
    // Set while this node is a child; the parent clears it as the child leaves or it dies.
    WindowNodeRMI* mParent = nullptr;
    SmartPtr<window_node::WindowCensus<t_TypeStore>> mCensus;
};

} // namespace service
