/*
 * Serves minizip's file calls from a byte vector instead of a disk file. Both constructors copy
 * the archive bytes and then run init(), which stores the object's own address in the table; the
 * static functions get that pointer back and turn it into the object through self(). Reading,
 * writing and seeking share one position, so the stream argument carries no state.
 */
#include "deflate/MemUnZip.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace hx::deflate {

namespace {

constexpr uint64_t kMaxPosition = std::numeric_limits<uint32_t>::max();

MemUnZip& self(voidpf opaque)
{
    return *static_cast<MemUnZip*>(opaque);
}

} // namespace

MemUnZip::MemUnZip(const mem::MemoryAtomList& bytes) : zlib_filefunc_def{}, mBytes(bytes.length())
{
    if (!mBytes.empty())
        bytes.copy(mBytes.data());
    init();
}

MemUnZip::MemUnZip(const std::string& bytes) : zlib_filefunc_def{}
{
    if (bytes.empty() || bytes.size() > kMaxPosition)
        throw std::out_of_range("MemUnZip: no archive bytes");
    mBytes.assign(bytes.begin(), bytes.end());
    init();
}

void MemUnZip::init()
{
    zopen_file = &MemUnZip::open_file;
    zread_file = &MemUnZip::read_file;
    zwrite_file = &MemUnZip::write_file;
    ztell_file = &MemUnZip::tell_file;
    zseek_file = &MemUnZip::seek_file;
    zclose_file = &MemUnZip::close_file;
    zerror_file = &MemUnZip::testerror_file;
    // A copied table would still point at the source object, which is why copying is deleted.
    opaque = this;
    mPosition = 0;
}

voidpf MemUnZip::open_file(voidpf opaque, const char*, int)
{
    // minizip takes a non-null stream as success. The mode is ignored, so opening neither
    // truncates the bytes nor moves the position.
    return opaque;
}

uLong MemUnZip::read_file(voidpf opaque, voidpf, void* buffer, uLong n)
{
    MemUnZip& archive = self(opaque);
    const size_t size = archive.mBytes.size();
    if (archive.mPosition >= size)
        return 0;
    // With 100 bytes and position 90, a request for 32 copies 10 and moves to 100; the next call
    // answers 0.
    const size_t count = std::min<uint64_t>(n, size - archive.mPosition);
    std::memcpy(buffer, archive.mBytes.data() + archive.mPosition, count);
    archive.mPosition += static_cast<uint32_t>(count);
    return count;
}

uLong MemUnZip::write_file(voidpf opaque, voidpf, const void* buffer, uLong n)
{
    MemUnZip& archive = self(opaque);
    const uint64_t end = uint64_t(archive.mPosition) + n;
    if (end > kMaxPosition)
        return 0;
    // After a seek past the end the gap is filled with zeros: 100 bytes, position 110 and 5
    // written bytes give 115 bytes, with 100 to 109 zero.
    if (archive.mBytes.size() < end)
        archive.mBytes.resize(end);
    if (n > 0)
        std::memcpy(archive.mBytes.data() + archive.mPosition, buffer, n);
    archive.mPosition = static_cast<uint32_t>(end);
    return n;
}

long MemUnZip::tell_file(voidpf opaque, voidpf)
{
    return self(opaque).mPosition;
}

long MemUnZip::seek_file(voidpf opaque, voidpf, uLong offset, int origin)
{
    MemUnZip& archive = self(opaque);
    uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = archive.mPosition;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = archive.mBytes.size();
        break;
    default:
        return -1;
    }
    // Beyond 32-bit positions the position rests at the largest one, still past the end.
    const uint64_t target = offset > kMaxPosition - base ? kMaxPosition : base + offset;
    archive.mPosition = static_cast<uint32_t>(target);
    // With 100 bytes, offset 10 from the end moves to 110 and answers -1; offset 0 answers 0.
    return target > archive.mBytes.size() ? -1 : 0;
}

int MemUnZip::close_file(voidpf, voidpf)
{
    return 0;
}

int MemUnZip::testerror_file(voidpf, voidpf)
{
    return 0;
}

} // namespace hx::deflate
