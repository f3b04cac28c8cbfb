#pragma once
// The script the supporter follows: a text, one step a line, the step's word first and the
// rest of the line its argument ("chat Guten Tag" posts "Guten Tag"). Blank lines and lines
// starting with '#' are skipped.

#include <string>
#include <vector>

namespace scripted_supporter {

struct ScriptStep {
    std::string word;
    std::string argument;
    int line = 0; // in the script's text, from 1
};

std::vector<ScriptStep> parseScript(const std::string& text);

// What the supporter does when no script is given: waits for the customer, greets him, asks for
// his screen and takes control, waits for his line in the chat, views his screen, asks whether
// he may close the case and closes it on the customer's next line.
extern const char* const cDefaultScript;

} // namespace scripted_supporter
