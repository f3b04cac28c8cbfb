// The date-time texts a peer's message carries, read in a zone with summer time so that the
// hour the clock shows twice is met. Any text reads without a crash; what a read gives, written
// again, reads back to the same fields and writes to the same text. The input's first line is
// the text; its other bytes, when at least seven ints, are also taken as hand-filled fields,
// whose written text reads back the same way.
#include "presentation/MessageDateTime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

bool sameFields(const tm& a, const tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec && a.tm_isdst == b.tm_isdst;
}

bool allZero(const tm& value)
{
    const tm zero{};
    return sameFields(value, zero) && value.tm_gmtoff == 0;
}

// A read's fields, written and read again, stay as they were; so does the text they write.
void checkRoundTrip(const tm& read)
{
    if (allZero(read))
        return;
    const std::string text = sl::FormatMessageDateTime(read);
    if (text.empty())
        std::abort();
    tm again{};
    sl::ParseMessageDateTime(text, again);
    if (!sameFields(again, read) || sl::FormatMessageDateTime(again) != text)
        std::abort();
}

int fieldAt(const uint8_t* data, size_t index)
{
    int value;
    std::memcpy(&value, data + index * sizeof value, sizeof value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool zoneSet = [] {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        return true;
    }();
    (void)zoneSet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    tm read{};
    sl::ParseMessageDateTime(input.substr(0, lineEnd), read);
    checkRoundTrip(read);
    if (lineEnd == std::string::npos || size - lineEnd - 1 < 7 * sizeof(int))
        return 0;
    const uint8_t* fields = data + lineEnd + 1;
    tm byHand{};
    byHand.tm_year = fieldAt(fields, 0);
    byHand.tm_mon = fieldAt(fields, 1);
    byHand.tm_mday = fieldAt(fields, 2);
    byHand.tm_hour = fieldAt(fields, 3);
    byHand.tm_min = fieldAt(fields, 4);
    byHand.tm_sec = fieldAt(fields, 5);
    // The summer-time flag as callers fill it: unknown (-1), off or on.
    byHand.tm_isdst = static_cast<int>(static_cast<unsigned>(fieldAt(fields, 6)) % 3) - 1;
    const std::string text = sl::FormatMessageDateTime(byHand);
    if (text.empty())
        return 0;
    tm back{};
    sl::ParseMessageDateTime(text, back);
    checkRoundTrip(back);
    return 0;
}
