#include "applicationsharing/WindowBmpContentRMI.h"

#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowTypeStore.h"
#include "presentation/SerializationContext.h"
#include "rpc/NameResolution.h"
#include "rpc/RPC_Server.h"

#include <atomic>

namespace service {

void bmp_content::describeLayer(sl::TypeInfo& record, uint64_t bit, const char* versionName, const char* xmlName)
{
    window_manager::addBehaviour(record, bit);
    record.Annotations()[sl::TypeInfo::cOverwriteXmlTypeName] = xmlName;
    // One version object per name: every layer above the remote-object layer shares "ThisType".
    static const sl::ClassVersion remote(sl::ClassVersion::ReflectedClass, "WindowBmpContentRMI", sl::cClassRevision,
                                         sl::cClassRevision);
    static const sl::ClassVersion layer(sl::ClassVersion::ReflectedClass, "ThisType", sl::cClassRevision,
                                        sl::cClassRevision);
    record.SetClassVersion(std::string(versionName) == "WindowBmpContentRMI" ? &remote : &layer);
}

template <class S> WindowBmpContentRMI<S>::WindowBmpContentRMI() : mDisplayBitmap({0, 0}), mReceiveBitmap({0, 0}) {}

template <class S> WindowBmpContentRMI<S>::~WindowBmpContentRMI()
{
    this->addLifeCycleMark(bmp_content::cRemoteDestroyingMark);
    this->disconnect_all();
    this->addLifeCycleMark(bmp_content::cRemoteDisconnectedMark);
}

template <class S> void WindowBmpContentRMI<S>::describe(sl::ClassDescription<WindowBmpContentRMI>& c)
{
    using Label = sl::AddressLabel;
    c.template base<WindowContentRMI>();
    bmp_content::describeLayer(c.record(), sl::IS_INTERFACE, "WindowBmpContentRMI", "WindowBmpContentRMI");
    // Every event enters the chain at the store's content class.
    c.template method<&Content::OnSetRegionEvent, sl::HomeOnlyRpcCall<decltype(&Content::OnSetRegionEvent)>>(
        "WindowBmpContentType::OnSetRegionEvent", Label::EVENT, 5);
    c.template method<&WindowBmpContentRMI::onSetRectsEvent,
                      sl::HomeOnlyRpcCall<decltype(&WindowBmpContentRMI::onSetRectsEvent)>>(
        "WindowBmpContentType::onSetRectsEvent", Label::EVENT, 5);
    c.template method<&Content::OnUpdatePaletteEvent, sl::HomeOnlyRpcCall<decltype(&Content::OnUpdatePaletteEvent)>>(
        "WindowBmpContentType::OnUpdatePaletteEvent", Label::EVENT, 5);
    c.template method<&Content::OnLockOutputEvent, sl::HomeOnlyRpcCall<decltype(&Content::OnLockOutputEvent)>>(
        "WindowBmpContentType::OnLockOutputEvent", Label::EVENT, 5);
    c.template method<&Content::onProfileEvent, sl::HomeOnlyRpcCall<decltype(&Content::onProfileEvent)>>(
        "WindowBmpContentType::onProfileEvent", Label::EVENT, 5);
    c.template enumConstant<QUV8_FORMAT>("QUV8_FORMAT");
    c.template enumConstant<WEB_FORMAT>("WEB_FORMAT");
    c.template enumConstant<cTransparentStamp>("TRANSPARENT_STAMP");
    c.template enumConstant<cEmptyStamp>("EMPTY_STAMP");
    c.template enumConstant<cStampReplacement>("STAMP_REPLACEMENT");
    c.template enumConstant<cTileWidth>("TILE_WIDTH");
    c.template enumConstant<cTileHeight>("TILE_HEIGHT");
}

template <class S> unsigned int WindowBmpContentRMI<S>::GetCacheSize() const
{
    const hx::Rect all(0, 0, mDisplayBitmap.size().x, mDisplayBitmap.size().y);
    return static_cast<unsigned int>(mDisplayBitmap.GetNumberTiles(all, bmp_processing::LAYER_PALETTE,
                                                                   bmp_processing::LAYER_NONE, nullptr, nullptr));
}

template <class S> bool WindowBmpContentRMI<S>::equals(const WindowContentRMI& other) const
{
    const auto* bitmapContent = dynamic_cast<const WindowBmpContentRMI*>(&other);
    if (!bitmapContent)
        return false;
    const LayeredBitmapEx& theirs = bitmapContent->mDisplayBitmap;
    const bool palette = mDisplayBitmap.equals(theirs, bmp_processing::LAYER_PALETTE, bmp_processing::LAYER_TRUECOLOR);
    const bool dct = mDisplayBitmap.equals(theirs, bmp_processing::LAYER_DCT, bmp_processing::LAYER_REFERENCE);
    return palette && dct;
}

template <class S> TimingLog WindowBmpContentRMI<S>::translateFromSenderClockToSystemClock(const TimingLog& log)
{
    int offsetMs = 0;
    if (const SmartPtr<sl::RPC_Server> server = sl::SerializationContext::GetCurrentRPC_Server())
        if (const SmartPtr<sl::NameResolution> names = server->getNameResolution())
            offsetMs = names->getNeighborTimeOffsetMs(sl::SerializationContext::GetCallerChannel());
    return log.translate(offsetMs);
}

template <class S>
void WindowBmpContentRMI<S>::onSetRectsEvent(hx::Region&, MemoryAtomList&, MemoryAtomList&, bool&, MemoryAtomList&,
                                             MemoryAtomList&, unsigned int, const std::string&)
{
    // Only a recorder reads these images; the handler must keep an address of its own, which
    // the record tells the events apart by.
    static std::atomic<int> ignored{0};
    ignored.fetch_add(1, std::memory_order_relaxed);
}

template class WindowBmpContentRMI<WindowTypeStore4Proxy>;
template class WindowBmpContentRMI<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowBmpContentRMI<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowBmpContentRMI<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
