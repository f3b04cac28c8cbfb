#pragma once
// A window's picture as tiles, remote-object layer: the display bitmap that is painted and
// recorded, the receive bitmap that tile updates are decoded into, the output lock, and the
// five wire events. The content classes form a chain of layers over a type store, which names
// the most derived class: the relay layer decodes and passes updates on, the painting layer
// shows them. Every event is bound to the store's content class, so the handler that runs is
// the one of the most derived layer that declares it. Only the content's home sends them: a
// received event from another channel is refused.
//
// Regions and sizes are in tiles of 16 x 16 pixels from the window's top-left tile.

#include "applicationsharing/WindowContentRMI.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "mem/MemoryAtomList.h"
#include "presentation/ClassRecord.h"
#include "presentation/RpcCall.h"
#include "timing/TimingLog.h"

#include <string>
#include <utility>

namespace sl::reflection {

// A timing log travels in its own form, under no type name of its own.
template <> struct Coder<service::TimingLog> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr, TypeInfo::IS_CLASS | flags);
    }
    static void write(Message& message, const service::TimingLog* value) { value->serialize(message); }
    static void* read(service::TimingLog* value, Message& message)
    {
        value->deserialize(message);
        return value;
    }
};

} // namespace sl::reflection

namespace service {

namespace bmp_content {
// The life-cycle marks of the layers.
constexpr hx::LifeCycleState cRemoteDestroyingMark = 0x8000;
constexpr hx::LifeCycleState cRemoteDisconnectedMark = 0x2000000;
constexpr hx::LifeCycleState cRelayDestroyedMark = 0x80000;
constexpr hx::LifeCycleState cPaintingConstructedMark = 16;
constexpr hx::LifeCycleState cPaintingDestroyedMark = 0x40000;
constexpr hx::LifeCycleState cRecordingConstructedMark = 8;
// From here on the object counts as shutting down.
constexpr hx::LifeCycleState cRecordingShutDownMark = 0x20000;

// What every layer's record adds: its behaviour bit, its class version and its XML name, from
// which the role suffix is stripped, so that all layers travel as "WindowBmpContent".
void describeLayer(sl::TypeInfo& record, uint64_t bit, const char* versionName, const char* xmlName);
} // namespace bmp_content

template <class t_TypeStore> class WindowBmpContentRMI : public WindowContentRMI {
    SL_REFLECTED_CLASS(WindowBmpContentRMI, std::string("service::WindowBmpContentRMI<") + t_TypeStore::cName + ">")
public:
    using Content = typename t_TypeStore::WindowBmpContent;
    using LayeredBitmapEx = bmp_processing::LayeredBitmapEx;
    using MemoryAtomList = hx::mem::MemoryAtomList;

    enum BitmapFormat : int32_t { WEB_FORMAT = 0, QUV8_FORMAT = 1 };
    // Reserved colours and the tile size, published in the record for the peers' tools.
    enum CONSTANTS : int32_t {
        cTransparentStamp = bmp_processing::TRANSPARENT_STAMP,
        cEmptyStamp = bmp_processing::EMPTY_STAMP,
        cStampReplacement = bmp_processing::STAMP_REPLACEMENT,
        cTileWidth = LayeredBitmapEx::TILE_WIDTH,
        cTileHeight = LayeredBitmapEx::TILE_HEIGHT
    };

    WindowBmpContentRMI();
    ~WindowBmpContentRMI() override;

    static void describe(sl::ClassDescription<WindowBmpContentRMI>& c);

    // Tiles of the display bitmap over all layers.
    unsigned int GetCacheSize() const override;
    // Display bitmaps of one size with equal palette and DCT layers; the true-colour layer is
    // only a decoded copy and does not count. Another kind of content is never equal.
    bool equals(const WindowContentRMI& other) const override;

    // The log moved from the clock of the neighbour whose call this thread handles onto the
    // local clock; an unchanged copy outside such a call or for a neighbour of unknown offset.
    static TimingLog translateFromSenderClockToSystemClock(const TimingLog& log);

    // Images meant for the recorder: a replica ignores them.
    void onSetRectsEvent(hx::Region& rect, MemoryAtomList& pngHead, MemoryAtomList& pngBody, bool& unused,
                         MemoryAtomList& jpegHead, MemoryAtomList& jpegBody, unsigned int unusedNumber,
                         const std::string& id);

    LayeredBitmapEx mDisplayBitmap;
    LayeredBitmapEx mReceiveBitmap;
    bool mOutputLocked = false;
};

} // namespace service
