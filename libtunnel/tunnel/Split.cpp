#include "tunnel/Split.h"

#include <boost/lexical_cast.hpp>
#include <boost/tokenizer.hpp>
#include <algorithm>
#include <sstream>

namespace tx {

std::vector<std::string>& split(const std::string& text, char separator, std::vector<std::string>& parts)
{
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, separator))
        parts.push_back(piece);
    return parts;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    return split(text, separator, parts);
}

std::vector<std::string> splitUnix(const std::string& commandLine)
{
    return boosthack::split_unix(commandLine, " \t", "'\"", "\\");
}

namespace boosthack {

std::vector<std::string> split_unix(const std::string& text, const std::string& separators,
                                    const std::string& quoteChars, const std::string& escapeChars)
{
    using Separator = boost::escaped_list_separator<char>;
    const boost::tokenizer<Separator> tokens(text, Separator(escapeChars, separators, quoteChars));
    std::vector<std::string> arguments;
    for (const std::string& token : tokens) {
        if (!token.empty())
            arguments.push_back(token);
    }
    return arguments;
}

} // namespace boosthack

bool parseDecimalInt(const std::string& text, int& number)
{
    return boost::conversion::try_lexical_convert(text, number);
}

bool parsePort(const std::string& text, int& port)
{
    constexpr int kHighestPort = 65535;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Without its leading zeros (all but the last of "000"), so that any length of them reads.
    const std::string significant = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    if (significant.size() > 5)
        return false;
    const int value = std::stoi(significant);
    if (value > kHighestPort)
        return false;
    port = value;
    return true;
}

} // namespace tx
