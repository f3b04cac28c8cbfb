#include "applicationsharing/WindowBmpContentRecording.h"

#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "recording/flash/SWF_Movie.h"
#include "rpc/RPC_Server.h"

#include <cstdio>

namespace service {

using hx::delegate::comfort::WriteHold;
using bmp_processing::LAYER_DCT;
using bmp_processing::LAYER_PALETTE;

template <class P> WindowBmpContentRecording<P>::WindowBmpContentRecording()
{
    this->addLifeCycleMark(bmp_content::cRecordingConstructedMark);
}

template <class P> WindowBmpContentRecording<P>::~WindowBmpContentRecording()
{
    this->addLifeCycleMark(bmp_content::cRecordingShutDownMark);
}

template <class P> void WindowBmpContentRecording<P>::describe(sl::ClassDescription<WindowBmpContentRecording>& c)
{
    c.template base<P>();
    bmp_content::describeLayer(c.record(), sl::IS_SERVER, "ThisType", "WindowBmpContentServer");
}

template <class P> hx::StatBitArray WindowBmpContentRecording<P>::joinedRecorders() const
{
    const SmartPtr<sl::RPC_Server> server = this->getRpcServer();
    return server ? server->getConnectedClientsMask(kRecordingChannels) : hx::StatBitArray();
}

// A recorder joins the server when the endpoint is made but subscribes only while it records:
// the images of an update, which cost more than its decoding, are made for a subscribed one
// only.
template <class P> bool WindowBmpContentRecording<P>::recorderSubscribed() const
{
    const hx::StatBitArray recorders = joinedRecorders();
    return recorders.count() > 0 &&
           this->mSubscribtionStateMatrix.bitArrayInBitArray(sl::IExternizable::Subscriber, recorders) != 0;
}

template <class P>
void WindowBmpContentRecording<P>::UpdateBitmapWithDelta(LAYER from, LAYER to, const hx::Region& region,
                                                         const hx::BitArray& changed, const PaletteUpdate* palette,
                                                         bool transcode)
{
    // No other writer runs between the images of an update and its merge.
    WriteHold hold(*this);
    if (recorderSubscribed()) {
        if (transcode && !region.IsEmpty())
            this->mReceiveBitmap.TranscodeJpeg2TrueColor(region.GetRgnBox());
        transcode = false;
        hx::Rectlist rects;
        rects.reserve(8);
        region.GetRegionData(rects, true, true, 0);
        const sl::AddressLabel recorders(kRecordingChannels);
        for (const hx::Rect& rect : rects) {
            MemoryAtomList jpegHead, jpegBody, pngHead, pngBody;
            this->mReceiveBitmap.serialize_web_format(jpegHead, jpegBody, LAYER_DCT, rect, nullptr);
            this->mReceiveBitmap.serialize_web_format(pngHead, pngBody, LAYER_PALETTE, rect, &changed);
            const std::string pngName = SWF_Movie::savePng(pngHead, pngBody);
            const std::string jpegName = SWF_Movie::saveJpg(jpegHead, jpegBody);
            sendImages(recorders, rect, pngHead, pngBody, jpegHead, jpegBody, jpegName, pngName);
        }
    }
    P::UpdateBitmapWithDelta(from, to, region, changed, palette, transcode);
}

template <class P> void WindowBmpContentRecording<P>::serialize(sl::Message& message) const
{
    P::serialize(message);
    // The picture and the image count must not change while the images are made.
    WriteHold hold(*this);
    // A recorder that subscribes now is among the destinations before it is a subscriber.
    if (joinedRecorders().count() == 0)
        return;
    const hx::Rect all(0, 0, this->mDisplayBitmap.size().x, this->mDisplayBitmap.size().y);
    MemoryAtomList jpegHead, jpegBody, pngHead, pngBody;
    std::string jpegName, pngName;
    if (this->mDisplayBitmap.hasLayer(LAYER_DCT)) {
        this->mDisplayBitmap.serialize_web_format(jpegHead, jpegBody, LAYER_DCT, all, nullptr);
        jpegName = SWF_Movie::saveJpg(jpegHead, jpegBody);
    }
    // A picture of no pixels has no image: the web form's PNG of it would give 0 x 0, which no
    // decoder reads.
    if (this->mDisplayBitmap.hasLayer(LAYER_PALETTE) && !all.isEmpty()) {
        this->mDisplayBitmap.serialize_web_format(pngHead, pngBody, LAYER_PALETTE, all, nullptr);
        pngName = SWF_Movie::savePng(pngHead, pngBody);
    }
    // Only the recorders among the message's destinations get the picture.
    sl::AddressLabel to = window_manager::subscriberAddressOf(message);
    to.filterChannels(kRecordingChannels);
    sendImages(to, all, pngHead, pngBody, jpegHead, jpegBody, jpegName, pngName);
}

template <class P>
void WindowBmpContentRecording<P>::sendImages(const sl::AddressLabel& to, const hx::Rect& rect,
                                              const MemoryAtomList& pngHead, const MemoryAtomList& pngBody,
                                              const MemoryAtomList& jpegHead, const MemoryAtomList& jpegBody,
                                              const std::string& jpegName, const std::string& pngName) const
{
    // The flag and the number mean nothing to the recorder yet: always false and 0.
    this->remoteInvoke(sl::AddressLabel(to), &P::onSetRectsEvent, hx::Region(rect), pngHead, pngBody, false,
                       jpegHead, jpegBody, 0u, nextBmpDbgString(jpegName, pngName));
}

template <class P>
std::string WindowBmpContentRecording<P>::nextBmpDbgString(const std::string& jpegName,
                                                           const std::string& pngName) const
{
    const uint32_t count = mImageCounter.fetch_add(1);
    const uint32_t id = static_cast<uint32_t>(this->serial()) << 16 | (count & 0xFFFF);
    // At most 254 characters: a longer text is cut.
    char text[255];
    if (!jpegName.empty() && !pngName.empty())
        std::snprintf(text, sizeof text, "img id: 0x%x, png: '%s', jpg: '%s'", id, pngName.c_str(), jpegName.c_str());
    else
        std::snprintf(text, sizeof text, "img id: 0x%x", id);
    return text;
}

template <class P> bool WindowBmpContentRecording<P>::HasRecordingAbilities() const { return true; }

template <class P> void WindowBmpContentRecording<P>::ConnectRecordingEvents(ExportInterface& parent)
{
    WriteHold hold(*this);
    mRecordingExport.ConnectEvents(parent);
}

template <class P>
void WindowBmpContentRecording<P>::UpdateRecordingRegion(const hx::Point&, const hx::Region&, hx::Region&,
                                                         const hx::Region&, unsigned int, const ColorFilterZozAdapter&,
                                                         bool)
{
}

template class WindowBmpContentRecording<WindowBmpContentProxy<WindowTypeStore4Proxy_w_Recording_Proxy>>;
template class WindowBmpContentRecording<
    WindowBmpContentPainting<WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;

} // namespace service
