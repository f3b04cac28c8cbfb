// The run lengths that scanners of large texts use: every stop byte at every place in and
// across the blocks of sixteen that are tested at once, and the bytes that must not stop a run.
#include "tools/ByteRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using RunLength = std::size_t (*)(std::string_view);

// The run length of `length` plain bytes with `stop` placed at `at` (none when at == length).
std::size_t runBefore(RunLength runLength, char stop, std::size_t at, std::size_t length)
{
    std::string text(length, 'a');
    if (at < length)
        text[at] = stop;
    return runLength(text);
}

} // namespace

TEST(ByteRuns, ARunEndsAtTheFirstStopByteWhereverItLies)
{
    struct Case {
        const char* name;
        RunLength runLength;
        std::string stops;
    };
    const Case cases[] = {
        {"ascii", hx::tools::asciiRunLength, "\x80\xc3\xff"},
        {"json plain", hx::tools::jsonPlainRunLength, std::string("\"\\\n\x1f\0", 5)},
    };
    for (const Case& c : cases) {
        for (const char stop : c.stops) {
            for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 50u}) {
                for (std::size_t at = 0; at <= length; ++at)
                    EXPECT_EQ(runBefore(c.runLength, stop, at, length), at)
                        << c.name << " stop " << static_cast<int>(static_cast<unsigned char>(stop)) << " at " << at
                        << " of " << length;
            }
        }
        // The first of two stops ends the run.
        std::string twice(40, 'a');
        twice[21] = twice[35] = c.stops[0];
        EXPECT_EQ(c.runLength(twice), 21u) << c.name;
    }
}

TEST(ByteRuns, BytesThatNeedNoCareDoNotEndARun)
{
    std::string ascii, jsonPlain;
    for (int byte = 0; byte < 0x80; ++byte)
        ascii += static_cast<char>(byte);
    for (int byte = 0x20; byte < 0x100; ++byte)
        if (byte != '"' && byte != '\\')
            jsonPlain += static_cast<char>(byte);
    EXPECT_EQ(hx::tools::asciiRunLength(ascii), ascii.size());
    EXPECT_EQ(hx::tools::jsonPlainRunLength(jsonPlain), jsonPlain.size());
    // A view into a longer text ends the run at its own end.
    const std::string text(64, 'a');
    EXPECT_EQ(hx::tools::jsonPlainRunLength(std::string_view(text).substr(3, 29)), 29u);
}
