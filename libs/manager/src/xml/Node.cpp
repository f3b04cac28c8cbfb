/*
 * Answers handle calls by testing the wrapped pointer and then forwarding to rapidxml, which
 * asserts its preconditions instead of reporting them. Child lookups by name, single or along a
 * path, share one helper that compares stored lengths. Linking first passes a mayLink check and
 * otherwise does nothing, so a caller notices a refusal only by looking at the tree. Numbers and
 * truth values are read from the value text by conv.
 */
#include "xml/Node.h"

#include "xml/Conv.h"
#include "xml/NodeTypeConversion.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <cstring>
#include <ostream>

namespace xml {
namespace {

using RawNode = rapidxml::xml_node<char>;
using RawAttribute = rapidxml::xml_attribute<char>;

// The name need not end at length, so a segment in the middle of a path can be passed as it
// stands; node must not be null.
RawNode* firstChildNamed(const RawNode* node, const char* name, std::size_t length)
{
    RawNode* child = node->first_node();
    while (child && !detail::nameIs(child->name(), child->name_size(), name, length))
        child = child->next_sibling();
    return child;
}

RawAttribute* attributeNamedFrom(RawAttribute* attribute, const char* name)
{
    return name ? detail::attributeNamedFrom(attribute, std::string_view(name)) : attribute;
}

// A node may be linked below this one when it is unlinked, not a document and not this
// node or one of its ancestors (which would make a cycle).
bool mayLink(const RawNode* parent, const RawNode* child)
{
    if (!parent || !child || child->parent() || child->type() == rapidxml::node_document)
        return false;
    // The walk starts at the parent itself, so a node is also refused as its own child.
    for (const RawNode* up = parent; up; up = up->parent())
        if (up == child)
            return false;
    return true;
}

bool mayLink(const RawNode* parent, const RawAttribute* attribute)
{
    return parent && attribute && !attribute->parent();
}

} // namespace

const char* Attribute::name() const { return mAttribute ? mAttribute->name() : nullptr; }

const char* Attribute::value() const { return mAttribute ? mAttribute->value() : nullptr; }


const char* Attribute::defValue(const char* fallback) const { return mAttribute ? mAttribute->value() : fallback; }

Attribute Attribute::next(const char* name) const
{
    // Detached attributes have no siblings; the parser refuses to be asked.
    if (!mAttribute || !mAttribute->parent())
        return Attribute();
    return Attribute(attributeNamedFrom(mAttribute->next_attribute(), name));
}

const char* Node::name() const { return mNode ? mNode->name() : nullptr; }

const char* Node::value() const { return mNode ? mNode->value() : nullptr; }


void Node::setValue(const char* text)
{
    // The setter measures the string it is given, so null becomes an empty text first.
    if (mNode)
        mNode->value(text ? text : "");
}

NodeType Node::type() const { return mNode ? convNodeType(mNode->type()) : NodeType::Invalid; }

Node Node::child(const char* name) const
{
    if (!mNode)
        return Node();
    return Node(name ? firstChildNamed(mNode, name, std::strlen(name)) : mNode->first_node());
}


Node Node::parent() const { return Node(mNode ? mNode->parent() : nullptr); }

std::size_t Node::childrenCount() const
{
    std::size_t count = 0;
    // Walks the sibling list on every call and counts data nodes too: an element holding a text
    // followed by one child element gives 2.
    for (RawNode* child = mNode ? mNode->first_node() : nullptr; child; child = child->next_sibling())
        ++count;
    return count;
}

bool Node::hasChildren() const { return mNode && mNode->first_node(); }

Attribute Node::attribute() const
{
    return Attribute(mNode ? mNode->first_attribute() : nullptr);
}


void Node::append(Node node)
{
    if (mayLink(mNode, node.mNode))
        mNode->append_node(node.mNode);
}

void Node::prepend(Node node)
{
    if (mayLink(mNode, node.mNode))
        mNode->prepend_node(node.mNode);
}

void Node::append(Attribute attribute)
{
    if (mayLink(mNode, attribute.raw()))
        mNode->append_attribute(attribute.raw());
}

void Node::prepend(Attribute attribute)
{
    if (mayLink(mNode, attribute.raw()))
        mNode->prepend_attribute(attribute.raw());
}

Node Node::locate(const char* path) const
{
    if (!path)
        return *this;
    RawNode* current = mNode;
    // For "a/b" the first round looks up "a" with length 1, then name moves to the slash and the
    // increment to "b", which has no slash and ends the loop. Only the first match is followed: if
    // the first "a" has no "b", the result is invalid even when a second "a" has one.
    for (const char* name = path; current; ++name) {
        const char* slash = std::strchr(name, '/');
        const std::size_t length = slash ? std::size_t(slash - name) : std::strlen(name);
        current = firstChildNamed(current, name, length);
        if (!slash)
            break;
        name = slash;
    }
    return Node(current);
}

std::ostream& Node::print(std::ostream& out, bool indent) const
{
    if (!mNode)
        return out << "[No/Invalid XML Document]";
    return rapidxml::print(out, *mNode, indent ? 0 : rapidxml::print_no_indenting);
}

const char* Node::asString() const { return mNode ? mNode->value() : ""; }

double Node::asDouble() const
{
    double result = 0.0;
    if (mNode)
        conv(mNode->value(), result);
    return result;
}

bool Node::asBool() const
{
    // conv leaves the target alone for a text it does not recognise, so this start value is then
    // the answer.
    bool result = false;
    if (mNode)
        conv(mNode->value(), result);
    return result;
}

std::ostream& operator<<(std::ostream& out, const Node& node) { return node.print(out, true); }

} // namespace xml
