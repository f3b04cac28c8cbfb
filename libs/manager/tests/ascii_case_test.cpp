#include "tools/AsciiCase.h"

#include "support/CompiledLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each check runs in the C locale and again under a Turkish one, where the C library's own
// mapping leaves 'I' and lower-cases no other byte of "İ" (C4 B0) either.
void checkAsciiCase()
{
    EXPECT_EQ(hx::tools::asciiLower("PROXY-AUTHENTICATE: BASIC"), "proxy-authenticate: basic");
    EXPECT_EQ(hx::tools::asciiUpper("builtin.txt"), "BUILTIN.TXT");
    // Bytes outside A-Z and a-z stay: UTF-8 ("Ä", "İ", "ı") and Latin-1 letters, digits, signs.
    EXPECT_EQ(hx::tools::asciiLower("\xc3\x84\xc4\xb0\xc4\xb1\xc0\xe9@[`{ 09"), "\xc3\x84\xc4\xb0\xc4\xb1\xc0\xe9@[`{ 09");
    EXPECT_EQ(hx::tools::asciiUpper("\xc3\xa4\xc4\xb1\xe9\xff@[`{ 09"), "\xc3\xa4\xc4\xb1\xe9\xff@[`{ 09");
    EXPECT_TRUE(hx::tools::equalsAsciiNoCase("LightDM", "lightdm"));
    EXPECT_TRUE(hx::tools::equalsAsciiNoCase("", ""));
    EXPECT_FALSE(hx::tools::equalsAsciiNoCase("light", "lightdm"));
    EXPECT_FALSE(hx::tools::equalsAsciiNoCase("\xc3\x84", "\xc3\xa4")); // Ä and ä: not ASCII
    EXPECT_FALSE(hx::tools::equalsAsciiNoCase("@", "`"));               // 0x40 and 0x60: no letters
}

} // namespace

TEST(AsciiCase, MapsOnlyAsciiLettersInEveryLocale)
{
    checkAsciiCase();
    const test_support::TurkishCaseLocale turkish;
    if (!turkish.active())
        GTEST_SKIP() << turkish.whyNot();
    checkAsciiCase();
}
