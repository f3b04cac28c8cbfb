#pragma once
// The version record every reflected class attaches to its type record: a numeric class id
// and two four-part version numbers read from revision texts. Informational only: nothing
// sends, compares or checks it; the diagnostic text of a type record prints it.

#include <array>
#include <cstdint>
#include <iosfwd>

namespace sl {

class ClassVersion {
public:
    enum Type : int32_t { ReflectedClass = 64 };

    using Numbers = std::array<uint16_t, 4>;

    // The texts look like "Revision: 1.29 $": a first word, then up to four numbers joined
    // by '.'; numbers not found are 0 and each keeps its low 16 bits.
    ClassVersion(Type type, const char* className, const char* versionText, const char* compatibleText);

    // CRC-16 of the class name's bytes: equal for equal names in different namespaces.
    uint16_t classId() const { return mClassId; }
    const Numbers& version() const { return mVersion; }
    const Numbers& compatibleTo() const { return mCompatibleTo; }
    Type type() const { return mType; }

private:
    uint16_t mClassId;
    Numbers mVersion;
    Numbers mCompatibleTo;
    Type mType;
};

// "class_id: 0x<hex>," then the indented version and compatibility lines; no final line end.
std::ostream& operator<<(std::ostream& os, const ClassVersion& version);

} // namespace sl
