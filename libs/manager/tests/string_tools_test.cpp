#include "tools/BitTools.h"
#include "tools/HexDigit.h"
#include "tools/MemoryDump.h"
#include "tools/StringTools.h"
#include "tools/TextEncoding.h"
#include "tools/Wildcard.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

// Every byte, beyond ASCII too: only 0-9, a-f and A-F are digits, of their values.
TEST(StringTools, HexDigitValuesOfEveryByte)
{
    const std::string digits = "0123456789abcdef";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const std::size_t lower = digits.find(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte));
        const int expected = lower != std::string::npos ? static_cast<int>(lower) : -1;
        EXPECT_EQ(hx::tools::hexDigitValue(c), expected) << "byte " << byte;
    }
}

TEST(StringTools, TrimCharacterAndSetForms)
{
    EXPECT_EQ(std::str_trim("xxaxbxx", 'x'), "axb");
    EXPECT_EQ(std::str_trim("xxxx", 'x'), "");
    EXPECT_EQ(std::str_trim("", 'x'), "");
    // Each character of the set goes only where it is outermost at its own turn.
    EXPECT_EQ(std::str_trim("ba-ab", std::string("ab")), "a-a");
    EXPECT_EQ(std::str_trim("'\"x\"'", std::string("'\"")), "x");
    // The mixed form takes every character of the set at either end, in any order.
    EXPECT_EQ(std::str_trim_all("ba-ab", "ab"), "-");
    EXPECT_EQ(std::str_trim_all("'x'\n", "'\n"), "x");
    EXPECT_EQ(std::str_trim_all("'\n'", "'\n"), "");
}

TEST(StringTools, SplitTrimsAndDropsEmptyPieces)
{
    struct Case {
        std::string text, delimiters, trim;
        std::deque<std::string> pieces;
    };
    const Case cases[] = {
        {"", ",", "", {}},
        {",,", ",", "", {}},
        {" a ", ",", " ", {"a"}},
        {" user ~~ a b ~\tc\r\n", "~", " \r\n\t", {"user", "a b", "c"}},
        {"a,b;c", ",;", "", {"a", "b", "c"}},
        {"a,b", "", "", {"a,b"}},
    };
    for (const Case& c : cases) {
        std::deque<std::string> out{"stale"};
        std::str_split(out, c.text, c.delimiters, c.trim);
        EXPECT_EQ(out, c.pieces) << c.text;
    }
}

TEST(StringTools, FirstWordOrPhraseAndQuotes)
{
    EXPECT_EQ(std::find_first_string("  \"a phrase\" word"), "a phrase");
    EXPECT_EQ(std::find_first_string(" first second"), "first");
    EXPECT_EQ(std::find_first_string("  "), "");
    EXPECT_EQ(std::find_first_string("\"open phrase"), "open phrase");

    EXPECT_EQ(std::removeQuotationMarks("\"'x'\""), "x");
    EXPECT_EQ(std::addQuotationMarks(""), "");
    EXPECT_EQ(std::addQuotationMarks("'single'"), "\"single\"");
    EXPECT_EQ(std::addQuotationMarks("plain"), "\"plain\"");
}

TEST(StringTools, CountingFromAPosition)
{
    EXPECT_EQ(std::find_all_of("a.b.c.", '.', 0), 3u);
    EXPECT_EQ(std::find_all_of("a.b.c.", '.', 2), 2u);
    EXPECT_EQ(std::find_all_of("a.b", '.', 10), 0u);
    EXPECT_EQ(std::has_less_than("a.b.c.", '.', 2, 0), 2u);
    EXPECT_EQ(std::has_less_than("a.b.c.", '.', 5, 3), 2u);
}

TEST(StringTools, CharacterReplacementFromAPosition)
{
    std::string text = "a/b\\c/d";
    std::replace(text, "/\\", '_', 2);
    EXPECT_EQ(text, "a/b_c_d");
    std::replace(text, "", '#', 0);
    std::replace(text, "a", '#', 99);
    EXPECT_EQ(text, "a/b_c_d");
    std::string withZero("a\0b", 3);
    std::replace(withZero, "x", '#', 0); // the set's terminator is no member
    EXPECT_EQ(withZero, std::string("a\0b", 3));
}

TEST(StringTools, MapReplacementSearchesProducedTextAgain)
{
    const std::map<std::string, std::string> escapeTilde{{"~", "{TILDE}"}};
    const std::map<std::string, std::string> unescapeTilde{{"{TILDE}", "~"}};
    const std::string escaped = std::replace("a~b~~c", escapeTilde);
    EXPECT_EQ(escaped, "a{TILDE}b{TILDE}{TILDE}c");
    EXPECT_EQ(std::replace(escaped, unescapeTilde), "a~b~~c");
    EXPECT_EQ(std::replace("a    b", {{"  ", " "}}), "a b");
    EXPECT_EQ(std::replace("xa~", escapeTilde, 3), "xa~");
    EXPECT_EQ(std::replace("x", {{"x", "yyyy"}, {"y", "z"}}), "zzzz");
}

