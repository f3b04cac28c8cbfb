#include "applicationsharing/WindowNodeRMI.h"

#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "graphic/CoordinateRange.h"
#include "log/FullLog.h"
#include "presentation/SerializationContext.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace service {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

void window_node::logRefusedEvent(const char* event, const char* reason)
{
    hx::FullLog(hx::LogError).site(__FILE__, __LINE__) << event << " refused: " << reason;
}

bool window_node::refusedForValueOfOtherClass(const char* event)
{
    if (sl::SerializationContext::GetCurrentMethod().second.mResult != hx::sl_WrongType)
        return false;
    logRefusedEvent(event, "an element or reference of the message is not of the expected class");
    return true;
}

void window_node::nameNodeRecordEarly(sl::TypeInfo& record)
{
    record.Annotations()[sl::TypeInfo::cOverwriteXmlTypeName] = "WindowNode";
    sl::TypeInfo::onFinishReflectionSetup(&record);
}

void window_node::describeNodeLayer(sl::TypeInfo& record, uint64_t bit, const char* xmlName)
{
    window_manager::addBehaviour(record, bit);
    record.Annotations()[sl::TypeInfo::cOverwriteXmlTypeName] = xmlName;
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "ThisType", sl::cClassRevision,
                                          sl::cClassRevision);
    record.SetClassVersion(&version);
}

template <class S> void window_node::WindowCensus<S>::enter(const Root* root)
{
    std::lock_guard<std::mutex> guard(mMutex);
    if (std::find(mRoots.begin(), mRoots.end(), root) == mRoots.end())
        mRoots.push_back(root);
}

template <class S> void window_node::WindowCensus<S>::leave(const Root* root)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mRoots.erase(std::remove(mRoots.begin(), mRoots.end(), root), mRoots.end());
}

template <class S> size_t window_node::WindowCensus<S>::windowsBesides(const Root* own) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    size_t count = 0;
    for (const Root* root : mRoots)
        if (root != own)
            count += root->subtreeSize();
    return count;
}

template <class S>
WindowNodeRMI<S>::WindowNodeRMI()
    : m_properties(hx::Region(), 0, ColorFilterZozAdapter(), DEFAULT, "Default", SHOW_STATE::HIDDEN, 0)
{
}

template <class S> WindowNodeRMI<S>::~WindowNodeRMI()
{
    this->addLifeCycleMark(window_node::cRemoteDestroyedMark);
    m_properties.mContent = nullptr;
    // A child that outlives this node (another holder keeps it) must not point at it.
    for (const auto& child : mChildren)
        if (child->mParent == this)
            child->mParent = nullptr;
}

