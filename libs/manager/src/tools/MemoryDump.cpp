#include "tools/MemoryDump.h"

#include <iomanip>
#include <ostream>

namespace std {

namespace {

void dumpLine(ostream& stream, const unsigned char* bytes, uint64_t start, uint32_t length, uint32_t perLine)
{
    stream << " 0x" << right << setw(8) << reinterpret_cast<uintptr_t>(bytes + start) << ": ";
    for (uint64_t pos = start; pos < start + perLine; ++pos) {
        if (pos < length)
            stream << setw(2) << static_cast<unsigned>(bytes[pos]) << ' ';
        else
            stream << "?? ";
    }
    stream << "  ";
    const bool partial = start + perLine > length;
    for (uint64_t pos = start; pos < start + perLine; ++pos) {
        const unsigned char c = partial ? '.' : bytes[pos];
        stream << static_cast<char>(c >= 33 && c <= 126 ? c : '.');
    }
}

} // namespace

ostream& dumpMemory(ostream& stream, const void* data, uint32_t length, uint32_t perLine)
{
    if (perLine == 0)
        perLine = 1;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const char previousFill = stream.fill('0');
    stream << hex << nouppercase;
    const uint64_t positions = (uint64_t{length} + perLine - 1) / perLine * perLine;
    for (uint64_t start = 0; start < positions; start += perLine) {
        if (start > 0)
            stream << "\n    ";
        dumpLine(stream, bytes, start, length, perLine);
    }
    stream << dec << left << '\n' << flush;
    stream.fill(previousFill);
    return stream;
}

} // namespace std
