#pragma once
// hx::Emf: one enhanced metafile (a vector drawing made by a sharing peer) kept as an opaque
// byte block. Its records are never played on this platform: the bytes are kept and passed on
// unchanged, and painting draws a fixed placeholder picture instead: a pause sign on a dark
// ground, compiled into the program, decoded once per process on first use and kept until the
// process ends.
//
// Byte form: a 32-bit little-endian length n, then the n bytes unchanged.

#include "ErrorID.h"
#include "graphic/Geometry.h"
#include "graphic/RelativeRectRegion.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hx {

namespace mem {
class MemoryAtomList;
}
namespace configuration {
class PropertyStoreInterface;
}
class Bitmap;

class Emf : public smart_ptr::Obj, public threading::Lockable {
public:
    // The platform's metafile handle; this platform only ever makes the dummy one.
    using Handle = std::uintptr_t;
    static constexpr Handle kNoHandle = 0;
    static constexpr Handle kDummyHandle = ~Handle{0};
    // The placeholder picture, a BMP picture of 128 x 72 pixels (16:9).
    static const char* const kPlaceholderResource;

    Emf() = default;
    // An empty metafile, then Load(path); a failed load leaves it empty.
    explicit Emf(const std::string& path);
    ~Emf() override = default;
    Emf(const Emf&) = delete;
    Emf& operator=(const Emf&) = delete;

    // The whole file becomes the metafile: hx_CouldNotOpenFile when it cannot be opened,
    // sl_DataContentError when it cannot be read whole or is longer than 32 bits can tell.
    // The metafile is empty after any failure.
    ErrorID Load(const std::string& path);

    void serialize(mem::MemoryAtomList& out) const;
    // Takes one byte form from the front of `in`. A truncated form answers
    // sl_DataContentError and changes neither the metafile nor `in`.
    ErrorID deserialize(mem::MemoryAtomList& in);

    // Answers the dummy handle: the records are not parsed on this platform.
    static Handle SetEnhMetaFileBits(unsigned long length, const void* bytes);

    // Where the drawing lands inside the placement; unknown without playing it: (0, 0, 0, 0).
    Rect GetAbsolutePlacement(const Point& contentSize, const Point& tileSize, const RelativeRectRegion& placement,
                              bool flag) const;

    // Paints the placeholder picture scaled over (0, 0, size) moved by the target's current
    // origin, opaque; draws nothing when the picture cannot be loaded. Placement, flag and
    // properties are not used on this platform. Answers false: no repaint is wanted. Virtual,
    // as a player of pictures that change over time answers true to be played again.
    virtual bool BitBlt(Bitmap& target, const Point& size, const RelativeRectRegion& placement, bool flag,
                const configuration::PropertyStoreInterface* properties);

    const unsigned char* bytes() const { return mBytes.get(); }
    uint32_t length() const { return mLength; }
    Handle handle() const { return mHandle; }

private:
    void clear();
    void adopt(std::unique_ptr<unsigned char[]> bytes, uint32_t length);

    std::unique_ptr<unsigned char[]> mBytes;
    uint32_t mLength = 0;
    Handle mHandle = kNoHandle;
};

} // namespace hx
