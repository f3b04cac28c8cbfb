#pragma once
// The lines of the session-token check: the connecting side sends "STOKEN " + token + "\n",
// the accepting side answers "CHECK OK\n" or "CHECK INVALID\n". A line ends with one line
// feed (a carriage return stays part of it) and is split at its one space into keyword and
// value. Built and judged here without any connection, for the session-token check layer.
// Pure functions; any thread.

#include <cstddef>
#include <string>

namespace sl {

class SessionTokenLines {
public:
    // A received line longer than this (without its line feed) is refused.
    static constexpr size_t kMaxLineLength = 1024;
    static constexpr char kLineEnd = '\n';

    static std::string tokenLine(const std::string& token);
    static std::string answerLine(bool accepted);

    enum class Verdict { Accepted, Refused, Malformed };
    // The connecting side's view of the answer: "CHECK OK" or "CHECK INVALID"; anything else
    // is malformed.
    static Verdict judgeAnswer(const std::string& line);
    // The accepting side's view of a token line: malformed unless it is "STOKEN <value>";
    // accepted when the value equals the token. The comparison takes the same time wherever
    // the first difference lies.
    static Verdict judgeTokenLine(const std::string& line, const std::string& token);
};

} // namespace sl
