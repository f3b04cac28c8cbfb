#pragma once
// Names of value types: the native and XML names of the built-in types, and the patterns
// from which containers, pointers and pairs form theirs ("sl:array[%xml0]" gives
// "sl:array[xs:int]" for a vector of int).

#include <string>

namespace sl {

class TypeInfo;

// The pattern with "%cpp0"/"%xml0" replaced by the native/XML name of `first`, "%cpp1"/"%xml1"
// by those of `second` (each only when given), and "%s" by `word`; cut after 254 characters.
std::string createTypeName(const TypeInfo* first, const TypeInfo* second, const char* pattern, const char* word);

// Replaces every occurrence of `what`, left to right without overlap; an empty `what` changes
// nothing.
void str_replace(const std::string& what, const std::string& with, std::string& text);

} // namespace sl
