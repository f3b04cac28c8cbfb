#pragma once
// Keeps a session log file equal to the indented print of its document without printing and
// writing the whole document after every batch. The log only grows by elements appended to one
// element (the "Session" of the log), so the text up to that element's closing tag stays as it
// was: the new children are printed alone and written over the old closing tags, followed by
// the closing tags again. When anything else changed (the element's attributes, another
// element, a file that is not what was last written) the whole document is printed and the
// file rewritten from the first byte that differs, then cut to the new length.

#include "io/Path.h"
#include "io/unix/HeldOpenFile.h"

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <string>

namespace xml {
class Document;
class Node;
} // namespace xml

namespace application::dm {

class SessionLogFile {
public:
    // Where the log is written, canonical; the container, a "/"-separated path of element names
    // from the document, is the element that grows.
    SessionLogFile(std::string path, std::string containerPath);

    // False when the file cannot be opened or written, or has no room to grow (the file then
    // stays as it was); the next call then writes in full. A link or what is no regular file
    // at the path counts as a file that cannot be opened.
    bool write(const xml::Document& document);
    // The bytes handed to the file system so far.
    std::size_t bytesWritten() const { return mBytesWritten; }
    const std::string& path() const { return mPath; }

private:
    using RawNode = rapidxml::xml_node<char>;

    // False when the whole document must be printed instead.
    bool appendNewChildren(const xml::Node& container);
    void printWhole(const xml::Document& document);
    void remember(const xml::Node& container, bool appended);
    bool flush();

    std::string mPath;
    std::string mContainerPath;
    hx::io::HeldOpenFile mFile;
    // The file's content as last written.
    std::string mText;
    std::size_t mFirstChangedByte = 0;
    const RawNode* mContainer = nullptr;
    const RawNode* mLastChild = nullptr;
    std::size_t mAttributeCount = 0;
    // The length of the closing tags after the container's last child.
    std::size_t mTailLength = 0;
    // The file's length after the last write; unknown after a failure.
    std::size_t mFileLength = cUnknownLength;
    std::size_t mBytesWritten = 0;

    static constexpr std::size_t cUnknownLength = static_cast<std::size_t>(-1);
};

} // namespace application::dm