template <class S> void WindowNodeRMI<S>::describe(sl::ClassDescription<WindowNodeRMI>& c)
{
    using Label = sl::AddressLabel;
    using Relay = WindowNodeProxy<S>;
    using window_node::EventCall;
    window_node::nameNodeRecordEarly(c.record());
    c.template base<sl::IExternizable>();
    window_node::describeNodeLayer(c.record(), sl::IS_INTERFACE, "WindowNodeRMI");
    // Every event enters the chain at the store's node class; no layer above the relay layer
    // has a step for the window state.
    c.template method<&Node::OnSetShowStateEvent, EventCall<decltype(&Node::OnSetShowStateEvent)>>(
        "WindowNodeType::OnSetShowStateEvent", Label::EVENT, 1);
    c.template method<&Node::OnMoveEvent, EventCall<decltype(&Node::OnMoveEvent)>>("WindowNodeType::OnMoveEvent",
                                                                                   Label::EVENT, 1);
    c.template method<&Node::OnSetColorFilterEvent, EventCall<decltype(&Node::OnSetColorFilterEvent)>>(
        "WindowNodeType::OnSetColorFilterEvent", Label::EVENT, 1);
    c.template method<&Relay::OnSetSystemWindowStateEvent, EventCall<decltype(&Relay::OnSetSystemWindowStateEvent)>>(
        "WindowNodeType::OnSetSystemWindowStateEvent", Label::EVENT, 1);
    c.template method<&Node::OnSetRegionEvent, EventCall<decltype(&Node::OnSetRegionEvent)>>(
        "WindowNodeType::OnSetRegionEvent", Label::EVENT, 1);
    c.template method<&Node::OnSetFillColorEvent, EventCall<decltype(&Node::OnSetFillColorEvent)>>(
        "WindowNodeType::OnSetFillColorEvent", Label::EVENT, 1);
    c.template method<&Node::OnSetZOrderEvent, EventCall<decltype(&Node::OnSetZOrderEvent)>>(
        "WindowNodeType::OnSetZOrderEvent", Label::EVENT, 1);
    c.template method<&Node::OnAddChildEvent, EventCall<decltype(&Node::OnAddChildEvent)>>(
        "WindowNodeType::OnAddChildEvent", Label::EVENT, 1);
    c.template method<&Node::OnAddChildsEvent, EventCall<decltype(&Node::OnAddChildsEvent)>>(
        "WindowNodeType::OnAddChildsEvent", Label::EVENT, 1);
    c.template method<&Node::OnRemoveChildEvent, EventCall<decltype(&Node::OnRemoveChildEvent)>>(
        "WindowNodeType::OnRemoveChildEvent", Label::EVENT, 5);
    c.template method<&Node::OnClearChildsEvent, EventCall<decltype(&Node::OnClearChildsEvent)>>(
        "WindowNodeType::OnClearChildsEvent", Label::EVENT, 5);
    c.template method<&Node::OnSetContentEvent, EventCall<decltype(&Node::OnSetContentEvent)>>(
        "WindowNodeType::OnSetContentEvent", Label::EVENT, 5);
    c.template method<&Node::OnClearContentEvent, EventCall<decltype(&Node::OnClearContentEvent)>>(
        "WindowNodeType::OnClearContentEvent", Label::EVENT, 5);
    c.property("m_properties", &WindowNodeRMI::m_properties);
    c.template enumConstant<NOT_INITIALIZED>("NOT_INITIALIZED");
    c.template enumConstant<SHOW_CONTENT>("SHOW_CONTENT");
    c.template enumConstant<SHOW_SHAPE>("SHOW_SHAPE");
    c.template enumConstant<HIDDEN>("HIDDEN");
}

// Events ------------------------------------------------------------------------------------

template <class S> void WindowNodeRMI<S>::OnSetShowStateEvent(SHOW_STATE state)
{
    WriteHold hold(*this);
    m_properties.m_showState = state;
}

template <class S> void WindowNodeRMI<S>::OnMoveEvent(const hx::Point& position)
{
    WriteHold hold(*this);
    m_properties.m_position = position;
}

template <class S> void WindowNodeRMI<S>::OnSetColorFilterEvent(const ColorFilterZozAdapter& filter)
{
    WriteHold hold(*this);
    m_properties.m_colorFilter = static_cast<const hx::ColorFilter&>(filter);
}

template <class S>
void WindowNodeRMI<S>::OnSetSystemWindowStateEvent(TopLevelWindowInfoType state, const std::string& title)
{
    WriteHold hold(*this);
    m_properties.mWindowState = state;
    m_properties.mWindowTitle = title;
}

template <class S> void WindowNodeRMI<S>::OnSetRegionEvent(const hx::Region& region)
{
    WriteHold hold(*this);
    m_properties.m_windowRegion = region;
}

template <class S> void WindowNodeRMI<S>::OnSetFillColorEvent(unsigned int color)
{
    WriteHold hold(*this);
    m_properties.m_fillColor = color;
}

template <class S> void WindowNodeRMI<S>::OnSetZOrderEvent(unsigned int id, int zLevel)
{
    WriteHold hold(*this);
    const auto child = findChild(id);
    if (child == mChildren.end())
        return;
    const SmartPtr<Node> held = *child;
    held->properties().mZLevel = zLevel;
    sortChildren();
}

template <class S> void WindowNodeRMI<S>::OnAddChildEvent(const SmartPtr<Node>& child)
{
    if (!admitsChild(child, "OnAddChildEvent"))
        return;
    WriteHold hold(*this);
    if (findChild(child->properties().mWindowId) == mChildren.end())
        adopt(child);
    sortChildren();
}

