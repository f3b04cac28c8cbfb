#pragma once
// RapidJSON as this library uses it. Its internal stack adds offsets to a null pointer before
// its first allocation, only to compare the result; clang's sanitizer reports that as pointer
// overflow, so that check is off for RapidJSON's own functions. The standard headers that
// RapidJSON includes come first, so that the attribute reaches none of their functions.

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#if defined(__clang__)
#pragma clang attribute pop
#endif

#include "tools/ByteRuns.h"

#include <algorithm>
#include <string_view>

namespace sl {

// The output of RapidJSON's writers: a string, whose buffer is never null. RapidJSON's own
// string buffer starts without memory, and its first write adds an offset to that null
// pointer; the copy of that code in another library's objects may be the one that is linked,
// without the exemption above.
struct JsonTextOutput {
    using Ch = char;
    void Put(char c) { text.push_back(c); }
    void Flush() {}

    std::string text;
};

// The escape of a byte that a JSON string cannot hold as it is, as RapidJSON writes it: the
// short form where there is one and "\u00XX" otherwise; answers the end of the escape.
inline char* writeJsonEscape(char* to, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    *to++ = '\\';
    switch (byte) {
    case '"': *to++ = '"'; break;
    case '\\': *to++ = '\\'; break;
    case '\b': *to++ = 'b'; break;
    case '\t': *to++ = 't'; break;
    case '\n': *to++ = 'n'; break;
    case '\f': *to++ = 'f'; break;
    case '\r': *to++ = 'r'; break;
    default:
        *to++ = 'u';
        *to++ = '0';
        *to++ = '0';
        *to++ = kHex[byte >> 4];
        *to++ = kHex[byte & 0xF];
    }
    return to;
}

// Appends the text as a JSON string, escaped exactly as RapidJSON's writer escapes UTF-8 into
// UTF-8 without validation: quote, backslash and the control bytes (writeJsonEscape); every
// other byte as it is. The runs between escapes are found sixteen bytes at a time and copied
// whole into room made at once for the text and the escaped line ends of lines longer than
// sixteen bytes: a process's output chunk is mostly long runs, and appending them one by one,
// or a buffer that grows, costs more than the search.
inline void appendJsonString(std::string& out, const char* text, size_t length)
{
    size_t at = out.size();
    out.resize(at + length + length / 16 + 2);
    out[at++] = '"';
    const char* const end = text + length;
    for (const char* from = text;; ++from) {
        const size_t run = hx::tools::jsonPlainRunLength(std::string_view(from, static_cast<size_t>(end - from)));
        if (run != 0)
            std::memcpy(&out[at], from, run);
        at += run;
        from += run;
        if (from == end)
            break;
        // The rest fits when each of its bytes but this one stays a byte: an escape takes six
        // at most, the closing quote one.
        const size_t rest = static_cast<size_t>(end - from) + 6;
        if (out.size() - at < rest)
            out.resize(std::max(2 * out.size(), at + rest));
        at = static_cast<size_t>(writeJsonEscape(&out[at], static_cast<unsigned char>(*from)) - out.data());
    }
    out[at++] = '"';
    out.resize(at);
}

// RapidJSON's writer into a JsonTextOutput whose strings and raw values are appended in bulk
// rather than byte by byte; the text is the same. Keys stay with the base writer.
template <unsigned Flags = rapidjson::kWriteDefaultFlags>
class JsonTextWriter
    : public rapidjson::Writer<JsonTextOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator, Flags> {
    using Base = rapidjson::Writer<JsonTextOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator, Flags>;

public:
    explicit JsonTextWriter(JsonTextOutput& output) : Base(output) {}

    bool String(const char* text, rapidjson::SizeType length, bool = false)
    {
        Base::Prefix(rapidjson::kStringType);
        appendJsonString(Base::os_->text, text, length);
        return Base::EndValue(true);
    }

    bool RawValue(const char* json, size_t length, rapidjson::Type type)
    {
        Base::Prefix(type);
        Base::os_->text.append(json, length);
        return Base::EndValue(true);
    }
};

} // namespace sl
