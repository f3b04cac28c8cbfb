#include "xml/Document.h"
#include "mem/MemoryAtomList.h"

#include "xml/NestingDepth.h"
#include "xml/NodeTypeConversion.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace xml {
namespace {

// Closing tags are checked; entities are translated, data nodes kept, and declarations,
// comments, document types and processing instructions skipped (the parser's defaults).
constexpr int cParseFlags = rapidxml::parse_validate_closing_tags;

bool holdsZeroByte(const char* text, std::size_t size)
{
    return std::memchr(text, '\0', size) != nullptr;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

Document::Document() = default;

Document::~Document() = default;

void Document::dropTree()
{
    if (mTree)
        mTree->clear();
    mNode = nullptr;
}

Document::Tree& Document::freshTree()
{
    dropTree();
    if (!mTree)
        mTree = std::make_unique<Tree>();
    return *mTree;
}

void Document::emptyDocument() { mNode = &freshTree(); }

int Document::parseBuffer(char* buffer, std::size_t length)
{
    if (!buffer || !nestingWithin(buffer, length, cMaxNestingDepth))
        return ParseError;
    Tree& tree = *mTree;
    try {
        tree.parse<cParseFlags>(buffer);
    } catch (const std::exception&) {
        tree.clear();
        return ParseError;
    }
    mNode = &tree;
    return Ok;
}

char* Document::bufferFor(std::size_t length)
{
    // The buffer is kept for the next parse, so that parsing messages of similar sizes
    // allocates nothing once warmed up; one of a large text is not kept beyond it.
    if (mBufferSize < length + 1 || (mBufferSize > cKeptBufferSize && length + 1 <= cKeptBufferSize)) {
        mBuffer = std::make_unique<char[]>(length + 1);
        mBufferSize = length + 1;
    }
    mBuffer[length] = '\0';
    return mBuffer.get();
}

bool Document::holdsZeroByte() const
{
    const Raw* node = mNode;
    while (node) {
        if (xml::holdsZeroByte(node->value(), node->value_size()))
            return true;
        for (auto* attribute = node->first_attribute(); attribute; attribute = attribute->next_attribute())
            if (xml::holdsZeroByte(attribute->value(), attribute->value_size()))
                return true;
        if (node->first_node()) {
            node = node->first_node();
            continue;
        }
        while (node && node != mNode && !node->next_sibling())
            node = node->parent();
        node = node && node != mNode ? node->next_sibling() : nullptr;
    }
    return false;
}

int Document::parse(const char* text, std::size_t length)
{
    freshTree();
    if (!text)
        length = 0;
    char* buffer = bufferFor(length);
    if (length)
        std::memcpy(buffer, text, length);
    return parseBuffer(buffer, length);
}

int Document::parse(const hx::mem::MemoryAtomList& text)
{
    freshTree();
    const std::size_t length = text.length();
    char* buffer = bufferFor(length);
    text.copy_front(buffer, static_cast<uint32_t>(length));
    return parseBuffer(buffer, length);
}

int Document::parseWithoutCopy(char* buffer)
{
    freshTree();
    return parseBuffer(buffer, buffer ? std::strlen(buffer) : 0);
}

int Document::loadFile(const char* path)
{
    dropTree();
    FilePtr file(path ? std::fopen(path, "r") : nullptr);
    if (!file)
        return FileError;
    return loadFile(file.get());
}

int Document::loadFile(std::FILE* file)
{
    dropTree();
    // Only the text before the first zero byte is parsed, so reading stops there: a device
    // that never ends (/dev/zero) cannot keep the reader going.
    std::string content;
    char chunk[1024];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) {
        const void* zero = std::memchr(chunk, '\0', got);
        content.append(chunk, zero ? static_cast<const char*>(zero) - chunk : got);
        if (zero)
            break;
    }
    // A folder opens but cannot be read: that is no document, not an empty one.
    if (std::ferror(file))
        return FileError;
    return parse(content.data(), content.size());
}

int Document::saveFile(const char* path, bool indent) const
{
    if (!hasTree())
        return NoTree;
    FilePtr file(path ? std::fopen(path, "w") : nullptr);
    if (!file)
        return FileError;
    std::ostringstream printed;
    print(printed, indent);
    const std::string text = printed.str();
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // A full disk shows only when the buffered bytes are flushed on closing.
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed ? Ok : FileError;
}

Node Document::allocateNode(NodeType type, const char* name, const char* value)
{
    if (!hasTree())
        return Node();
    return allocateNodeWithoutCopy(type, name ? alloc(name) : nullptr, value ? alloc(value) : nullptr);
}

Node Document::allocateNodeWithoutCopy(NodeType type, const char* name, const char* value)
{
    if (!hasTree())
        return Node();
    return Node(mTree->allocate_node(convNodeType(type), name, value));
}

Attribute Document::allocateAttribute(const char* name, const char* value)
{
    if (!hasTree())
        return Attribute();
    return allocateAttributeWithoutCopy(name ? alloc(name) : nullptr, value ? alloc(value) : nullptr);
}

Attribute Document::allocateAttributeWithoutCopy(const char* name, const char* value)
{
    if (!hasTree())
        return Attribute();
    return Attribute(mTree->allocate_attribute(name, value));
}

char* Document::alloc(const char* text, std::size_t size)
{
    if (!hasTree() || (!text && size == 0))
        return nullptr;
    const std::size_t textSize = text ? std::strlen(text) + 1 : 0;
    if (size == 0)
        size = textSize;
    char* space = mTree->allocate_string(nullptr, size);
    // Copy no further than the text goes; the rest of the space is zeroed.
    const std::size_t copied = textSize < size ? textSize : size;
    if (copied)
        std::memcpy(space, text, copied);
    std::memset(space + copied, 0, size - copied);
    return space;
}

} // namespace xml
