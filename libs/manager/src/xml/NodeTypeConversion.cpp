/*
 * Casts between two enumerations that share the numbers 0 to 7, so Invalid (8) passed to the
 * parser's side comes out as an element.
 */
#include "xml/NodeTypeConversion.h"

namespace xml {
namespace {

bool isParserNodeType(int value) { return value >= 0 && value <= rapidxml::node_pi; }

} // namespace

NodeType convNodeType(rapidxml::node_type type)
{
    return isParserNodeType(type) ? static_cast<NodeType>(type) : NodeType::Invalid;
}

rapidxml::node_type convNodeType(NodeType type)
{
    const int value = static_cast<int>(type);
    return isParserNodeType(value) ? static_cast<rapidxml::node_type>(value) : rapidxml::node_element;
}

} // namespace xml
