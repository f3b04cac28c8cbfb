#include "startup/VersionInfo.h"

#include "tools/StringTools.h"

#include <cctype>
#include <cstdio>
#include <ostream>

namespace melko {

namespace {

// One unsigned decimal number the way a "%u" conversion reads it: white space skipped, an
// optional sign, at least one digit. The value is taken modulo 2^32 (a minus sign negates it
// there); a number too large for 32 bits answers 4294967295, the unset part.
bool scanNumber(const std::string& text, size_t& at, uint32_t& value)
{
    size_t pos = at;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const size_t digits = pos;
    uint64_t number = 0;
    bool overflow = false;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        number = number * 10 + static_cast<uint64_t>(text[pos++] - '0');
        if (number > 0xFFFFFFFFull) {
            overflow = true;
            number = 0xFFFFFFFFull;
        }
    }
    if (pos == digits)
        return false;
    value = overflow ? 0xFFFFFFFFu : static_cast<uint32_t>(negative ? 0 - number : number);
    at = pos;
    return true;
}

} // namespace

void VersionInfo::reset()
{
    for (auto& part : mParts)
        part = -1;
}

void VersionInfo::readVersion(const std::string& text)
{
    reset();
    if (std::str_trim(text, ' ') == "*") {
        for (auto& part : mParts)
            part = 0;
        return;
    }
    size_t at = 0;
    for (int index = 0; index < 4; ++index) {
        if (index > 0) {
            if (at >= text.size() || text[at] != '.')
                return;
            ++at;
        }
        uint32_t value = 0;
        if (!scanNumber(text, at, value))
            return;
        mParts[index] = static_cast<int32_t>(value);
    }
}

void VersionInfo::fillMissingBounds(int32_t value)
{
    for (int index = 1; index < 4; ++index)
        if (mParts[index] == -1)
            mParts[index] = value;
}

void VersionInfo::initMin(const std::string& text)
{
    readVersion(text);
    fillMissingBounds(0);
}

void VersionInfo::initMax(const std::string& text)
{
    readVersion(text);
    fillMissingBounds(cMaxPart);
}

VersionInfo VersionInfo::createMinVersion(const std::string& text)
{
    VersionInfo version;
    version.initMin(text);
    return version;
}

VersionInfo VersionInfo::createMaxVersion(const std::string& text)
{
    VersionInfo version;
    version.initMax(text);
    return version;
}

void VersionInfo::set(unsigned index, unsigned value)
{
    if (index < 4)
        mParts[index] = static_cast<int32_t>(value);
}

void VersionInfo::copy(std::vector<int>* out) const
{
    if (out)
        out->assign(mParts, mParts + 4);
}

std::string VersionInfo::asString() const
{
    return isAny() ? std::string("*") : asString(mParts[0], mParts[1], mParts[2], mParts[3]);
}

std::string VersionInfo::asString(int a, int b, int c, int d)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%i.%i.%i.%i", a, b, c, d);
    return buffer;
}

bool VersionInfo::isAny() const
{
    return mParts[0] == 0 && mParts[1] == 0 && mParts[2] == 0 && mParts[3] == 0;
}

bool VersionInfo::isValid() const
{
    return mParts[0] >= 0 && mParts[1] >= 0 && mParts[2] >= 0 && mParts[3] >= 0;
}

bool VersionInfo::isPrecise() const
{
    return isValid() && (mParts[0] > 0 || mParts[1] > 0 || mParts[2] > 0 || mParts[3] > 0);
}

bool VersionInfo::less(const VersionInfo& other) const
{
    for (int index = 0; index < 4; ++index)
        if (mParts[index] != other.mParts[index])
            return mParts[index] < other.mParts[index];
    return false;
}

bool VersionInfo::operator==(const VersionInfo& other) const
{
    for (int index = 0; index < 4; ++index)
        if (mParts[index] != other.mParts[index])
            return false;
    return true;
}

std::ostream& operator<<(std::ostream& os, const VersionInfo& version)
{
    return os << version.asString();
}

} // namespace melko
