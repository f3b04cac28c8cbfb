#pragma once
// xml::Document owns one parsed or built XML tree together with the memory pool that holds
// its nodes, attributes and texts, and the buffer of the last parse. Without a tree (before
// the first parse or load, after a failed one) it behaves as an invalid node. Nothing here
// throws, logs or asserts: failures are result codes and invalid handles.

#include "xml/Node.h"

#include <cstddef>
#include <cstdio>
#include <memory>

namespace hx::mem {
class MemoryAtomList;
} // namespace hx::mem

namespace rapidxml {
template <class Ch> class xml_document;
} // namespace rapidxml

namespace xml {

class Document : public Node {
public:
    // Result codes of parse, loadFile and saveFile.
    enum Result { Ok = 0, ParseError = 1, NoTree = 1, FileError = 2 };

    // Elements nested deeper than this are refused as a parse error: the parser descends
    // recursively, and outside input must not be able to exhaust the stack.
    static constexpr int cMaxNestingDepth = 256;
    // A parse buffer up to this size is reused by the next parse.
    static constexpr std::size_t cKeptBufferSize = 256 * 1024;

    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    bool hasTree() const { return mNode != nullptr; }
    // Whether a value of the tree holds a zero byte, which a character reference to U+0000
    // ("&#0;", "&#;") reads as: no written copy of the document can carry it.
    bool holdsZeroByte() const;

    // Drops any tree and starts an empty one.
    void emptyDocument();
    // Copies length bytes (up to the first zero byte) and parses the copy.
    int parse(const char* text, std::size_t length);
    // Copies the bytes of a byte buffer (up to the first zero byte) and parses the copy.
    int parse(const hx::mem::MemoryAtomList& text);
    // Parses the caller's writable, zero-terminated buffer in place; it must outlive the tree.
    int parseWithoutCopy(char* buffer);
    int loadFile(const char* path);
    // Reads an opened file from where it stands up to its first zero byte and parses it, for a
    // caller that checked what it opened; the file stays the caller's to close.
    int loadFile(std::FILE* file);
    int saveFile(const char* path, bool indent) const;

    // New, unlinked nodes and attributes from the pool; texts are copied unless stated.
    // A type outside the node types makes an element. Invalid handles without a tree.
    Node allocateNode(NodeType type, const char* name = nullptr, const char* value = nullptr);
    Node allocateNodeWithoutCopy(NodeType type, const char* name = nullptr, const char* value = nullptr);
    Attribute allocateAttribute(const char* name, const char* value);
    Attribute allocateAttributeWithoutCopy(const char* name, const char* value);
    // Pool space for size characters, filled from text when given (size 0: the text and its
    // terminating zero). Null without a tree or when neither text nor size is given.
    char* alloc(const char* text, std::size_t size = 0);

private:
    using Tree = rapidxml::xml_document<char>;

    void dropTree();
    Tree& freshTree();
    int parseBuffer(char* buffer, std::size_t length);
    // The reused parse buffer, sized for length bytes and a terminating zero.
    char* bufferFor(std::size_t length);

    std::unique_ptr<Tree> mTree;
    // The text of the last parse; it only grows.
    std::unique_ptr<char[]> mBuffer;
    std::size_t mBufferSize = 0;
};

} // namespace xml
