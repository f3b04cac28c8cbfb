#pragma once
// The names of clipboard formats, shared by every component that handles clipboard content,
// and the three list shapes in which a content travels: its format names, its (format, bytes)
// pairs and its (format, byte count) pairs, each in the order the sender gave. Format names
// compare byte for byte over their whole length: case matters and nothing is trimmed; a
// search runs from the front and the first match wins.

#include "mem/MemoryAtomList.h"

#include <list>
#include <string>
#include <utility>

namespace service {

namespace ClipboardFormats {
constexpr const char TEXT_FORMAT[] = "air:text";
constexpr const char HTML_FORMAT[] = "air:html";
constexpr const char RICH_TEXT_FORMAT[] = "air:rtf";
constexpr const char URL_FORMAT[] = "air:url";
constexpr const char BITMAP_FORMAT[] = "air:bitmap";
constexpr const char FILE_LIST_FORMAT[] = "air:file list";
// Names no data: it marks content that this side placed on the local clipboard on a peer's
// behalf, so that the local clipboard's change is not announced back.
constexpr const char MELKO_PRESERVED[] = "melko:preserved";
} // namespace ClipboardFormats

using ClipboardFormatList = std::list<std::string>;
using ClipboardContentList = std::list<std::pair<std::string, hx::mem::MemoryAtomList>>;
using ClipboardSizeList = std::list<std::pair<std::string, unsigned int>>;

ClipboardFormatList::iterator findFormat(ClipboardFormatList& list, const std::string& format);
ClipboardFormatList::const_iterator findFormat(const ClipboardFormatList& list, const std::string& format);
ClipboardContentList::iterator findFormat(ClipboardContentList& list, const std::string& format);
ClipboardContentList::const_iterator findFormat(const ClipboardContentList& list, const std::string& format);
ClipboardSizeList::iterator findFormat(ClipboardSizeList& list, const std::string& format);
ClipboardSizeList::const_iterator findFormat(const ClipboardSizeList& list, const std::string& format);

bool containsFormat(const ClipboardFormatList& list, const std::string& format);
bool containsFormat(const ClipboardContentList& list, const std::string& format);
bool containsFormat(const ClipboardSizeList& list, const std::string& format);

// Removes the first entry of that name; false when there is none.
bool eraseFormat(ClipboardContentList& list, const std::string& format);
bool eraseFormat(ClipboardSizeList& list, const std::string& format);

// `out` becomes the names of `in`, in order.
void getDescrList(ClipboardFormatList& out, const ClipboardContentList& in);
// `out` becomes (name, byte count) of every entry of `in`, in order.
void getSizeList(ClipboardSizeList& out, const ClipboardContentList& in);

} // namespace service