TEST(StringTools, MapReplacementEndsWhenValuesRecreateKeys)
{
    const std::string grown = std::replace("a", {{"a", "ab"}});
    EXPECT_EQ(grown.substr(0, 2), "ab");
    // A value that makes each pass a million times longer stops at the result's 4 MiB bound.
    const std::string huge = std::replace("a", {{"a", std::string(size_t(1) << 20, 'a')}});
    EXPECT_GE(huge.size(), size_t(1) << 20);
    EXPECT_LE(huge.size(), size_t(4) << 20);
    const std::string swapped = std::replace("ab", {{"a", "b"}, {"b", "a"}});
    EXPECT_EQ(swapped.size(), 2u);
    EXPECT_EQ(std::replace("abc", {{"", "x"}}), "abc");
}

TEST(StringTools, FinalCharacterOfAFormatBuffer)
{
    char buffer[8] = "abcdefg";
    EXPECT_EQ(hx::basic_service::set_final_char(buffer, 4), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(hx::basic_service::set_final_char(buffer, 0), 0);
}

TEST(Wildcard, MatchesWholeTexts)
{
    struct Case {
        std::string text, pattern;
        bool matches;
    };
    const Case cases[] = {
        {"abc", "a*", true},    {"abc", "*c", true},     {"abc", "a?c", true},   {"abc", "*", true},
        {"", "*", true},        {"abc", "A*", false},    {"abc", "", false},     {"", "", true},
        {"abc", "ab", false},   {"abc", "abcd", false},  {"abc", "a*b*c*", true}, {"aXbYc", "a*b?c", true},
        {"mississippi", "*sip*", true}, {"mississippi", "m*iss*pi", true}, {"ab", "?", false}, {"a", "?*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hx::basic_service::EqualsWildcard(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;

    EXPECT_TRUE(hx::basic_service::EqualsWildcard("lib.so", std::set<std::string>{"*.dll", "*.so"}));
    EXPECT_FALSE(hx::basic_service::EqualsWildcard("lib.so", std::set<std::string>{}));
}

TEST(BitTools, CountsAndIndexes)
{
    EXPECT_EQ(std::distance(0xFFFFFFFFul), 32);
    EXPECT_EQ(std::distance(0x1FFFFFFFFul), 32); // only the low 32 bits count
    EXPECT_EQ(std::leadingOne(0), 0);
    EXPECT_EQ(std::leadingOne(1), 0);
    EXPECT_EQ(std::leadingOne(1024), 10);
    EXPECT_EQ(std::leadingOne(1025), 10);
    EXPECT_EQ(std::lowestOne(0), -1);
    EXPECT_EQ(std::lowestOne(8), 3);
    EXPECT_EQ(std::lowestOne(1ull << 40), 31);
}

TEST(MemoryDump, LinesOfHexAndCharacters)
{
    const unsigned char bytes[] = {0x41, 0x42, 0x0A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
    std::ostringstream address;
    address << std::hex << std::setfill('0') << std::setw(8) << reinterpret_cast<uintptr_t>(bytes);
    std::ostringstream second;
    second << std::hex << std::setfill('0') << std::setw(8) << reinterpret_cast<uintptr_t>(bytes + 4);

    std::ostringstream partial;
    partial.fill('*');
    std::dumpMemory(partial, bytes, 3, 4) << 255;
    EXPECT_EQ(partial.str(), " 0x" + address.str() + ": 41 42 0a ??   ....\n255");
    EXPECT_EQ(partial.fill(), '*');

    std::ostringstream lines;
    std::dumpMemory(lines, bytes, 8, 4);
    EXPECT_EQ(lines.str(), " 0x" + address.str() + ": 41 42 0a 43   AB.C\n     0x" + second.str() + ": 44 45 46 47   DEFG\n");

    std::ostringstream empty;
    std::dumpMemory(empty, bytes, 0, 4);
    EXPECT_EQ(empty.str(), "\n");
}

TEST(TextEncoding, Md5OfTrimmedLowerCaseLatin1)
{
    EXPECT_EQ(hx::basic_service::getMD5HashAsHex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hx::basic_service::getMD5HashAsHex("  ABC\t\n"), "900150983cd24fb0d6963f7d28e17f72");
    // "ä" in UTF-8 is hashed as its one Latin-1 byte 0xE4.
    EXPECT_EQ(hx::basic_service::getMD5HashAsHex("\xC3\x84"), hx::basic_service::getMD5HashAsHex("\xC3\xA4"));
}

TEST(TextEncoding, LocalEightBitAndUtf8)
{
    QTextCodec* previous = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    EXPECT_EQ(hx::AnsiToUtf8("gr\xFC\xDF"), "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(hx::Utf8ToAnsi("gr\xC3\xBC\xC3\x9F"), "gr\xFC\xDF");
    EXPECT_EQ(hx::AnsiToUtf8(std::string("ab\0cd", 5)), "ab");
    QTextCodec::setCodecForLocale(previous);
}
