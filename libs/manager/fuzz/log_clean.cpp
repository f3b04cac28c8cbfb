// Runs arbitrary log text through the cleaner: any text must come back, without a crash
// or a hang, and cleaning must never lengthen a text past its replacements.
#include "log/LogCleaner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = hx::LogCleaner().cleanLogLine(text);
    // Every replacement stands in for at least one removed character, plus at most one
    // appended replacement per whole-command step.
    const std::size_t replacementLength = sizeof hx::cReplacement - 1;
    if (cleaned.size() > (text.size() + 2) * replacementLength)
        std::abort();
    return 0;
}