template <class S> void WindowNodeRMI<S>::OnAddChildsEvent(const Children& children)
{
    if (children.empty() || !admitsChildren(children, "OnAddChildsEvent"))
        return;
    WriteHold hold(*this);
    std::set<uint32_t> present;
    for (const auto& child : mChildren)
        present.insert(child->properties().mWindowId);
    for (const auto& listed : children) {
        if (present.erase(listed->properties().mWindowId) == 0)
            adopt(listed);
    }
    for (uint32_t id : present) {
        if (Node* top = mostDerived())
            top->OnRemoveChildEvent(id);
        else
            WindowNodeRMI::OnRemoveChildEvent(id);
    }
    sortChildren();
}

template <class S> void WindowNodeRMI<S>::OnRemoveChildEvent(unsigned int id)
{
    WriteHold hold(*this);
    const auto child = findChild(id);
    if (child == mChildren.end())
        return;
    const SmartPtr<Node> gone = *child;
    mChildren.erase(child);
    release(gone);
}

template <class S> void WindowNodeRMI<S>::OnClearChildsEvent()
{
    WriteHold hold(*this);
    Children gone;
    gone.swap(mChildren);
    for (const auto& child : gone)
        release(child);
}

template <class S> void WindowNodeRMI<S>::OnSetContentEvent(const SmartPtr<WindowContentRMI>& content)
{
    WriteHold hold(*this);
    m_properties.mContent = content;
}

template <class S> void WindowNodeRMI<S>::OnClearContentEvent()
{
    WriteHold hold(*this);
    m_properties.mContent = nullptr;
}

// The tree's shape ----------------------------------------------------------------------------

template <class S> typename WindowNodeRMI<S>::Children::iterator WindowNodeRMI<S>::findChild(unsigned int id)
{
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it)
        if ((*it)->properties().mWindowId == id)
            return it;
    return mChildren.end();
}

template <class S> void WindowNodeRMI<S>::sortChildren()
{
    mChildren.sort([](const SmartPtr<Node>& a, const SmartPtr<Node>& b) {
        return a->properties().mZLevel < b->properties().mZLevel;
    });
}

template <class S> void WindowNodeRMI<S>::adopt(const SmartPtr<Node>& child)
{
    mChildren.push_back(child);
    child->mParent = this;
}

template <class S> void WindowNodeRMI<S>::release(const SmartPtr<Node>& child)
{
    // The same node may be listed twice: it stays this node's child while one entry is left.
    for (const auto& other : mChildren)
        if (other == child)
            return;
    if (child->mParent == this)
        child->mParent = nullptr;
}

template <class S> int WindowNodeRMI<S>::level() const
{
    int levels = 1;
    for (const WindowNodeRMI* node = mParent; node && levels <= window_node::cMaxTreeDepth; node = node->mParent)
        ++levels;
    return levels;
}

template <class S> int WindowNodeRMI<S>::height() const
{
    ReadHold hold(*this);
    int below = 0;
    for (const auto& child : mChildren)
        below = std::max(below, child->height());
    return below + 1;
}

template <class S> size_t WindowNodeRMI<S>::subtreeSize() const
{
    ReadHold hold(*this);
    size_t count = 1;
    for (const auto& child : mChildren)
        count += child->subtreeSize();
    return count;
}

template <class S> const WindowNodeRMI<S>* WindowNodeRMI<S>::treeRoot() const
{
    const WindowNodeRMI* node = this;
    while (node->mParent)
        node = node->mParent;
    return node;
}

template <class S> bool WindowNodeRMI<S>::isThisOrAncestor(const WindowNodeRMI* node) const
{
    for (const WindowNodeRMI* up = this; up; up = up->mParent)
        if (up == node)
            return true;
    return false;
}

template <class S> bool WindowNodeRMI<S>::admitsChild(const SmartPtr<Node>& child, const char* event) const
{
    return admitsChildren(Children{child}, event);
}

