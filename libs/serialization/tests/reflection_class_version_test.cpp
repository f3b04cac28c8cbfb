#include "ClassVersion.h"
#include "log/FullLog.h"
#include "mem/Crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using sl::ClassVersion;

namespace {

struct RevisionCase {
    const char* text;
    ClassVersion::Numbers numbers;
};

void PrintTo(const RevisionCase& c, std::ostream* os)
{
    *os << '"' << (c.text ? c.text : "(null)") << '"';
}

class RevisionTexts : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(RevisionTexts, ScanLikeScanf)
{
    const ClassVersion version(ClassVersion::ReflectedClass, "Any", GetParam().text, GetParam().text);
    EXPECT_EQ(version.version(), GetParam().numbers);
    EXPECT_EQ(version.compatibleTo(), GetParam().numbers);
}

INSTANTIATE_TEST_SUITE_P(
    ClassVersion, RevisionTexts,
    ::testing::Values(RevisionCase{"Revision: 1.29 $", {1, 29, 0, 0}}, RevisionCase{"Revision: $", {0, 0, 0, 0}},
                      RevisionCase{"Revision: 65537.2.3.4 $", {1, 2, 3, 4}}, RevisionCase{"", {0, 0, 0, 0}},
                      RevisionCase{"v 7.8.x.9", {7, 8, 0, 0}}, RevisionCase{nullptr, {0, 0, 0, 0}},
                      // a first word longer than 33 characters leaves its rest where a number belongs
                      RevisionCase{"0123456789012345678901234567890123 1.2", {3, 0, 0, 0}}));

TEST(ClassVersion, ClassIdIsTheCrcOfTheUnqualifiedName)
{
    hx::Crc16 crc;
    const uint16_t expected = crc.crc16_update("IProperty", std::strlen("IProperty"));
    const ClassVersion a(ClassVersion::ReflectedClass, "IProperty", "Revision: 1.29 $", "Revision: 1.29 $");
    const ClassVersion b(ClassVersion::ReflectedClass, "IProperty", "", "");
    EXPECT_EQ(a.classId(), expected);
    EXPECT_EQ(a.classId(), b.classId());
    EXPECT_EQ(a.type(), 64);
}

TEST(ClassVersion, TextFormIsIndentedAndLeavesDecimal)
{
    const ClassVersion version(ClassVersion::ReflectedClass, "X", "Revision: 1.29 $", "Revision: 2.3.4.5");
    hx::FullLog::pushTab(1);
    std::ostringstream text;
    text << version << ' ' << 255;
    hx::FullLog::popTab();
    std::ostringstream id;
    id << std::hex << version.classId();
    EXPECT_EQ(text.str(), "class_id: 0x" + id.str() + ",\n     version: 1.29.0.0\n     compatible to: 2.3.4.5 255");
}

} // namespace
