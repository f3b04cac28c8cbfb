#include "xml/Conv.h"

#include "xml/Document.h"

#include "tools/NumericLocale.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace xml {
namespace {

// Numbers keep the point whatever the person's locale: a stored file is read anywhere.
template <typename... Args>
const char* format(Document& doc, std::size_t size, const char* pattern, Args... args)
{
    char* text = doc.alloc(nullptr, size);
    const hx::tools::CNumericScope pointForm;
    if (text)
        std::snprintf(text, size, pattern, args...);
    return text;
}

// Runs one C library conversion with its error indicator cleared before and read after.
template <typename Convert>
auto convertChecked(const char* text, bool& failed, Convert convert)
{
    errno = 0;
    char* end = nullptr;
    const auto value = convert(text ? text : "", &end);
    failed = errno != 0;
    return value;
}

} // namespace

const char* conv(Document& doc, int value) { return format(doc, 16, "%d", value); }
const char* conv(Document& doc, unsigned int value) { return format(doc, 16, "%u", value); }
const char* conv(Document& doc, long long value) { return format(doc, 32, "%lld", value); }
const char* conv(Document& doc, unsigned long long value) { return format(doc, 32, "%llu", value); }
const char* conv(Document& doc, float value) { return format(doc, 32, "%.20g", static_cast<double>(value)); }
const char* conv(Document& doc, double value) { return format(doc, 32, "%.20g", value); }
const char* conv(Document&, bool value) { return value ? "true" : "false"; }
const char* conv(Document& doc, long value) { return conv(doc, static_cast<long long>(value)); }
const char* conv(Document& doc, unsigned long value) { return conv(doc, static_cast<unsigned long long>(value)); }

bool conv(const char* text, int& target)
{
    bool failed = false;
    const long long value = convertChecked(text, failed, [](const char* s, char** e) { return std::strtoll(s, e, 10); });
    target = static_cast<int>(static_cast<std::uint32_t>(value));
    return !failed && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

bool conv(const char* text, unsigned int& target)
{
    bool failed = false;
    const unsigned long long value =
        convertChecked(text, failed, [](const char* s, char** e) { return std::strtoull(s, e, 10); });
    target = static_cast<unsigned int>(value);
    return !failed && value <= std::numeric_limits<unsigned int>::max();
}

bool conv(const char* text, long long& target)
{
    bool failed = false;
    target = convertChecked(text, failed, [](const char* s, char** e) { return std::strtoll(s, e, 10); });
    return !failed;
}

bool conv(const char* text, unsigned long long& target)
{
    bool failed = false;
    target = convertChecked(text, failed, [](const char* s, char** e) { return std::strtoull(s, e, 10); });
    return !failed;
}

bool conv(const char* text, long& target)
{
    long long wide = 0;
    const bool ok = conv(text, wide);
    target = static_cast<long>(wide);
    return ok;
}

bool conv(const char* text, unsigned long& target)
{
    unsigned long long wide = 0;
    const bool ok = conv(text, wide);
    target = static_cast<unsigned long>(wide);
    return ok;
}

bool conv(const char* text, float& target)
{
    bool failed = false;
    target = convertChecked(text, failed, [](const char* s, char** e) { return strtof_l(s, e, hx::tools::cNumericLocale()); });
    return !failed;
}

bool conv(const char* text, double& target)
{
    bool failed = false;
    target = convertChecked(text, failed, [](const char* s, char** e) { return strtod_l(s, e, hx::tools::cNumericLocale()); });
    return !failed;
}

bool conv(const char* text, bool& target)
{
    switch (text ? *text : '\0') {
    case '0': case 'F': case 'N': case 'f': case 'n':
        target = false;
        return true;
    case '1': case 'T': case 'Y': case 't': case 'y':
        target = true;
        return true;
    default:
        return false;
    }
}

} // namespace xml
