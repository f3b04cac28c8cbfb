#pragma once
// The head of a record written on behalf of one object: the site of logSite with the object's
// address between the thread and the " : " before the text, so that a log reader tells apart
// the objects that wrote the same line.

#include <ostream>

namespace hx {

// Writes "<source>(<line>): P-T: $<pid hex>-$<thread>, this: $<object> : ".
std::ostream& logSite(std::ostream& os, const char* source, int line, const void* object);

} // namespace hx
