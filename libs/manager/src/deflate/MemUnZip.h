#pragma once
// hx::deflate::MemUnZip: an archive held in memory, presented to minizip as a file. The
// object begins with minizip's file-function table whose opaque pointer is the object
// itself, so a caller opens it with unzOpen2("fromMemory", &memUnZip) (the path is ignored)
// and keeps the object alive, unmoved, until unzClose. One archive handle per object; the
// functions run on the thread that uses that handle.
//
// Positions and sizes are 32-bit: archives up to 4 GiB - 1 bytes.

#include <minizip/ioapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::deflate {

class MemUnZip : public zlib_filefunc_def {
public:
    // Copies all bytes of the list.
    explicit MemUnZip(const mem::MemoryAtomList& bytes);
    // Copies the bytes of the archive itself (not a file name); an empty text, or one beyond
    // 32-bit positions, is refused with std::out_of_range.
    explicit MemUnZip(const std::string& bytes);
    MemUnZip(const MemUnZip&) = delete;
    MemUnZip& operator=(const MemUnZip&) = delete;

    // Fills the function table and rewinds to position 0.
    void init();

    uint32_t position() const { return mPosition; }
    const std::vector<unsigned char>& bytes() const { return mBytes; }

    // The file functions minizip calls; opaque is the object.
    static voidpf ZCALLBACK open_file(voidpf opaque, const char* name, int mode);
    static uLong ZCALLBACK read_file(voidpf opaque, voidpf stream, void* buffer, uLong n);
    static uLong ZCALLBACK write_file(voidpf opaque, voidpf stream, const void* buffer, uLong n);
    static long ZCALLBACK tell_file(voidpf opaque, voidpf stream);
    // Origin 0, 1 or 2 (start, current, end); a position past the end is taken but answers -1.
    static long ZCALLBACK seek_file(voidpf opaque, voidpf stream, uLong offset, int origin);
    static int ZCALLBACK close_file(voidpf opaque, voidpf stream);
    static int ZCALLBACK testerror_file(voidpf opaque, voidpf stream);

private:
    uint32_t mPosition = 0;
    std::vector<unsigned char> mBytes;
};

} // namespace hx::deflate