template <class S> bool WindowNodeRMI<S>::admitsChildren(const Children& children, const char* event) const
{
    const WindowNodeRMI* root = treeRoot();
    const auto& census = root->mCensus;
    size_t added = 0;
    int deepest = 0;
    std::set<const Node*> listed;
    for (const auto& child : children) {
        const char* reason = nullptr;
        if (!child)
            reason = "a child reference names no node";
        else if (!listed.insert(child.get()).second)
            reason = "a child is listed twice";
        else if (isThisOrAncestor(child.get()))
            reason = "a child would be the node itself or one of its ancestors";
        else if (child->mParent && child->mParent != this)
            reason = "a child belongs to another window";
        else if (child->mCensus.get() == census.get() && census)
            reason = "a child is the root of a desktop";
        else if (child->mCensus)
            reason = "a child is the root of a desktop of another window manager";
        if (reason) {
            window_node::logRefusedEvent(event, reason);
            return false;
        }
        if (child->mParent != this) {
            added += child->subtreeSize();
            deepest = std::max(deepest, child->height());
        }
    }
    if (level() + deepest > window_node::cMaxTreeDepth) {
        window_node::logRefusedEvent(event, "the window tree would be deeper than 64 levels");
        return false;
    }
    const size_t present = root->subtreeSize() + (census ? census->windowsBesides(root) : 0);
    if (present + added > window_node::cMaxTreeNodes) {
        window_node::logRefusedEvent(event, census ? "the window manager's desktops would hold more than 10000 windows"
                                                   : "the window tree would hold more than 10000 windows");
        return false;
    }
    return true;
}

// Comparison, writing, print ------------------------------------------------------------------

template <class S> bool WindowNodeRMI<S>::equals(const WindowNodeRMI& other) const
{
    const WindowProperties& mine = m_properties;
    const WindowProperties& theirs = other.m_properties;
    if (!mine.m_windowRegion.equals(theirs.m_windowRegion) || mine.transparency() != theirs.transparency() ||
        mine.m_showState != theirs.m_showState || mine.m_fillColor != theirs.m_fillColor)
        return false;
    {
        ReadHold holdMine(*this);
        ReadHold holdTheirs(other);
        if (mChildren.size() != other.mChildren.size())
            return false;
    }
    auto theirChild = other.mChildren.begin();
    for (auto myChild = mChildren.begin(); myChild != mChildren.end(); ++myChild, ++theirChild)
        if (!(*myChild)->equals(**theirChild))
            return false;
    return true;
}

template <class S> void WindowNodeRMI<S>::serialize(sl::Message& message) const
{
    WriteHold hold(*this);
    LocalWindowNodeInterface::serialize(message);
    if (!mChildren.empty())
        this->remoteInvoke(window_manager::subscriberAddressOf(message), &Node::OnAddChildsEvent, mChildren);
    if (m_properties.mContent)
        this->remoteInvoke(window_manager::subscriberAddressOf(message), &Node::OnSetContentEvent,
                           m_properties.mContent);
}

template <class S> std::ostream& WindowNodeRMI<S>::operator<<(std::ostream& os) const
{
    const WindowProperties& p = m_properties;
    const hx::Rect shape = p.m_windowRegion.IsEmpty() ? hx::Rect() : p.m_windowRegion.GetRgnBox();
    const hx::Rect box = hx::graphic::movedRect(shape, p.m_position.x, p.m_position.y);
    os << "Window: 0x" << std::hex << reinterpret_cast<uintptr_t>(this) << std::dec << std::endl;
    os << hx::tab << "transparency: " << static_cast<unsigned>(p.transparency()) << std::endl;
    os << hx::tab << "current show state: " << p.m_showState << std::endl;
    os << hx::tab << "fill color: 0x" << std::hex << p.m_fillColor << std::dec << std::endl;
    os << hx::tab << "has content: " << (p.mContent ? "yes" : "no") << std::endl;
    os << hx::tab << "window region: " << box << std::endl;
    os << hx::tab << mChildren.size() << " child windows." << std::endl;
    if (mChildren.empty())
        return os;
    hx::FullLog::incTab(1);
    int layer = 0;
    for (const auto& child : mChildren) {
        os << hx::tab << "layer: " << layer++ << " =====> ";
        child->operator<<(os);
        os << std::endl;
    }
    hx::FullLog::incTab(-1);
    return os;
}

template class window_node::WindowCensus<WindowTypeStore4Proxy>;
template class window_node::WindowCensus<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class window_node::WindowCensus<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class window_node::WindowCensus<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;
template class WindowNodeRMI<WindowTypeStore4Proxy>;
template class WindowNodeRMI<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowNodeRMI<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowNodeRMI<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
