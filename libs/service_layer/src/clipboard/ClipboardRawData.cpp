#include "clipboard/ClipboardRawData.h"

namespace service {

ClipboardRawData::ClipboardRawData(unsigned int n) : mBytes(n, '\0') {}

ClipboardRawData::ClipboardRawData(const hx::mem::MemoryAtomList& data)
{
    set(data);
}

void ClipboardRawData::set(const hx::mem::MemoryAtomList& data)
{
    mBytes.clear();
    if (data.empty())
        return;
    mBytes.resize(data.length() + 1, '\0');
    data.copy(mBytes.data());
}

void ClipboardRawData::set(const void* bytes, unsigned int n)
{
    const char* first = static_cast<const char*>(bytes);
    mBytes.assign(first, first + n);
}

void ClipboardRawData::set(const std::string& text)
{
    if (text.empty())
        return;
    mBytes.assign(text.c_str(), text.c_str() + text.size() + 1);
}

const char* ClipboardRawData::ptr() const
{
    return mBytes.empty() ? "" : mBytes.data();
}

} // namespace service
