#include "tools/MarkCount.h"

#include <cstring>

namespace hx::tools {

bool atMostMarks(std::string_view text, char first, char second, std::size_t limit)
{
    // Sixteen bytes at a time, each lane adding up to 255 matches before it is emptied.
    using Lanes = unsigned char __attribute__((vector_size(16)));
    Lanes firstMark;
    Lanes secondMark;
    std::memset(&firstMark, first, sizeof firstMark);
    std::memset(&secondMark, second, sizeof secondMark);
    const char* bytes = text.data();
    const std::size_t length = text.size();
    std::size_t marks = 0;
    std::size_t i = 0;
    while (i + sizeof(Lanes) <= length) {
        Lanes sum = {};
        for (int round = 0; round < 255 && i + sizeof(Lanes) <= length; ++round, i += sizeof(Lanes)) {
            Lanes chunk;
            std::memcpy(&chunk, bytes + i, sizeof chunk);
            // A match is all ones, minus one; a byte matches one mark at most.
            sum -= reinterpret_cast<Lanes>((chunk == firstMark) | (chunk == secondMark));
        }
        for (std::size_t lane = 0; lane < sizeof(Lanes); ++lane)
            marks += sum[lane];
        if (marks > limit)
            return false;
    }
    for (; i < length; ++i)
        marks += bytes[i] == first || bytes[i] == second;
    return marks <= limit;
}

} // namespace hx::tools
