// The supporter's script as he reads it: a step a line, the word and the rest of the line.
#include "SupportScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scripted_supporter::parseScript;
using scripted_supporter::ScriptStep;

namespace {

// Each parsed step is flattened to "line|word|argument", so one comparison covers all three fields
// and a mismatch prints readably; the default script is checked by its first and last words.
std::vector<std::string> described(const std::vector<ScriptStep>& steps)
{
    std::vector<std::string> lines;
    for (const ScriptStep& step : steps)
        lines.push_back(std::to_string(step.line) + "|" + step.word + "|" + step.argument);
    return lines;
}

TEST(SupportScript, EachLineIsAWordAndTheRestOfTheLineAsItsArgument)
{
    const struct {
        const char* text;
        std::vector<std::string> steps;
    } cases[] = {
        {"wait-customer\n", {"1|wait-customer|"}},
        {"chat Guten Tag,  wie geht's?\n", {"1|chat|Guten Tag,  wie geht's?"}},
        {"  close \t Treiber neu  \r\n", {"1|close|Treiber neu  "}},
        {"# a comment\n\n   \nask-screen\n", {"4|ask-screen|"}},
        {"wait-chat\nclose Ende", {"1|wait-chat|", "2|close|Ende"}},
        {"", {}},
    };
    for (const auto& example : cases)
        EXPECT_EQ(described(parseScript(example.text)), example.steps) << example.text;
}

TEST(SupportScript, TheDefaultScriptEndsWithTheCaseClosed)
{
    const std::vector<ScriptStep> steps = parseScript(scripted_supporter::cDefaultScript);
    // Stops the test here, since front() and back() are undefined on an empty vector.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().word, "wait-customer");
    EXPECT_EQ(steps.back().word, "close");
}

} // namespace
