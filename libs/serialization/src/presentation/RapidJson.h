#pragma once
// RapidJSON as this library uses it. Its internal stack adds offsets to a null pointer before
// its first allocation, only to compare the result; clang's sanitizer reports that as pointer
// overflow, so that check is off for RapidJSON's own functions.

#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#if defined(__clang__)
#pragma clang attribute pop
#endif
