#include "transport/Channels/SessionTokenLines.h"

#include "tools/ConstantTime.h"

#include <algorithm>

namespace sl {
namespace {

// Keyword and value of a line with exactly one space; false otherwise.
bool splitLine(const std::string& line, std::string& keyword, std::string& value)
{
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.find(' ', space + 1) != std::string::npos)
        return false;
    keyword = line.substr(0, space);
    value = line.substr(space + 1);
    return true;
}

} // namespace

std::string SessionTokenLines::tokenLine(const std::string& token)
{
    return "STOKEN " + token + kLineEnd;
}

std::string SessionTokenLines::answerLine(bool accepted)
{
    return accepted ? "CHECK OK\n" : "CHECK INVALID\n";
}

SessionTokenLines::Verdict SessionTokenLines::judgeAnswer(const std::string& line)
{
    std::string keyword, value;
    if (!splitLine(line, keyword, value) || keyword != "CHECK")
        return Verdict::Malformed;
    if (value == "OK")
        return Verdict::Accepted;
    if (value == "INVALID")
        return Verdict::Refused;
    return Verdict::Malformed;
}

SessionTokenLines::Verdict SessionTokenLines::judgeTokenLine(const std::string& line, const std::string& token)
{
    std::string keyword, value;
    if (!splitLine(line, keyword, value) || keyword != "STOKEN")
        return Verdict::Malformed;
    return hx::equalInConstantTime(value, token) ? Verdict::Accepted : Verdict::Refused;
}

} // namespace sl
