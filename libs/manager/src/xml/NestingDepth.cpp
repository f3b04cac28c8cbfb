#include "xml/NestingDepth.h"

#include "tools/MarkCount.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>

namespace xml {
namespace {

using Tables = rapidxml::internal::lookup_tables<0>;

bool isWhitespace(char c) { return Tables::lookup_whitespace[static_cast<unsigned char>(c)]; }
bool isNameChar(char c) { return Tables::lookup_node_name[static_cast<unsigned char>(c)]; }
bool isAttributeNameChar(char c) { return Tables::lookup_attribute_name[static_cast<unsigned char>(c)]; }

void skipWhitespace(const char*& p)
{
    while (isWhitespace(*p))
        ++p;
}

// Moves past the next occurrence of terminator; false when the text ends first.
bool skipPast(const char*& p, const char* terminator)
{
    const char* hit = std::strstr(p, terminator);
    if (!hit)
        return false;
    p = hit + std::strlen(terminator);
    return true;
}

bool startsWith(const char* p, const char* prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

// After "<!DOCTYPE ": up to '>', with bracketed internal subsets skipped as a whole.
bool skipDocType(const char*& p)
{
    while (*p != '>') {
        if (*p == '\0')
            return false;
        if (*p++ != '[')
            continue;
        for (int depth = 1; depth > 0; ++p) {
            if (*p == '\0')
                return false;
            depth += (*p == '[') - (*p == ']');
        }
    }
    ++p;
    return true;
}

// After "<!": comments, CDATA, the document type and other declarations, none of which nest.
bool skipMarkup(const char*& p)
{
    if (startsWith(p, "!--")) {
        p += 3;
        return skipPast(p, "-->");
    }
    if (startsWith(p, "![CDATA[")) {
        p += 8;
        return skipPast(p, "]]>");
    }
    if (startsWith(p, "!DOCTYPE") && isWhitespace(p[8])) {
        p += 9;
        return skipDocType(p);
    }
    return skipPast(++p, ">");
}

bool skipAttributes(const char*& p)
{
    while (isAttributeNameChar(*p)) {
        while (isAttributeNameChar(*p))
            ++p;
        skipWhitespace(p);
        if (*p++ != '=')
            return false;
        skipWhitespace(p);
        const char quote = *p;
        if (quote != '\'' && quote != '"')
            return false;
        const char* end = std::strchr(p + 1, quote);
        if (!end)
            return false;
        p = end + 1;
        skipWhitespace(p);
    }
    return true;
}

enum class Tag { Opened, Closed, Stop };

// After "<" of an element: its name and attributes, then "/>" or ">".
Tag scanStartTag(const char*& p)
{
    const char* name = p;
    while (isNameChar(*p))
        ++p;
    if (p == name)
        return Tag::Stop;
    skipWhitespace(p);
    if (!skipAttributes(p))
        return Tag::Stop;
    if (*p == '>') {
        ++p;
        return Tag::Opened;
    }
    if (p[0] == '/' && p[1] == '>') {
        p += 2;
        return Tag::Closed;
    }
    return Tag::Stop;
}

bool scanEndTag(const char*& p)
{
    p += 2;
    while (isNameChar(*p))
        ++p;
    skipWhitespace(p);
    return *p++ == '>';
}

} // namespace

bool nestingWithin(const char* text, std::size_t length, int maxDepth)
{
    // Each level is opened by a start tag, which begins with '<': a text with no more of them
    // than the limit cannot nest deeper, and needs no scan of its markup.
    if (hx::tools::atMostMarks(std::string_view(text, length), '<', '<', static_cast<std::size_t>(maxDepth)))
        return true;
    const char* p = text;
    if (startsWith(p, "\xEF\xBB\xBF"))
        p += 3;
    int depth = 0;
    for (;;) {
        skipWhitespace(p);
        if (*p == '\0')
            return true;
        if (*p != '<') {
            if (depth == 0)
                return true;
            while (*p != '<' && *p != '\0')
                ++p;
            continue;
        }
        if (depth > 0 && p[1] == '/') {
            if (!scanEndTag(p))
                return true;
            --depth;
            continue;
        }
        ++p;
        bool ok = true;
        if (*p == '?') {
            ok = skipPast(++p, "?>");
        } else if (*p == '!') {
            ok = skipMarkup(p);
        } else {
            const Tag tag = scanStartTag(p);
            ok = tag != Tag::Stop;
            if (tag == Tag::Opened && ++depth > maxDepth)
                return false;
        }
        if (!ok)
            return true;
    }
}

} // namespace xml
