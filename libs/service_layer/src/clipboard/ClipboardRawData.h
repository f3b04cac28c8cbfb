#pragma once
// The plain byte buffer in which a local clipboard delivers the data of one format. Its byte
// count is the buffer's whole size, a terminator added by a setter included.

#include "mem/MemoryAtomList.h"

#include <string>
#include <vector>

namespace service {

class ClipboardRawData {
public:
    // n zero bytes.
    explicit ClipboardRawData(unsigned int n = 0);
    // The bytes of `data` and one zero byte; empty for empty `data`.
    explicit ClipboardRawData(const hx::mem::MemoryAtomList& data);

    // As the constructor from a byte buffer.
    void set(const hx::mem::MemoryAtomList& data);
    // Exactly these bytes, no terminator.
    void set(const void* bytes, unsigned int n);
    // The characters and their terminating zero byte; an empty text leaves the buffer as it was.
    void set(const std::string& text);

    // Never null: an empty buffer answers a zero byte.
    const char* ptr() const;
    operator const char*() const { return ptr(); }
    unsigned int size() const { return static_cast<unsigned int>(mBytes.size()); }

private:
    std::vector<char> mBytes;
};

} // namespace service
