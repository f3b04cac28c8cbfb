#include "EnumNames.h"

#include <climits>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>

namespace hx {

std::string stripNamespaceAndClass(const char* enumerator)
{
    const char* colon = std::strrchr(enumerator, ':');
    return colon ? std::string(colon + 1) : std::string(enumerator);
}

String2EnumMap::String2EnumMap(const EnumNameTable& table)
{
    for (const auto& [value, name] : table)
        emplace(name, value); // ascending walk: an existing name keeps the smaller value
}

EnumNames::EnumNames(const char* enumName, std::initializer_list<Entry> entries)
    : mEnumName(enumName)
{
    for (const auto& [value, enumerator] : entries)
        mTable.emplace(value, stripNamespaceAndClass(enumerator));
}

const String2EnumMap& EnumNames::reverse() const
{
    std::call_once(mReverseBuilt, [this] { mReverse = std::make_unique<String2EnumMap>(mTable); });
    return *mReverse;
}

void EnumNames::print(std::ostream& os, int64_t value) const
{
    auto it = value >= INT32_MIN && value <= INT32_MAX ? mTable.find(static_cast<int32_t>(value)) : mTable.end();
    if (it != mTable.end()) {
        os << it->second;
        return;
    }
    // The number is decimal whatever the caller's stream is set to, and the caller's setting
    // stays for what it prints next.
    const std::ios::fmtflags flags = os.flags();
    os << "unknown " << mEnumName << " id (" << std::dec << value << ")";
    os.flags(flags);
}

bool EnumNames::parse(std::istream& is, int32_t& value) const
{
    std::string word;
    is >> word;
    const auto& names = reverse();
    auto it = names.find(word);
    if (it == names.end()) {
        is.setstate(std::ios::failbit);
        return false;
    }
    value = it->second;
    return true;
}

} // namespace hx
