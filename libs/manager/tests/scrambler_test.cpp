#include "mem/Base64.h"
#include "tools/Scrambler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kTexts[] = {"", "a", "secret", "p\xC3\xA4ssw\xC3\xB6rt", std::string("zero\0byte", 9),
                              "~starts with the marker", std::string(300, 'x')};

} // namespace

TEST(Scrambler, RoundTripsEveryText)
{
    for (const std::string& text : kTexts) {
        for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
            const std::string scrambled = hx::encrypt(text, seed);
            EXPECT_TRUE(hx::isDecrypted(scrambled)) << scrambled;
            EXPECT_EQ(hx::decrypt(scrambled), text) << scrambled;
        }
        EXPECT_EQ(hx::decrypt(hx::encrypt(text, int32_t{-7})), text);
    }
}

TEST(Scrambler, FormIsMarkerBase64OfBytesAndLittleEndianSeed)
{
    const std::string empty = hx::encrypt(std::string(), 0x04030201u);
    ASSERT_EQ(empty.size(), 9u);
    EXPECT_EQ(empty, "~AQIDBA==");

    const std::string block = hx::mem::Base64::decodeText(hx::encrypt("hello", 0xA1B2C3D4u).substr(1));
    ASSERT_EQ(block.size(), 9u);
    EXPECT_EQ(block.substr(5), "\xD4\xC3\xB2\xA1");
    EXPECT_NE(block.substr(0, 5), "hello");
}

TEST(Scrambler, ReadsStoredValues)
{
    // A stored value worked out by hand from the form (seed 492640, key bytes x mod 251 of the
    // minimal standard generator), once on one line and once wrapped with line feeds.
    EXPECT_EQ(hx::decrypt("~t1cYn1ScANnvYIQHAA=="), "portal-pw");
    EXPECT_EQ(hx::decrypt("~t1cYn1Sc\nANnvYIQH\nAA==\n"), "portal-pw");
    EXPECT_EQ(hx::encrypt("portal-pw", 492640u), "~t1cYn1ScANnvYIQHAA==");
}

TEST(Scrambler, PlainTextsPassUnchanged)
{
    // Plain passwords may begin with "~": only a well-formed scrambled text is unscrambled.
    for (const std::string plain : {"", "plain", "~", "~pw", "~abcd", "~abc=defg", "~ab cd efgh", "~AAAAAA==="}) {
        EXPECT_FALSE(hx::isDecrypted(plain)) << plain;
        EXPECT_EQ(hx::decrypt(plain), plain);
    }
}
