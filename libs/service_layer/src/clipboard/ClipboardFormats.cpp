#include "clipboard/ClipboardFormats.h"

#include <algorithm>

namespace service {

namespace {

const std::string& nameOf(const std::string& entry)
{
    return entry;
}

template <class Value> const std::string& nameOf(const std::pair<std::string, Value>& entry)
{
    return entry.first;
}

template <class List> auto findIn(List& list, const std::string& format)
{
    return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return nameOf(entry) == format; });
}

template <class List> bool eraseFrom(List& list, const std::string& format)
{
    const auto found = findIn(list, format);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

} // namespace

ClipboardFormatList::iterator findFormat(ClipboardFormatList& list, const std::string& format)
{
    return findIn(list, format);
}

ClipboardFormatList::const_iterator findFormat(const ClipboardFormatList& list, const std::string& format)
{
    return findIn(list, format);
}

ClipboardContentList::iterator findFormat(ClipboardContentList& list, const std::string& format)
{
    return findIn(list, format);
}

ClipboardContentList::const_iterator findFormat(const ClipboardContentList& list, const std::string& format)
{
    return findIn(list, format);
}

ClipboardSizeList::iterator findFormat(ClipboardSizeList& list, const std::string& format)
{
    return findIn(list, format);
}

ClipboardSizeList::const_iterator findFormat(const ClipboardSizeList& list, const std::string& format)
{
    return findIn(list, format);
}

bool containsFormat(const ClipboardFormatList& list, const std::string& format)
{
    return findIn(list, format) != list.end();
}

bool containsFormat(const ClipboardContentList& list, const std::string& format)
{
    return findIn(list, format) != list.end();
}

bool containsFormat(const ClipboardSizeList& list, const std::string& format)
{
    return findIn(list, format) != list.end();
}

bool eraseFormat(ClipboardContentList& list, const std::string& format)
{
    return eraseFrom(list, format);
}

bool eraseFormat(ClipboardSizeList& list, const std::string& format)
{
    return eraseFrom(list, format);
}

void getDescrList(ClipboardFormatList& out, const ClipboardContentList& in)
{
    out.clear();
    for (const auto& [name, bytes] : in)
        out.push_back(name);
}

void getSizeList(ClipboardSizeList& out, const ClipboardContentList& in)
{
    out.clear();
    for (const auto& [name, bytes] : in)
        out.emplace_back(name, bytes.length());
}

} // namespace service
