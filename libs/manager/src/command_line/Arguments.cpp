#include "command_line/Arguments.h"

#include "tools/HexDigit.h"
#include "tools/NumericLocale.h"
#include "tools/StringTools.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace hx {

// ---------------------------------------------------------------------------------------
// commandLineArgument

commandLineArgument::commandLineArgument() = default;

commandLineArgument::commandLineArgument(const char* text) : mValueText(text ? text : ""), mHasValue(true) {}

commandLineArgument::commandLineArgument(long value) : mIntValue(value), mHasValue(true) {}

commandLineArgument::commandLineArgument(float value) : mFloatValue(value), mHasValue(true) {}

commandLineArgument* commandLineArgument::getCopy(commandLineArgument* target) const
{
    if (!target)
        target = new commandLineArgument();
    target->mErrorText = mErrorText;
    target->mHelpText = mHelpText;
    target->mPosition = mPosition;
    target->mHasValue = mHasValue;
    target->mValueText = mValueText;
    target->mIntValue = mIntValue;
    target->mFloatValue = mFloatValue;
    return target;
}

bool commandLineArgument::parseArgument(const char*, int position)
{
    mPosition = position;
    return false;
}

const std::string& commandLineArgument::keep(const std::string& text) const
{
    mTextBuffer = text;
    return mTextBuffer;
}

const std::string& commandLineArgument::toStr() const
{
    return keep("?");
}

// ---------------------------------------------------------------------------------------
// Integer

cLArgInteger::cLArgInteger()
{
    mHelpText = "int";
}

cLArgInteger::cLArgInteger(long value) : commandLineArgument(value)
{
    mHelpText = "int";
}

cLArgInteger::cLArgInteger(long value, long upper, long lower)
    : commandLineArgument(value), mHasRange(upper != lower), mUpper(upper), mLower(lower)
{
    mHelpText = "int";
}

commandLineArgument* cLArgInteger::getCopy(commandLineArgument* target) const
{
    auto* copy = target ? static_cast<cLArgInteger*>(target) : new cLArgInteger();
    commandLineArgument::getCopy(copy);
    copy->mHasRange = mHasRange;
    copy->mUpper = mUpper;
    copy->mLower = mLower;
    return copy;
}

namespace {

// "$1F" and "0x1f" are hexadecimal, "b'101" binary, "o17" octal, anything else decimal.
const char* digitsAndBase(const char* text, int& base)
{
    if (text[0] == '$') {
        base = 16;
        return text + 1;
    }
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        return text + 2;
    }
    if ((text[0] == 'b' || text[0] == 'B') && text[1] == '\'') {
        base = 2;
        return text + 2;
    }
    if (text[0] == 'o' || text[0] == 'O') {
        base = 8;
        return text + 1;
    }
    base = 10;
    return text;
}

// The number the digits write in the base, with nothing before or after them, when it fits
// 32 bits: a decimal one is an int and may be negative, a hexadecimal, binary or octal one is
// any 32-bit pattern. No digits at all stand for 0, as a bare prefix always did.
std::optional<int64_t> thirtyTwoBitValue(const char* digits, int base)
{
    const bool negative = base == 10 && digits[0] == '-';
    if (negative && !digits[1])
        return std::nullopt;
    const int64_t highest = base != 10 ? UINT32_MAX : negative ? -int64_t(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    for (const char* at = digits + (negative ? 1 : 0); *at; ++at) {
        const int digit = hx::tools::hexDigitValue(*at);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > highest)
            return std::nullopt;
    }
    return negative ? -value : value;
}

std::string quoted(const char* text)
{
    return std::string("\"") + text + "\"";
}

} // namespace

bool cLArgInteger::parseArgument(const char* text, int position)
{
    mPosition = position;
    if (!text)
        text = "";
    int base = 10;
    const char* digits = digitsAndBase(text, base);
    const std::optional<int64_t> value = thirtyTwoBitValue(digits, base);
    if (!value) {
        mErrorText = "can't understand the argument " + quoted(text) + ", it should be an 32 bit integer";
        return false;
    }
    mIntValue = *value;
    if (mHasRange && (mIntValue < mLower || mIntValue > mUpper)) {
        mErrorText = "the argument " + quoted(text) + " is out of range";
        return false;
    }
    mHasValue = true;
    return true;
}

const std::string& cLArgInteger::toStr() const
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%li", static_cast<long>(mIntValue));
    basic_service::set_final_char(buffer, sizeof buffer);
    return keep(buffer);
}

// ---------------------------------------------------------------------------------------
// Enumeration

cLArgEnum::cLArgEnum(std::initializer_list<Pair> pairs)
{
    mHelpText = "enum";
    addPairs(pairs);
}

cLArgEnum::cLArgEnum(long value, std::initializer_list<Pair> pairs) : cLArgInteger(value)
{
    mHelpText = "enum";
    addPairs(pairs);
}

void cLArgEnum::addPairs(std::initializer_list<Pair> pairs)
{
    int taken = 0;
    for (const Pair& pair : pairs) {
        if (!pair.name || taken == 20)
            break;
        addEnum(pair.name, pair.value);
        ++taken;
    }
}

void cLArgEnum::addEnum(const char* name, long value)
{
    mEnums.emplace_back(name ? name : "", value);
}

