#include "clipboard/ClipboardStream.h"

#include <algorithm>

namespace service {

namespace {

// The entry's bytes as a shared copy, or nothing.
hx::mem::MemoryAtomList bytesOf(const ClipboardContentList& content, const std::string& format)
{
    const auto found = findFormat(content, format);
    return found == content.end() ? hx::mem::MemoryAtomList() : hx::mem::MemoryAtomList(found->second);
}

} // namespace

ClipboardStream::ClipboardStream(const ClipboardContentList& content, const std::string& format)
    : mFormat(containsFormat(content, format) ? format : std::string()), mData(bytesOf(content, format))
{
}

hx::ErrorID ClipboardStream::open(hx::io::File::AccessMode mode)
{
    if (mode != hx::io::File::ACCESS_READ)
        return hx::hx_NotSupportedFeature;
    mPosition = 0;
    mOpened = true;
    return hx::NoError;
}

hx::ErrorID ClipboardStream::close()
{
    if (!mOpened)
        return hx::hx_FileNotOpen;
    mPosition = 0;
    mOpened = false;
    return hx::NoError;
}

uint32_t ClipboardStream::read(hx::mem::MemoryAtomList& out, uint32_t count)
{
    const uint32_t taken = std::min(count, mData.length() - mPosition);
    if (taken == 0)
        return 0;
    hx::mem::MemoryAtomList rest(mData);
    rest.pop_front(mPosition);
    rest.pop_front(out, taken);
    mPosition += taken;
    return taken;
}

hx::ErrorID ClipboardStream::truncate()
{
    if (mPosition < mData.length())
        mData.pop_back(mData.length() - mPosition);
    return hx::NoError;
}

hx::ErrorID ClipboardStream::seek(int64_t offset, hx::io::SEEK_MODE mode)
{
    int64_t origin = 0;
    switch (mode) {
    case hx::io::SEEK_MODE_BEGIN:
        break;
    case hx::io::SEEK_MODE_CURRENT:
        origin = mPosition;
        break;
    case hx::io::SEEK_MODE_END:
        origin = mData.length();
        break;
    default:
        return hx::hx_WrongParameter;
    }
    mPosition = static_cast<uint32_t>(std::clamp<int64_t>(origin + offset, 0, mData.length()));
    return hx::NoError;
}

} // namespace service
