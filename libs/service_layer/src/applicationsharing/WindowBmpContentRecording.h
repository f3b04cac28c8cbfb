#pragma once
// A window's picture as tiles, recording layer: while a recorder of the content's RPC server
// subscribes to the content, every decoded update is cut into the rectangles of its region and
// each rectangle goes to the recorder as web images (the changed palette tiles as PNG, the DCT
// tiles as JPEG) before the update moves on; every serialisation of the content adds the whole
// current picture for the recorders among the message's destinations. Whether it records is
// decided on every call from the connected recording channels (and for an update the content's
// subscribers); without one the layer costs a look-up.
//
// In the store without a painting layer it sits directly on the relay layer, whose merge then
// takes the palette updates and the decoded tiles.

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentRMI.h"
#include "mem/BitArray.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace service {

template <class t_Parent> class WindowBmpContentRecording : public t_Parent {
    SL_REFLECTED_CLASS(WindowBmpContentRecording,
                       std::string("service::WindowBmpContentRecording<") +
                           t_Parent::GetTypeInfoLocation()->GetTypeName_c_str() + " >")
public:
    using LAYER = bmp_processing::LAYER;
    using PaletteUpdate = bmp_processing::PaletteUpdate;
    using MemoryAtomList = hx::mem::MemoryAtomList;
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;
    // The recorder's channels: the images go there and nowhere else.
    static constexpr auto kRecordingChannels = static_cast<sl::ConnectorBehaviour>(24);

    WindowBmpContentRecording();
    ~WindowBmpContentRecording() override;

    static void describe(sl::ClassDescription<WindowBmpContentRecording>& c);

    // The base state, then the whole picture for the recording channels of the message.
    void serialize(sl::Message& message) const override;
    // Records the update, then hands it on; with a recorder subscribed the DCT tiles get their
    // true-colour twins here and the layer beneath is told not to convert them again.
    void UpdateBitmapWithDelta(LAYER from, LAYER to, const hx::Region& region, const hx::BitArray& changed,
                               const PaletteUpdate* palette, bool transcode) override;

    // The debug text of the next image, which it numbers: "img id: 0x<id>", with both file
    // names when both are given; the id is the object's serial number in the high half and
    // the image count in the low half.
    std::string nextBmpDbgString(const std::string& jpegName, const std::string& pngName) const;

    bool HasRecordingAbilities() const override;
    void ConnectRecordingEvents(ExportInterface& parent) override;
    // Bitmap contents are recorded through their events, not through region passes.
    void UpdateRecordingRegion(const hx::Point& position, const hx::Region& region, hx::Region& covered,
                               const hx::Region& clip, unsigned int fillColor, const ColorFilterZozAdapter& filter,
                               bool visible) override;

    const ExportInterface& recordingExport() const { return mRecordingExport; }

private:
    hx::StatBitArray joinedRecorders() const;
    bool recorderSubscribed() const;
    void sendImages(const sl::AddressLabel& to, const hx::Rect& rect, const MemoryAtomList& pngHead,
                    const MemoryAtomList& pngBody, const MemoryAtomList& jpegHead, const MemoryAtomList& jpegBody,
                    const std::string& jpegName, const std::string& pngName) const;

    ExportInterface mRecordingExport;
    // Serialisation may run on another thread than the updates.
    mutable std::atomic<uint32_t> mImageCounter{0};
};

} // namespace service