commandLineArgument* cLArgEnum::getCopy(commandLineArgument* target) const
{
    auto* copy = target ? static_cast<cLArgEnum*>(target) : new cLArgEnum();
    cLArgInteger::getCopy(copy);
    copy->mEnums = mEnums;
    return copy;
}

bool cLArgEnum::parseArgument(const char* text, int position)
{
    if (cLArgInteger::parseArgument(text, position))
        return true;
    const std::string word = text ? text : "";
    for (auto it = mEnums.rbegin(); it != mEnums.rend(); ++it) {
        if (it->name == word) {
            mIntValue = it->value;
            mHasValue = true;
            return true;
        }
    }
    mErrorText = "can't understand the argument " + quoted(word.c_str()) + ", it should be an integer or enum";
    return false;
}

const std::string& cLArgEnum::toStr() const
{
    for (auto it = mEnums.rbegin(); it != mEnums.rend(); ++it)
        if (it->value == mIntValue)
            return keep(it->name);
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(mIntValue));
    return keep(buffer);
}

// ---------------------------------------------------------------------------------------
// Float

cLArgFloat::cLArgFloat(float value, float upper, float lower) : mHasRange(upper != lower), mUpper(upper), mLower(lower)
{
    mHelpText = "float";
    if (value != -1) {
        mFloatValue = value;
        mHasValue = true;
    }
}

cLArgFloat::cLArgFloat(float upper, float lower) : mHasRange(true), mUpper(upper), mLower(lower)
{
    mHelpText = "float";
}

commandLineArgument* cLArgFloat::getCopy(commandLineArgument* target) const
{
    auto* copy = target ? static_cast<cLArgFloat*>(target) : new cLArgFloat(-1, -1, -1);
    commandLineArgument::getCopy(copy);
    copy->mHasRange = mHasRange;
    copy->mUpper = mUpper;
    copy->mLower = mLower;
    return copy;
}

bool cLArgFloat::checkForZero(const char* text)
{
    if (!text)
        return true;
    for (; *text; ++text)
        if (!std::strchr("+-.0", *text))
            return false;
    return true;
}

bool cLArgFloat::parseArgument(const char* text, int position)
{
    mPosition = position;
    if (!text)
        text = "";
    // Options are written with a point on every machine, whatever the locale's decimal sign.
    mFloatValue = static_cast<float>(strtod_l(text, nullptr, tools::cNumericLocale()));
    if (mFloatValue == 0 && !checkForZero(text)) {
        mErrorText = "can't understand the argument " + quoted(text) + ", it should be an floating point value";
        return false;
    }
    // Written as "within the bounds", since not a number compares below no bound and above none.
    if (mHasRange && !(mFloatValue >= mLower && mFloatValue <= mUpper)) {
        mErrorText = "the argument " + quoted(text) + " is out of range";
        return false;
    }
    mHasValue = true;
    return true;
}

const std::string& cLArgFloat::toStr() const
{
    char buffer[32];
    {
        const tools::CNumericScope pointForm;
        std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(mFloatValue));
    }
    basic_service::set_final_char(buffer, sizeof buffer);
    return keep(buffer);
}

// ---------------------------------------------------------------------------------------
// Text, path and file

cLArgString::cLArgString()
{
    mHelpText = "string";
}

cLArgString::cLArgString(const char* text) : commandLineArgument(text)
{
    mHelpText = "string";
}

commandLineArgument* cLArgString::getCopy(commandLineArgument* target) const
{
    return commandLineArgument::getCopy(target ? target : new cLArgString());
}

bool cLArgString::parseArgument(const char* text, int position)
{
    mPosition = position;
    mValueText = text ? text : "";
    if (!mValueText.empty() && mValueText.back() == '"')
        mValueText.pop_back();
    if (!mValueText.empty() && mValueText.front() == '"')
        mValueText.erase(0, 1);
    mHasValue = true;
    return true;
}

const std::string& cLArgString::toStr() const
{
    return keep("\"" + mValueText + "\"");
}

cLArgPath::cLArgPath()
{
    mHelpText = "path";
}

cLArgPath::cLArgPath(const char* text) : cLArgString(text)
{
    mHelpText = "path";
}

commandLineArgument* cLArgPath::getCopy(commandLineArgument* target) const
{
    return commandLineArgument::getCopy(target ? target : new cLArgPath());
}

bool cLArgPath::parseArgument(const char* text, int position)
{
    cLArgString::parseArgument(text, position);
    if (!mValueText.empty() && mValueText.back() != '/' && mValueText.back() != '\\')
        mValueText += "/";
    return true;
}

cLArgFile::cLArgFile(FILE_ACCESS mode) : mMode(mode)
{
    mHelpText = "file";
}

commandLineArgument* cLArgFile::getCopy(commandLineArgument* target) const
{
    auto* copy = target ? static_cast<cLArgFile*>(target) : new cLArgFile(mMode);
    commandLineArgument::getCopy(copy);
    copy->mMode = mMode;
    return copy;
}

// ---------------------------------------------------------------------------------------

clPtr& clPtr::operator=(const clPtr& other)
{
    if (this != &other) {
        commandLineArgument* copy = other.mArgument ? other.mArgument->getCopy(nullptr) : nullptr;
        delete mArgument;
        mArgument = copy;
    }
    return *this;
}

} // namespace hx
