/*
 * Turns a script's text into steps in line order, one per line, and holds a script in that same
 * format; whether a step's word is known is not checked here.
 */
#include "SupportScript.h"

#include <sstream>

namespace scripted_supporter {

// The literals join into one text, so without its "\n" a step would swallow the next as argument.
const char* const cDefaultScript = "wait-customer\n"
                                   "chat Guten Tag, hier ist der Support. Wie kann ich helfen?\n"
                                   "ask-screen\n"
                                   "wait-chat\n"
                                   "view-screen\n"
                                   "chat Danke, ich sehe Ihren Bildschirm. Darf ich den Fall abschließen?\n"
                                   "wait-chat\n"
                                   "close Demo-Sitzung beendet\n";

std::vector<ScriptStep> parseScript(const std::string& text)
{
    std::vector<ScriptStep> steps;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counts skipped lines too, so a step's number matches its line in the text.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const auto wordEnd = line.find_first_of(" \t", start);
        // With no blank after the word, wordEnd is npos and substr stops at the line's end.
        ScriptStep step{line.substr(start, wordEnd - start), std::string(), number};
        if (wordEnd != std::string::npos) {
            const auto argument = line.find_first_not_of(" \t", wordEnd);
            // Trailing blanks stay: "chat  a b " gives "a b ".
            if (argument != std::string::npos)
                step.argument = line.substr(argument);
        }
        steps.push_back(step);
    }
    return steps;
}

} // namespace scripted_supporter
