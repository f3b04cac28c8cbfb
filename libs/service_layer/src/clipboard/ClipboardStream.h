#pragma once
// A read-only block device over the bytes of one clipboard format, so that a stream server
// can hand a format to a peer in chunks. It shares the blocks of the content it was made from
// and never copies them; the content never changes behind it, so it has nothing to notify.
//
// Threads: used by one stream server on its owner thread; it takes no lock.

#include "block_device/BlockDeviceLCI.h"
#include "clipboard/ClipboardFormats.h"

#include <string>

namespace service {

class ClipboardStream : public block_device::BlockDeviceLCI {
public:
    // Over the first entry of that format; empty when the content has none.
    ClipboardStream(const ClipboardContentList& content, const std::string& format);

    const std::string& format() const { return mFormat; }

    bool isOpened() const override { return mOpened; }
    // Read access only; anything else is hx_NotSupportedFeature.
    hx::ErrorID open(hx::io::File::AccessMode mode) override;
    // hx_FileNotOpen when not open.
    hx::ErrorID close() override;
    hx::ErrorID flush() override { return hx::NoError; }
    uint32_t read(hx::mem::MemoryAtomList& out, uint32_t count) override;
    uint32_t write(const hx::mem::MemoryAtomList&) override { return 0; }
    hx::ErrorID truncate() override;
    // The new position is clamped to the data; an unknown mode is hx_WrongParameter.
    hx::ErrorID seek(int64_t offset, hx::io::SEEK_MODE mode) override;
    uint64_t length() const override { return mData.length(); }
    void registerNotify(hx::io::NotifyInterface*, hx::io::Notify) override {}
    void unregisterNotify(hx::io::NotifyInterface*) override {}
    void inspectChanges() override {}

private:
    std::string mFormat;
    hx::mem::MemoryAtomList mData;
    uint32_t mPosition = 0;
    bool mOpened = false;
};

} // namespace service
