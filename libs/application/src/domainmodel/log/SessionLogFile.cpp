#include "domainmodel/log/SessionLogFile.h"

#include "xml/Document.h"

#include <rapidxml/rapidxml_print.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <utility>

namespace application::dm {

namespace {

using RawNode = rapidxml::xml_node<char>;

std::size_t attributeCount(const RawNode* node)
{
    std::size_t count = 0;
    for (auto* attribute = node->first_attribute(); attribute; attribute = attribute->next_attribute())
        ++count;
    return count;
}

// Elements above the node, the root element having none.
int depthOf(const RawNode* node)
{
    int depth = 0;
    for (const RawNode* parent = node->parent(); parent && parent->type() == rapidxml::node_element;
         parent = parent->parent())
        ++depth;
    return depth;
}

// What the indented print puts after the last child of the node: its closing tag and those of
// its ancestors, each on a line of its own.
std::size_t closingTagsLength(const RawNode* node)
{
    std::size_t length = 0;
    for (; node && node->type() == rapidxml::node_element; node = node->parent())
        length += depthOf(node) + node->name_size() + 4;
    return length;
}

bool writeAll(int fd, const char* data, std::size_t length, std::size_t offset)
{
    while (length > 0) {
        const ssize_t written = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<std::size_t>(written);
        offset += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

SessionLogFile::SessionLogFile(std::string path, std::string containerPath)
    : mPath(std::move(path)), mContainerPath(std::move(containerPath))
{
}

bool SessionLogFile::write(const xml::Document& document)
{
    const xml::Node container = document.locate(mContainerPath.c_str());
    if (!appendNewChildren(container))
        printWhole(document);
    remember(container);
    return flush();
}

bool SessionLogFile::appendNewChildren(const xml::Node& container)
{
    const RawNode* node = container.raw();
    if (!node || node != mContainer || !mLastChild || attributeCount(node) != mAttributeCount ||
        mFileLength != mText.size())
        return false;
    std::string children;
    const int depth = depthOf(node) + 1;
    for (const RawNode* child = mLastChild->next_sibling(); child; child = child->next_sibling())
        rapidxml::internal::print_node(std::back_inserter(children), child, 0, depth);
    mFirstChangedByte = mText.size() - mTailLength;
    mText.insert(mFirstChangedByte, children);
    return true;
}

void SessionLogFile::printWhole(const xml::Document& document)
{
    std::ostringstream out;
    document.print(out, true);
    std::string text = out.str();
    const auto difference = std::mismatch(mText.begin(), mText.end(), text.begin(), text.end());
    mFirstChangedByte = mFileLength == mText.size() ? static_cast<std::size_t>(difference.first - mText.begin()) : 0;
    mText = std::move(text);
}

void SessionLogFile::remember(const xml::Node& container)
{
    mContainer = container.raw();
    mLastChild = mContainer ? mContainer->last_node() : nullptr;
    mAttributeCount = mContainer ? attributeCount(mContainer) : 0;
    mTailLength = mLastChild ? closingTagsLength(mContainer) : 0;
}

bool SessionLogFile::flush()
{
    const int fd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        mFileLength = cUnknownLength;
        return false;
    }
    struct stat status {};
    // Someone else changed the file: what it holds is no longer known.
    if (::fstat(fd, &status) != 0 || static_cast<std::size_t>(status.st_size) != mFileLength)
        mFirstChangedByte = 0;
    const std::size_t first = std::min(mFirstChangedByte, mText.size());
    const bool done = writeAll(fd, mText.data() + first, mText.size() - first, first) &&
                      ::ftruncate(fd, static_cast<off_t>(mText.size())) == 0;
    ::close(fd);
    mBytesWritten += mText.size() - first;
    mFileLength = done ? mText.size() : cUnknownLength;
    return done;
}

} // namespace application::dm
