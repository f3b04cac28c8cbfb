#include "tools/Escaping.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

struct Entity {
    char plain;
    std::string_view escaped;
};

constexpr std::array<Entity, 8> kXmlEntities{{{'&', "&amp;"},
                                              {'\'', "&apos;"},
                                              {'"', "&quot;"},
                                              {'<', "&lt;"},
                                              {'>', "&gt;"},
                                              {'\n', "&#xA;"},
                                              {'\xB2', "&sup2;"},
                                              {'\xB3', "&sup3;"}}};

constexpr std::array<Entity, 6> kHtmlEntities{{{'&', "&amp;"},
                                               {'\'', "&#39;"},
                                               {'"', "&quot;"},
                                               {'<', "&lt;"},
                                               {'>', "&gt;"},
                                               {'\n', "<br/>"}}};

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 character of two to four bytes at i, else 0.
size_t utf8SequenceLength(std::string_view text, size_t i)
{
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    size_t length = 0;
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondMin = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        secondMax = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondMin = lead == 0xF0 ? 0x90 : 0x80;
        secondMax = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size() || at(i + 1) < secondMin || at(i + 1) > secondMax)
        return 0;
    for (size_t k = i + 2; k < i + length; ++k)
        if (!isContinuation(at(k)))
            return 0;
    return length;
}

// The text with its well-formed UTF-8 characters as they are and each other byte as
// single(out, byte) appends it.
template <class Single> std::string mapSingleBytes(std::string_view text, Single single)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (const size_t length = utf8SequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            single(out, text[i++]);
        }
    }
    return out;
}

template <size_t N> std::string escape(std::string_view text, const std::array<Entity, N>& entities)
{
    return mapSingleBytes(text, [&](std::string& out, char c) {
        const Entity* entity = nullptr;
        for (const Entity& candidate : entities)
            if (candidate.plain == c)
                entity = &candidate;
        if (entity)
            out.append(entity->escaped);
        else
            out.push_back(c);
    });
}

template <size_t N> std::string unescape(std::string_view text, const std::array<Entity, N>& entities)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Entity* entity = nullptr;
        for (const Entity& candidate : entities)
            if (text.compare(i, candidate.escaped.size(), candidate.escaped) == 0)
                entity = &candidate;
        if (entity) {
            out.push_back(entity->plain);
            i += entity->escaped.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string_view uptoZero(const char* text, size_t length) { return {text, text ? strnlen(text, length) : 0}; }

} // namespace

namespace std {

void makeStringXMLConform(string& out, const string& text) { out = escape(text.c_str(), kXmlEntities); }

void makeStringXMLConform(string& out, const char* text, size_t length)
{
    out = escape(uptoZero(text, length), kXmlEntities);
}

void makeStringHTMLConform(string& out, const string& text) { out = escape(text.c_str(), kHtmlEntities); }

void makeStringHTMLConform(string& out, const char* text, size_t length)
{
    out = escape(uptoZero(text, length), kHtmlEntities);
}

void makeStringFromXMLConformToNormal(string& out, const string& text) { out = unescape(text, kXmlEntities); }

void makeStringFromHTMLConformToNormal(string& out, const string& text) { out = unescape(text, kHtmlEntities); }

} // namespace std

namespace hx::tools {

std::string withXmlCharactersOnly(std::string_view text)
{
    const std::string replacement = "\xEF\xBF\xBD";
    std::string out = mapSingleBytes(text, [&](std::string& out, char c) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte < 0x7F) || c == '\t' || c == '\n' || c == '\r')
            out.push_back(c);
        else
            out.append(replacement);
    });
    // U+FFFE and U+FFFF are well-formed UTF-8 but no characters of XML either.
    for (const char* nonCharacter : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"})
        for (size_t at = out.find(nonCharacter); at != std::string::npos; at = out.find(nonCharacter, at))
            out.replace(at, replacement.size(), replacement);
    return out;
}

} // namespace hx::tools
