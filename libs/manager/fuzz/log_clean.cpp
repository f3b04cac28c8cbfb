// Runs arbitrary log text through the cleaner: any text must come back, without a crash
// or a hang, and cleaning must never lengthen a text past its replacements. The same bytes,
// cut at each NUL into command-line words, must come back as one line.
#include "log/LogCleaner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = hx::LogCleaner().cleanLogLine(text);
    // Every replacement stands in for at least one removed character, plus at most one
    // appended replacement per whole-command step.
    const std::size_t replacementLength = sizeof hx::cReplacement - 1;
    if (cleaned.size() > (text.size() + 2) * replacementLength)
        std::abort();
    std::vector<std::string> words(1);
    for (const char c : text) {
        if (c == '\0')
            words.emplace_back();
        else
            words.back().push_back(c);
    }
    if (hx::LogCleaner().cleanArguments(words).find_first_of("\r\n") != std::string::npos)
        std::abort();
    return 0;
}
