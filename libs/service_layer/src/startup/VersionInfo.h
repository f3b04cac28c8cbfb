#pragma once
// melko::VersionInfo: a four-part version number ("1.2.3.4", "*" for any version) of the
// program, update packages and their items and serialized records. A plain value, copied
// freely between threads. Order is plain lexicographic order: "*" has no meaning of its own
// there, callers that treat it as a wildcard test isAny first.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace melko {

class VersionInfo {
public:
    // The largest value a bound takes for a missing part.
    static constexpr int32_t cMaxPart = 0x7FFFFFFF;

    // All four parts unset (-1).
    VersionInfo() = default;
    VersionInfo(int32_t a, int32_t b, int32_t c, int32_t d) : mParts{a, b, c, d} {}

    void reset();
    // Up to four numbers separated by points; parts the text does not give stay -1. Numbers
    // are kept as 32-bit values: above 2147483647 they turn negative, 4294967295 and anything
    // larger read as -1 (unset).
    void readVersion(const std::string& text);
    // readVersion, then missing second to fourth parts become 0 (a lower bound).
    void initMin(const std::string& text);
    // readVersion, then missing second to fourth parts become 2147483647 (an upper bound).
    void initMax(const std::string& text);
    static VersionInfo createMinVersion(const std::string& text);
    static VersionInfo createMaxVersion(const std::string& text);

    // index 0 to 3; other indexes change nothing.
    void set(unsigned index, unsigned value);
    int32_t part(unsigned index) const { return index < 4 ? mParts[index] : -1; }
    // Four elements, in order; a null out does nothing.
    void copy(std::vector<int>* out) const;

    // "*" for the wildcard, else "a.b.c.d" with unset parts as -1.
    std::string asString() const;
    static std::string asString(int a, int b, int c, int d);

    bool isAny() const;
    bool isValid() const;
    bool isPrecise() const;
    bool less(const VersionInfo& other) const;
    bool operator==(const VersionInfo& other) const;
    bool operator!=(const VersionInfo& other) const { return !(*this == other); }

private:
    void fillMissingBounds(int32_t value);

    int32_t mParts[4] = {-1, -1, -1, -1};
};

std::ostream& operator<<(std::ostream& os, const VersionInfo& version);

} // namespace melko
