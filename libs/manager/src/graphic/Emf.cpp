#include "graphic/Emf.h"

#include "graphic/Bitmap.h"
#include "graphic/BitmapFiles.h"
#include "graphic/BitmapScaling.h"
#include "graphic/CoordinateRange.h"
#include "io/File.h"
#include "mem/MemoryAtomList.h"

#include <QtGlobal>

#include <limits>
#include <mutex>
#include <utility>

// The bundle is compiled into this library; a static library keeps it only when it is named.
static void registerManagerResources()
{
    static std::once_flag registered;
    std::call_once(registered, [] { Q_INIT_RESOURCE(manager); });
}

namespace hx {

const char* const Emf::kPlaceholderResource = ":/manager/Pause.bmp";

namespace {

// The picture painted in place of every metafile, from the program's own resources: a file in
// the working folder cannot stand in for it. A picture that cannot be read whole stays without
// pixels: rows a damaged picture did not fill would hold undefined memory.
const Bitmap& placeholder()
{
    static const SmartPtr<Bitmap> picture = [] {
        registerManagerResources();
        SmartPtr<Bitmap> loaded(new Bitmap);
        if (LoadBMPResource(*loaded, Emf::kPlaceholderResource, 1, 1, false) != NoError)
            loaded->Init(0, 0);
        return loaded;
    }();
    return *picture;
}

} // namespace

Emf::Emf(const std::string& path)
{
    Load(path);
}

ErrorID Emf::Load(const std::string& path)
{
    clear();
    io::File file;
    if (!file.Open(path, "rb"))
        return hx_CouldNotOpenFile;
    const int64_t size = file.Length();
    // The length travels as 32 bits: a longer file would be cut off silently.
    if (size < 0 || size > std::numeric_limits<uint32_t>::max())
        return sl_DataContentError;
    const auto length = static_cast<uint32_t>(size);
    auto bytes = std::make_unique<unsigned char[]>(length);
    const size_t read = file.Read(bytes.get(), length);
    file.Close();
    if (read < length)
        return sl_DataContentError;
    adopt(std::move(bytes), length);
    return NoError; // the handle of this platform cannot fail
}

void Emf::serialize(mem::MemoryAtomList& out) const
{
    out.push_back_le32(mLength);
    out.push_back(mBytes.get(), mLength);
}

ErrorID Emf::deserialize(mem::MemoryAtomList& in)
{
    uint32_t length = 0;
    // Checked before anything is allocated: the length word comes from a peer.
    if (ErrorID error = in.peek_front_prefixed_length(length))
        return error;
    auto bytes = std::make_unique<unsigned char[]>(length);
    in.pop_front(4);
    in.pop_front(bytes.get(), length);
    adopt(std::move(bytes), length);
    return NoError;
}

Emf::Handle Emf::SetEnhMetaFileBits(unsigned long, const void*)
{
    return kDummyHandle;
}

Rect Emf::GetAbsolutePlacement(const Point&, const Point&, const RelativeRectRegion&, bool) const
{
    return Rect(0, 0, 0, 0);
}

bool Emf::BitBlt(Bitmap& target, const Point& size, const RelativeRectRegion&, bool,
                 const configuration::PropertyStoreInterface*)
{
    const Bitmap& picture = placeholder();
    if (!picture.hasBuffer())
        return false;
    const Point origin = target.GetOrigin();
    ScaleBitBlt(picture, target, Rect(0, 0, picture.width(), picture.height()),
                graphic::movedRect(Rect(0, 0, size.x, size.y), origin.x, origin.y));
    return false;
}

void Emf::clear()
{
    mHandle = kNoHandle;
    mBytes.reset();
    mLength = 0;
}

void Emf::adopt(std::unique_ptr<unsigned char[]> bytes, uint32_t length)
{
    clear();
    mBytes = std::move(bytes);
    mLength = length;
    mHandle = SetEnhMetaFileBits(length, mBytes.get());
}

} // namespace hx
