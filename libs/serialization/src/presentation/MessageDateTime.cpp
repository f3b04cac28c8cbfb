#include "presentation/MessageDateTime.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace sl {
namespace {

constexpr std::size_t kMaxSkip = 30;

std::string twoDigits(long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02ld", value);
    return text;
}

// Reads the text left to right; a failed step leaves the rest unread.
class DateTimeScanner {
public:
    explicit DateTimeScanner(std::string_view text) : mText(text) {}

    // A decimal number after optional blanks and sign.
    std::optional<int64_t> number()
    {
        while (mPos < mText.size() && (mText[mPos] == ' ' || mText[mPos] == '\t'))
            ++mPos;
        if (mPos < mText.size() && mText[mPos] == '+')
            ++mPos;
        int64_t value = 0;
        const char* begin = mText.data() + mPos;
        const auto [end, error] = std::from_chars(begin, mText.data() + mText.size(), value);
        if (error != std::errc())
            return std::nullopt;
        mPos += static_cast<std::size_t>(end - begin);
        return value;
    }

    // Passes over at most kMaxSkip other characters and then the separator.
    bool skipPast(char separator)
    {
        for (std::size_t skipped = 0; mPos < mText.size() && skipped <= kMaxSkip; ++skipped, ++mPos) {
            if (mText[mPos] == separator) {
                ++mPos;
                return true;
            }
        }
        return false;
    }

    std::optional<char> character()
    {
        if (mPos >= mText.size())
            return std::nullopt;
        return mText[mPos++];
    }

private:
    std::string_view mText;
    std::size_t mPos = 0;
};

// Offsets beyond a day are no zone: they count as 0, like garbage in a number.
constexpr int64_t kMaxOffset = 24 * 3600;

int64_t zoneOffset(DateTimeScanner& scanner)
{
    const std::optional<char> designator = scanner.character();
    if (!designator || (*designator != '+' && *designator != '-'))
        return 0;
    const int64_t hours = scanner.number().value_or(0);
    const int64_t minutes = scanner.skipPast(':') ? scanner.number().value_or(0) : 0;
    if (hours < 0 || hours > 24 || minutes < 0 || minutes > 59)
        return 0;
    const int64_t offset = std::min(hours * 3600 + minutes * 60, kMaxOffset);
    return *designator == '-' ? -offset : offset;
}

// The fields in the order the text holds them, with the shift the C library's fields take.
struct FieldSlot {
    int tm::*field;
    int64_t shift;
    char separatorAfter;
};

constexpr FieldSlot kFields[] = {
    {&tm::tm_year, -1900, '-'}, {&tm::tm_mon, -1, '-'}, {&tm::tm_mday, 0, 'T'},
    {&tm::tm_hour, 0, ':'},     {&tm::tm_min, 0, ':'},  {&tm::tm_sec, 0, '\0'},
};

// Fills the fields the text holds; true when the text reached the seconds.
bool readFields(DateTimeScanner& scanner, tm& fields)
{
    for (const FieldSlot& slot : kFields) {
        const std::optional<int64_t> value = scanner.number();
        if (!value)
            return false;
        const int64_t shifted = *value + slot.shift;
        if (shifted < std::numeric_limits<int>::min() || shifted > std::numeric_limits<int>::max())
            return false;
        fields.*slot.field = static_cast<int>(shifted);
        if (slot.separatorAfter && !scanner.skipPast(slot.separatorAfter))
            return false;
    }
    return true;
}

bool sameClock(const tm& a, const tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The moment of local fields. Where summer time ends the clock shows one hour twice: the
// summer-time flag of fields as localtime gives them picks which of the two is meant. Fields
// without the flag, or with one their time does not have (fields filled by hand leave it 0 in
// summer too), take the C library's reading.
time_t momentOf(const tm& value)
{
    tm guessed = value;
    guessed.tm_isdst = -1;
    const time_t guess = std::mktime(&guessed);
    if (value.tm_isdst < 0 || guessed.tm_isdst == value.tm_isdst)
        return guess;
    tm flagged = value;
    const time_t other = std::mktime(&flagged);
    return sameClock(flagged, guessed) ? other : guess;
}

} // namespace

std::string FormatMessageDateTime(const tm& value)
{
    time_t seconds = momentOf(value);
    if (seconds < 0)
        seconds = 0;
    tm fields{};
    if (!localtime_r(&seconds, &fields))
        return {};
    std::string text = std::to_string(fields.tm_year + 1900L) + "-" + twoDigits(fields.tm_mon + 1L) + "-" +
                       twoDigits(fields.tm_mday) + "T" + twoDigits(fields.tm_hour) + ":" + twoDigits(fields.tm_min) +
                       ":" + twoDigits(fields.tm_sec);
    // The offset of this moment, not of today: dates across a daylight-saving change carry
    // their own.
    const long offset = fields.tm_gmtoff;
    if (offset == 0)
        return text + "Z";
    const long magnitude = std::labs(offset);
    return text + (offset > 0 ? "+" : "-") + twoDigits(magnitude / 3600) + ":" + twoDigits(magnitude % 3600 / 60);
}

void ParseMessageDateTime(const std::string& text, tm& target)
{
    std::memset(&target, 0, sizeof target);
    DateTimeScanner scanner(text);
    tm fields{};
    const int64_t offset = readFields(scanner, fields) ? zoneOffset(scanner) : 0;
    // The fields are the writer's local time at `offset`: as UTC they are `offset` ahead.
    const time_t asUtc = timegm(&fields);
    if (asUtc == static_cast<time_t>(-1) && fields.tm_year != 69)
        return;
    time_t moment = asUtc - static_cast<time_t>(offset);
    if (moment < 0)
        moment = 0;
    if (!localtime_r(&moment, &target))
        std::memset(&target, 0, sizeof target);
}

} // namespace sl
