#include "tools/StringTools.h"

namespace {

bool inSet(const char* chars, char c)
{
    for (const char* p = chars; *p; ++p)
        if (*p == c)
            return true;
    return false;
}

// Replacements a map may make on one text before it counts as never finishing.
size_t replacementBudget(const std::string& text, const std::map<std::string, std::string>& replacements)
{
    size_t valueBytes = 0;
    for (const auto& entry : replacements)
        valueBytes += entry.second.size();
    return (text.size() + valueBytes + 1) * replacements.size();
}

} // namespace

namespace std {

string str_trim(const string& text, char c)
{
    const size_t first = text.find_first_not_of(c);
    if (first == string::npos)
        return string();
    return text.substr(first, text.find_last_not_of(c) - first + 1);
}

string str_trim(const string& text, const string& chars)
{
    string result = text;
    for (char c : chars)
        result = str_trim(result, c);
    return result;
}

void str_split(deque<string>& out, const string& text, const string& delimiters, const string& trimChars)
{
    deque<string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find_first_of(delimiters, start);
        string piece = text.substr(start, end == string::npos ? string::npos : end - start);
        if (!trimChars.empty()) {
            const size_t first = piece.find_first_not_of(trimChars);
            piece = first == string::npos ? string() : piece.substr(first, piece.find_last_not_of(trimChars) - first + 1);
        }
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        if (end == string::npos)
            break;
        start = end + 1;
    }
    out.swap(pieces);
}

string find_first_string(const string& text)
{
    const string trimmed = str_trim(text, ' ');
    if (trimmed.empty())
        return string();
    const size_t end = trimmed[0] == '"' ? trimmed.find('"', 1) : trimmed.find(' ');
    return str_trim(trimmed.substr(0, end), string("\" "));
}

string removeQuotationMarks(const string& text) { return str_trim(text, string("\"'")); }

string addQuotationMarks(const string& text)
{
    if (text.empty())
        return text;
    return '"' + removeQuotationMarks(text) + '"';
}

uint32_t find_all_of(const string& text, char c, size_t from)
{
    uint32_t count = 0;
    for (size_t i = from; i < text.size(); ++i)
        count += text[i] == c ? 1 : 0;
    return count;
}

uint32_t has_less_than(const string& text, char c, uint32_t limit, size_t from)
{
    uint32_t count = 0;
    for (size_t i = from; i < text.size() && count < limit; ++i)
        count += text[i] == c ? 1 : 0;
    return count;
}

void replace(string& text, const char* chars, char c, size_t from)
{
    if (!chars)
        return;
    for (size_t i = from; i < text.size(); ++i)
        if (inSet(chars, text[i]))
            text[i] = c;
}

string replace(const string& text, const map<string, string>& replacements, size_t from)
{
    string result = text;
    size_t budget = replacementBudget(text, replacements);
    bool replaced = true;
    while (replaced) {
        replaced = false;
        for (const auto& [key, value] : replacements) {
            if (key.empty())
                continue;
            for (size_t pos = result.find(key, from); pos != string::npos; pos = result.find(key, from)) {
                if (budget == 0)
                    return result;
                --budget;
                result.replace(pos, key.size(), value);
                replaced = true;
            }
        }
    }
    return result;
}

} // namespace std

namespace hx::basic_service {

int set_final_char(char* buffer, int length)
{
    if (length <= 0)
        return 0;
    buffer[length - 1] = '\0';
    return length - 1;
}

} // namespace hx::basic_service
