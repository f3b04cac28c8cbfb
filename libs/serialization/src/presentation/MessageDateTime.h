#pragma once
// The date-time text both message encodings carry for a broken-down time: local time with
// the offset in effect at that moment, "2026-12-12T09:05:03+01:00" or "…Z" at offset 0.

#include <ctime>
#include <string>

namespace sl {

// Fields out of range are normalised as local time; a moment before 1970 (UTC) becomes
// the local time of second 0.
std::string FormatMessageDateTime(const tm& value);

// Reads year, month, day, hour, minute and second, each after at most 30 characters up to
// its separator, then an optional zone ("Z", "+hh:mm", "-hh:mm"); a text without zone is
// UTC. The target becomes the local broken-down time of that moment (second 0 for a moment
// before 1970); fields missing from the text count as 0, and a text that names no moment
// the C library can represent leaves the target all zeros.
void ParseMessageDateTime(const std::string& text, tm& target);

} // namespace sl
