#include "tools/StringTools.h"

#include <map>
#include <string>

namespace {

bool inSet(const char* chars, char c)
{
    for (const char* p = chars; *p; ++p)
        if (*p == c)
            return true;
    return false;
}

// What a map may do to one text before it counts as never finishing: a number of replacements,
// and bytes the replacing scans and writes and the text may grow to. A map whose values recreate
// keys (which no caller's map does) would otherwise replace for ever, or, held by the count
// alone, grow the text and rescan it for minutes on a text of a hundred bytes; the byte limits
// lie far above what any path or description text of the system needs.
class MapReplacementLimits {
public:
    MapReplacementLimits(const std::string& text, const std::map<std::string, std::string>& replacements)
    {
        size_t valueBytes = 0;
        for (const auto& entry : replacements)
            valueBytes += entry.second.size();
        mReplacements = (text.size() + valueBytes + 1) * replacements.size();
    }

    // Whether one more replacement may be made.
    bool takeReplacement()
    {
        if (mReplacements == 0)
            return false;
        --mReplacements;
        return true;
    }
    // Whether a sweep that reads and writes these bytes and leaves a text of that size may run.
    bool takeWork(size_t bytes, size_t resultSize)
    {
        if (bytes > mWorkBytes || resultSize > cMostResultBytes)
            return false;
        mWorkBytes -= bytes;
        return true;
    }

private:
    static constexpr size_t cMostResultBytes = size_t(4) << 20;
    size_t mReplacements = 0;
    size_t mWorkBytes = size_t(64) << 20;
};

enum class Sweep { Unchanged, Replaced, OutOfLimits };

// Replaces the key's occurrences at or after `from` from left to right; text a replacement
// produced is searched again by the next pass. Out of limits, the text keeps the replacements
// made before the one refused.
Sweep replaceEvery(std::string& text, const std::string& key, const std::string& value, size_t from,
                   MapReplacementLimits& limits)
{
    size_t pos = text.find(key, from);
    if (pos == std::string::npos)
        return limits.takeWork(text.size(), text.size()) ? Sweep::Unchanged : Sweep::OutOfLimits;
    std::string swept;
    size_t copied = 0;
    bool refused = false;
    for (; pos != std::string::npos; pos = text.find(key, pos + key.size())) {
        const size_t grown = swept.size() + (pos - copied) + value.size();
        if (!limits.takeReplacement() || !limits.takeWork(pos - copied + value.size(), grown + text.size() - pos)) {
            refused = true;
            break;
        }
        swept.append(text, copied, pos - copied);
        swept += value;
        copied = pos + key.size();
    }
    if (copied > 0) {
        swept.append(text, copied, std::string::npos);
        text.swap(swept);
    }
    if (refused)
        return Sweep::OutOfLimits;
    return copied > 0 ? Sweep::Replaced : Sweep::Unchanged;
}

} // namespace

namespace std {

string str_trim_all(const string& text, const string& chars)
{
    const size_t first = text.find_first_not_of(chars);
    if (first == string::npos)
        return string();
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

string str_trim(const string& text, char c)
{
    return str_trim_all(text, string(1, c));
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
        if (!trimChars.empty())
            piece = str_trim_all(piece, trimChars);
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
    MapReplacementLimits limits(text, replacements);
    bool replaced = true;
    while (replaced) {
        replaced = false;
        for (const auto& [key, value] : replacements) {
            if (key.empty())
                continue;
            switch (replaceEvery(result, key, value, from, limits)) {
            case Sweep::Unchanged:
                break;
            case Sweep::Replaced:
                replaced = true;
                break;
            case Sweep::OutOfLimits:
                return result;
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
