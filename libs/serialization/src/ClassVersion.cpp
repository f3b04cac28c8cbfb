/*
 * Turns a class name and two revision texts into a checksum id and two four-part numbers, and
 * prints them. The constructor does all the parsing, so later calls only read stored values.
 */
#include "ClassVersion.h"

#include "log/FullLog.h"
#include "mem/Crc.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace sl {

namespace {

ClassVersion::Numbers scanRevision(const char* text)
{
    unsigned n[4] = {0, 0, 0, 0};
    char word[34];
    // The width 33 leaves room for the terminator in word. "Revision: 1.29 $" fills 1 and 29, then
    // stops at the blank where a '.' is needed, giving 1.29.0.0.
    if (text)
        std::sscanf(text, "%33s%u.%u.%u.%u", word, &n[0], &n[1], &n[2], &n[3]);
    return {static_cast<uint16_t>(n[0]), static_cast<uint16_t>(n[1]), static_cast<uint16_t>(n[2]),
            static_cast<uint16_t>(n[3])};
}

uint16_t crcOfName(const char* name)
{
    hx::Crc16 crc;
    // A null name yields the checksum's starting value.
    return name ? crc.crc16_update(name, std::strlen(name)) : crc.value();
}

void writeNumbers(std::ostream& os, const ClassVersion::Numbers& numbers)
{
    os << numbers[0] << '.' << numbers[1] << '.' << numbers[2] << '.' << numbers[3];
}

} // namespace

ClassVersion::ClassVersion(Type type, const char* className, const char* versionText, const char* compatibleText)
    : mClassId(crcOfName(className)),
      mVersion(scanRevision(versionText)),
      mCompatibleTo(scanRevision(compatibleText)),
      mType(type)
{
}

std::ostream& operator<<(std::ostream& os, const ClassVersion& version)
{
    // Back to decimal before the version numbers, or 29 would print as 1d.
    os << "class_id: 0x" << std::hex << version.classId() << std::dec << ",\n";
    os << hx::tab << " version: ";
    writeNumbers(os, version.version());
    os << '\n' << hx::tab << " compatible to: ";
    writeNumbers(os, version.compatibleTo());
    return os;
}

} // namespace sl
