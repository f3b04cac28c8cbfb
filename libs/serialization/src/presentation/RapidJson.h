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

#include <string>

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

} // namespace sl
