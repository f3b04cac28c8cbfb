#pragma once
// The data behind a stream server: a positioned byte device (a file, clipboard data) that the
// server opens, reads, writes and cuts one request at a time on its owner thread. Positions are
// 64-bit, so data beyond the 2 GiB mark is reached without wrapping.

#include "ErrorID.h"
#include "io/File.h"
#include "io/Path.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::block_device {

class BlockDeviceLCI : public hx::smart_ptr::Obj {
public:
    virtual bool isOpened() const = 0;
    // 0 on success.
    virtual hx::ErrorID open(hx::io::File::AccessMode mode) = 0;
    virtual hx::ErrorID close() = 0;
    virtual hx::ErrorID flush() = 0;
    // Appends up to count bytes from the current position and advances it; fewer only at the
    // end of the data.
    virtual uint32_t read(hx::mem::MemoryAtomList& out, uint32_t count) = 0;
    // Writes at the current position; answers the bytes written.
    virtual uint32_t write(const hx::mem::MemoryAtomList& data) = 0;
    // Cuts the data at the current position; 0 on success.
    virtual hx::ErrorID truncate() = 0;
    virtual hx::ErrorID seek(int64_t offset, hx::io::SEEK_MODE mode) = 0;
    virtual uint64_t length() const = 0;
    // From now on the device tells the observer when its data changes.
    virtual void registerNotify(hx::io::NotifyInterface* observer, hx::io::Notify kind) = 0;
    virtual void unregisterNotify(hx::io::NotifyInterface* observer) = 0;
    // Looks for changes and tells the observers; may do nothing.
    virtual void inspectChanges() = 0;
};

} // namespace service::block_device
