// Parses outside XML text, walks whatever tree results, prints it both ways and parses the
// printed form again. Any input must end in a result code, never a crash or a hang, no
// parsed tree may nest deeper than the document allows, and a document without a zero byte
// prints to a text that parses and prints the same again.
#include "xml/Conv.h"
#include "xml/Document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void walk(const xml::Node& node, int depth)
{
    xml::Attribute last;
    for (xml::Attribute a = node.attribute(); a.isValid(); a = a.next()) {
        int number = 0;
        xml::conv(a.value(), number);
        last = a;
    }
    // One look-up by name per node keeps a node of many attributes linear; the name of an
    // attribute that exists must be found.
    if (last.isValid() && !node.attribute(last.name()).isValid())
        std::abort();
    (void)node.asDouble();
    (void)node.asBool();
    // A parsed tree deeper than the limit means the pre-pass missed a level.
    if (depth > xml::Document::cMaxNestingDepth + 1)
        std::abort();
    for (xml::Node child = node.child(); child.isValid(); child = child.next())
        walk(child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    xml::Document doc;
    if (doc.parse(reinterpret_cast<const char*>(data), size) != xml::Document::Ok)
        return 0;
    walk(doc, 0);
    doc.locate("a/b//c");
    std::ostringstream indented, flat;
    doc.print(indented, true);
    doc.print(flat, false);
    const std::string printed = flat.str();
    // A zero byte, read from a reference to U+0000, ends the printed text early: the
    // document reports it, and no written copy can carry it.
    if (doc.holdsZeroByte())
        return 0;
    xml::Document again;
    if (again.parse(printed.data(), printed.size()) != xml::Document::Ok)
        std::abort();
    std::ostringstream reprinted;
    again.print(reprinted, false);
    if (reprinted.str() != printed)
        std::abort();
    return 0;
}
