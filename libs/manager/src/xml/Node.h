#pragma once
// Non-owning handles into an XML tree held by an xml::Document. A handle is one pointer;
// a null handle is invalid and every operation on it answers an invalid handle, a null
// text, 0, false or the given default. Handles must not outlive their document's tree.

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string_view>

namespace xml {

// The values are those of the parser's own node types; Invalid only answers queries.
enum class NodeType : int {
    Document = 0,
    Element = 1,
    Data = 2,
    CData = 3,
    Comment = 4,
    Declaration = 5,
    DocType = 6,
    ProcessingInstruction = 7,
    Invalid = 8,
};

class Attribute {
public:
    using Raw = rapidxml::xml_attribute<char>;

    explicit Attribute(Raw* raw = nullptr) : mAttribute(raw) {}

    bool isValid() const { return mAttribute != nullptr; }
    const char* name() const;
    const char* value() const;
    // The value with its stored length; empty for an invalid attribute.
    std::string_view text() const;
    // The value, or the fallback when this attribute is invalid (an empty value stays "").
    const char* defValue(const char* fallback) const;
    // The next attribute of the same node with that name, or simply the next one for null.
    Attribute next(const char* name = nullptr) const;

    Raw* raw() const { return mAttribute; }

private:
    Raw* mAttribute;
};

class Node {
public:
    using Raw = rapidxml::xml_node<char>;

    explicit Node(Raw* raw = nullptr) : mNode(raw) {}

    bool isValid() const { return mNode != nullptr; }
    const char* name() const;
    const char* value() const;
    // The value with its stored length; empty for an invalid node.
    std::string_view text() const;
    // Points the value at text without copying it: the text must outlive the tree.
    void setValue(const char* text);
    NodeType type() const;

    // Names compare exactly and case-sensitively; a null name matches any node.
    Node child(const char* name = nullptr) const;
    Node next(const char* name = nullptr) const;
    Node parent() const;
    std::size_t childrenCount() const;
    bool hasChildren() const;
    // The first attribute, or the first one of that name (a null name: the first one). Inline,
    // so the length of a constant name is known where it is asked.
    Attribute attribute() const;
    Attribute attribute(std::string_view name) const;
    Attribute attribute(const char* name) const { return name ? attribute(std::string_view(name)) : attribute(); }

    // Link an unlinked node or attribute of the same document; anything else is ignored.
    void append(Node node);
    void prepend(Node node);
    void append(Attribute attribute);
    void prepend(Attribute attribute);

    // Follows a "/"-separated path of child names; empty names select unnamed nodes.
    Node locate(const char* path) const;

    std::ostream& print(std::ostream& out, bool indent) const;

    const char* asString() const;
    double asDouble() const;
    bool asBool() const;

    Raw* raw() const { return mNode; }

protected:
    Raw* mNode;
};

namespace detail {

// Exact, case-sensitive comparison of a stored name with length bytes of a wanted one. Names
// are short: compared inline, without a library call.
inline bool nameIs(const char* name, std::size_t size, const char* wanted, std::size_t length)
{
    if (size != length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (name[i] != wanted[i])
            return false;
    return true;
}

inline Attribute::Raw* attributeNamedFrom(Attribute::Raw* attribute, std::string_view name)
{
    while (attribute && !nameIs(attribute->name(), attribute->name_size(), name.data(), name.size()))
        attribute = attribute->next_attribute();
    return attribute;
}

} // namespace detail

// The lookups of a reader walking a tree are inline: they run once per value read.

inline std::string_view Attribute::text() const
{
    return mAttribute ? std::string_view(mAttribute->value(), mAttribute->value_size()) : std::string_view();
}

inline std::string_view Node::text() const
{
    return mNode ? std::string_view(mNode->value(), mNode->value_size()) : std::string_view();
}

inline Node Node::next(const char* name) const
{
    if (!mNode || !mNode->parent())
        return Node();
    Raw* sibling = mNode->next_sibling();
    if (name) {
        const std::size_t length = std::strlen(name);
        while (sibling && !detail::nameIs(sibling->name(), sibling->name_size(), name, length))
            sibling = sibling->next_sibling();
    }
    return Node(sibling);
}

inline Attribute Node::attribute(std::string_view name) const
{
    return Attribute(mNode ? detail::attributeNamedFrom(mNode->first_attribute(), name) : nullptr);
}

// Writes the subtree in its indented form.
std::ostream& operator<<(std::ostream& out, const Node& node);

} // namespace xml
