#pragma once
// Mapping between xml::NodeType and the parser's own node types, for code that works on
// the parser's nodes directly.

#include "xml/Node.h"

#include <rapidxml/rapidxml.hpp>

namespace xml {

// 0 to 7 keep their value; anything else is Invalid.
NodeType convNodeType(rapidxml::node_type type);
// 0 to 7 keep their value; anything else becomes an element.
rapidxml::node_type convNodeType(NodeType type);

} // namespace xml
