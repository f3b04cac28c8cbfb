#pragma once
// RapidJSON as this library uses it. Its internal stack adds offsets to a null pointer before
// its first allocation, only to compare the result; clang's sanitizer reports that as pointer
// overflow, so that check is off for RapidJSON's own functions.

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

#include <string>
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

// Appends the text as a JSON string, escaped exactly as RapidJSON's writer escapes UTF-8 into
// UTF-8 without validation: quote, backslash and the control bytes, the short forms where
// there is one and "\u00XX" otherwise; every other byte as it is. The runs between escapes
// are found sixteen bytes at a time and appended whole: a process's output chunk is mostly
// long runs.
inline void appendJsonString(std::string& out, const char* text, size_t length)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.reserve(out.size() + length + 2);
    out.push_back('"');
    const char* const end = text + length;
    for (const char* at = text;; ++at) {
        const char* const run = at;
        at += hx::tools::jsonPlainRunLength(std::string_view(at, static_cast<size_t>(end - at)));
        out.append(run, at);
        if (at == end)
            break;
        const auto byte = static_cast<unsigned char>(*at);
        out.push_back('\\');
        switch (byte) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '\b': out.push_back('b'); break;
        case '\t': out.push_back('t'); break;
        case '\n': out.push_back('n'); break;
        case '\f': out.push_back('f'); break;
        case '\r': out.push_back('r'); break;
        default:
            out.append("u00");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    out.push_back('"');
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
