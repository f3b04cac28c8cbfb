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

// The node as the indented print of its document shows it.
std::string printed(const RawNode* node)
{
    std::string text;
    rapidxml::internal::print_node(std::back_inserter(text), node, 0, depthOf(node));
    return text;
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
    : mPath(std::move(path)), mContainerPath(std::move(containerPath)), mFile(mPath, O_WRONLY | O_CREAT, 0644)
{
}

bool SessionLogFile::write(const xml::Document& document)
{
    const xml::Node container = document.locate(mContainerPath.c_str());
    const bool appended = appendNewChildren(container);
    if (!appended)
        printWhole(document);
    remember(container, appended);
    return flush();
}

bool SessionLogFile::appendNewChildren(const xml::Node& container)
{
    const RawNode* node = container.raw();
    if (!node || node != mContainer || !mLastChild || attributeCount(node) != mAttributeCount ||
        mFileLength != mText.size())
        return false;
    std::string children;
    for (const RawNode* child = mLastChild->next_sibling(); child; child = child->next_sibling())
        children += printed(child);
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

// After a whole print the closing tags are what follows the last child's own text, which the
// print ends with; after an append they are what they were.
void SessionLogFile::remember(const xml::Node& container, bool appended)
{
    mContainer = container.raw();
    // The XML library may be asked for a last child only where there is a first.
    mLastChild = mContainer && mContainer->first_node() ? mContainer->last_node() : nullptr;
    mAttributeCount = mContainer ? attributeCount(mContainer) : 0;
    if (appended || !mLastChild)
        return;
    const std::string last = printed(mLastChild);
    const std::size_t at = mText.rfind(last);
    if (at == std::string::npos)
        mLastChild = nullptr;
    else
        mTailLength = mText.size() - at - last.size();
}

// The base folder may be one that other users write to: a link at the log's name is not
// followed and a pipe there neither holds the writer nor receives the log. The file stays open
// from batch to batch while its name leads to it; a batch that failed opens it anew.
bool SessionLogFile::flush()
{
    struct stat status {};
    bool openedAnew = false;
    const int fd = mFile.descriptor(status, openedAnew);
    if (fd < 0) {
        mFileLength = cUnknownLength;
        return false;
    }
    const auto fileLength = static_cast<std::size_t>(status.st_size);
    // Someone else changed the file, or put another one at its name: what it holds is no
    // longer known.
    if (openedAnew || fileLength != mFileLength)
        mFirstChangedByte = 0;
    const std::size_t first = std::min(mFirstChangedByte, mText.size());
    // A longer text gets its room first: it is written over the old closing tags, which a
    // write that ran out of room past the old end would leave missing. A longer text is
    // written up to its end, so only a file that was longer is cut.
    const bool done = mFile.reserveRoom(status, mText.size()) &&
                      writeAll(fd, mText.data() + first, mText.size() - first, first) &&
                      (fileLength <= mText.size() || ::ftruncate(fd, static_cast<off_t>(mText.size())) == 0);
    if (!done)
        mFile.release();
    mBytesWritten += mText.size() - first;
    mFileLength = done ? mText.size() : cUnknownLength;
    return done;
}

} // namespace application::dm
