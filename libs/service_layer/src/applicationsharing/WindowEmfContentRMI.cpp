/*
 * Holds what the vector content's layers share: the limits on stored pictures, the registration of
 * the events and the transfer to a new subscriber. Layers above ask admitsTile before they store a
 * picture and keep mTileBytes in step through bytesOf, on which the size limit relies. A
 * subscriber gets the base state first and then one add event per picture, so it fills its copy
 * through the same handler that takes later changes.
 */
#include "applicationsharing/WindowEmfContentRMI.h"

#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "log/FullLog.h"
#include "log/ObjectLogSite.h"

namespace service {

using hx::delegate::comfort::WriteHold;

void window_emf_content::describeContentLayer(sl::TypeInfo& record, uint64_t bit, const char* xmlName,
                                              const sl::ClassVersion* version)
{
    window_manager::addBehaviour(record, bit);
    // Gives the class one fixed XML name, whatever store or parent its template was made with.
    record.Annotations()[sl::TypeInfo::cOverwriteXmlTypeName] = xmlName;
    // Shared by the layers that pass no version of their own; static because the record gets its
    // address.
    static const sl::ClassVersion upperLayer(sl::ClassVersion::ReflectedClass, "ThisType", sl::cClassRevision,
                                             sl::cClassRevision);
    record.SetClassVersion(version ? version : &upperLayer);
}

// A tile without a player counts 0, which lets a freshly created map entry be subtracted
// harmlessly. The length is widened to 64 bits before the head is added, so the sum cannot wrap at
// 32 bits.
uint64_t window_emf_content::bytesOf(const EmfTile& tile)
{
    return tile.hasPlayer() ? EmfTile::cHeadLength + uint64_t{tile.mEmf->length()} : 0;
}

// Source and line come from the caller, so the log entry names the layer that refused the erase
// and not this helper.
void window_emf_content::logUnknownErase(const char* source, int line, const void* content, int id)
{
    hx::FullLog log(hx::LogError);
    hx::logSite(log.stream(), source, line, content) << "delete non existing grafik: " << id;
}

template <class S> WindowEmfContentRMI<S>::WindowEmfContentRMI() = default;

template <class S> WindowEmfContentRMI<S>::~WindowEmfContentRMI()
{
    this->addLifeCycleMark(window_emf_content::cRemoteDestroyedMark);
}

template <class S> bool WindowEmfContentRMI<S>::admitsTile(int id, const EmfTile& tile) const
{
    using namespace window_emf_content;
    // The limits treat a replacement differently from a new picture. With 4096 tiles held, a known
    // id still passes. Its old bytes are taken off first: 60 MiB held, with 10 MiB replaced by 12
    // MiB, makes 62 MiB and is admitted. The caller must hold the lock until it has stored the
    // tile, or the answer may no longer fit.
    const auto old = mTiles.find(id);
    const bool held = old != mTiles.end();
    const char* reason = nullptr;
    if (!tile.hasPlayer())
        reason = "the tile was not readable";
    else if (!held && mTiles.size() >= cMaxTiles)
        reason = "the content would hold more than 4096 tiles";
    else if (mTileBytes - (held ? bytesOf(old->second) : 0) + bytesOf(tile) > cMaxTileBytes)
        reason = "the content's tiles would hold more than 64 MiB";
    if (!reason)
        return true;
    window_node::logRefusedEvent("OnAddEmfEvent", reason);
    hx::FullLog(hx::LogError).site(__FILE__, __LINE__) << "tile " << id << " not stored";
    return false;
}

template <class S> void WindowEmfContentRMI<S>::describe(sl::ClassDescription<WindowEmfContentRMI>& c)
{
    using Label = sl::AddressLabel;
    using window_node::EventCall;
    c.template base<WindowContentRMI>();
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "WindowEmfContentRMI",
                                          sl::cClassRevision, sl::cClassRevision);
    window_emf_content::describeContentLayer(c.record(), sl::IS_INTERFACE, "WindowEmfContentRMI", &version);
    // Every event enters the chain at the store's content class.
    c.template method<&Content::OnAddEmfEvent, EventCall<decltype(&Content::OnAddEmfEvent)>>(
        "WindowEmfContentType::OnAddEmfEvent", Label::EVENT, 5);
    c.template method<&Content::OnEraseEmfEvent, EventCall<decltype(&Content::OnEraseEmfEvent)>>(
        "WindowEmfContentType::OnEraseEmfEvent", Label::EVENT, 5);
    c.template method<&Content::OnPushBackEmfRecordEvent, EventCall<decltype(&Content::OnPushBackEmfRecordEvent)>>(
        "WindowEmfContentType::OnPushBackEmfRecordEvent", Label::EVENT, 5);
    c.template method<&Content::OnRemoveEmfRecordEvent, EventCall<decltype(&Content::OnRemoveEmfRecordEvent)>>(
        "WindowEmfContentType::OnRemoveEmfRecordEvent", Label::EVENT, 5);
    // Registered as a property, unlike the pictures, which reach a subscriber as add events.
    c.property("m_eraseBackground", &WindowEmfContentRMI::m_eraseBackground);
}

template <class S> void WindowEmfContentRMI<S>::serialize(sl::Message& message) const
{
    // Held for writing although the method is const: no add or erase may fall between the base
    // state and the pictures sent after it.
    WriteHold hold(*this);
    WindowContentRMI::serialize(message);
    // Addressed to the subscriber of this message alone, as the others have already received these
    // pictures.
    for (const auto& [id, tile] : mTiles)
        this->remoteInvoke(window_manager::subscriberAddressOf(message), &Content::OnAddEmfEvent, id, tile);
}

// The two record events are registered and accepted but change neither the pictures nor the byte
// total in this layer.
template <class S> void WindowEmfContentRMI<S>::OnPushBackEmfRecordEvent(int, const hx::mem::MemoryAtomList&) {}

template <class S> void WindowEmfContentRMI<S>::OnRemoveEmfRecordEvent(int, unsigned int) {}

template class WindowEmfContentRMI<WindowTypeStore4Proxy>;
template class WindowEmfContentRMI<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowEmfContentRMI<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowEmfContentRMI<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
