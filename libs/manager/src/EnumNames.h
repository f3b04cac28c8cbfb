#pragma once
// The naming convention of every enumeration with printable names: a value-to-name table,
// a reverse table built on the first parse, and one fixed text for unknown values.

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace hx {

// The part after the last ':' of an enumerator as written in the source
// ("TopLevelWindowInfo::NoChange" gives "NoChange").
std::string stripNamespaceAndClass(const char* enumerator);

using EnumNameTable = std::map<int32_t, std::string>;

// Name-to-value map; a name shared by two values maps to the smaller value.
class String2EnumMap : public std::map<std::string, int32_t> {
public:
    explicit String2EnumMap(const EnumNameTable& table);
};

class EnumNames {
public:
    using Entry = std::pair<int32_t, const char*>;

    // Entries are taken in list order; the first name listed for a value is kept.
    EnumNames(const char* enumName, std::initializer_list<Entry> entries);

    const EnumNameTable& table() const { return mTable; }
    const String2EnumMap& reverse() const;

    // Writes the name, or "unknown <enum> id (<value>)".
    void print(std::ostream& os, int64_t value) const;
    // Reads one word; on an unknown word sets the fail state and leaves value unchanged.
    bool parse(std::istream& is, int32_t& value) const;

private:
    std::string mEnumName;
    EnumNameTable mTable;
    mutable std::once_flag mReverseBuilt;
    mutable std::unique_ptr<String2EnumMap> mReverse;
};

} // namespace hx

// Stream operators for an enumeration E with a function `const hx::EnumNames& enumNames(E)`
// found by argument-dependent lookup.
#define HX_ENUM_STREAM_OPERATORS(E)                                                   \
    inline std::ostream& operator<<(std::ostream& os, E value)                        \
    {                                                                                 \
        enumNames(value).print(os, static_cast<int64_t>(value));                      \
        return os;                                                                    \
    }                                                                                 \
    inline std::istream& operator>>(std::istream& is, E& value)                       \
    {                                                                                 \
        int32_t raw = static_cast<int32_t>(value);                                    \
        if (enumNames(value).parse(is, raw))                                          \
            value = static_cast<E>(raw);                                              \
        return is;                                                                    \
    }
