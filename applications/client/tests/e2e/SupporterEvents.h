#pragma once
// The event log of the scripted supporter that the test connection server's runner started
// (`run --supporter`): the file $MELKO_SUPPORTER_EVENTS names, one event a line, read while the
// supporter writes it.

#include "PartyProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace support_case {

class SupporterEvents {
public:
    SupporterEvents() : mPath(std::getenv("MELKO_SUPPORTER_EVENTS") ? std::getenv("MELKO_SUPPORTER_EVENTS") : "") {}

    bool known() const { return !mPath.empty(); }
    std::vector<std::string> lines() const
    {
        std::ifstream file(mPath);
        std::vector<std::string> found;
        for (std::string line; std::getline(file, line);)
            found.push_back(line);
        return found;
    }
    // Once a line that starts with the text is there; with the log so far when none comes.
    ::testing::AssertionResult show(const std::string& start, std::chrono::seconds within = cStepWait) const
    {
        std::string line;
        if (eventually([&] { return !(line = lineStartingWith(start)).empty(); }, within))
            return ::testing::AssertionSuccess() << line;
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "no \"" << start << "\" in the supporter's events:";
        for (const std::string& seen : lines())
            failure << "\n  " << seen;
        return failure;
    }
    // Whether a line that starts with the text is there now.
    bool noted(const std::string& start) const { return !lineStartingWith(start).empty(); }
    // The rest of the first line that starts with the text and a space; empty when none.
    std::string valueOf(const std::string& word) const
    {
        const std::string line = lineStartingWith(word + " ");
        return line.empty() ? line : line.substr(word.size() + 1);
    }

private:
    std::string lineStartingWith(const std::string& start) const
    {
        for (const std::string& line : lines())
            if (line.rfind(start, 0) == 0)
                return line;
        return std::string();
    }

    std::string mPath;
};

} // namespace support_case
