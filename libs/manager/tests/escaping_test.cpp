#include "tools/Escaping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Converter = void (*)(std::string&, const std::string&);

std::string convert(Converter converter, const std::string& text)
{
    std::string out;
    converter(out, text);
    return out;
}

std::string toXml(const std::string& text) { return convert(std::makeStringXMLConform, text); }
std::string fromXml(const std::string& text) { return convert(std::makeStringFromXMLConformToNormal, text); }
std::string toHtml(const std::string& text) { return convert(std::makeStringHTMLConform, text); }
std::string fromHtml(const std::string& text) { return convert(std::makeStringFromHTMLConformToNormal, text); }

} // namespace

TEST(Escaping, XmlEntitiesInTableOrder)
{
    EXPECT_EQ(toXml("a&b'c\"d<e>f\ng"), "a&amp;b&apos;c&quot;d&lt;e&gt;f&#xA;g");
    EXPECT_EQ(toXml("x\xB2 y\xB3"), "x&sup2; y&sup3;");
    EXPECT_EQ(toXml(std::string("cut\0here", 8)), "cut");
    EXPECT_EQ(fromXml("a&amp;b&apos;c&quot;d&lt;e&gt;f&#xA;g&sup2;"), "a&b'c\"d<e>f\ng\xB2");
}

TEST(Escaping, XmlRoundTripKeepsEntityTexts)
{
    for (const std::string text : {"&lt;", "&amp;lt;", "a &amp; b", "&&;;", "<&quot;>", "&sup2;\xB2"}) {
        EXPECT_EQ(fromXml(toXml(text)), text) << text;
    }
    EXPECT_EQ(fromXml("&amp;lt;"), "&lt;");
}

TEST(Escaping, Utf8CharactersStayIntact)
{
    // "г" (D0 B3), "²" (C2 B2) and "ⲳ" (E2 B2 B3) carry the bytes of the Latin-1 superscripts.
    const std::string utf8 = "\xD0\xB3 \xC2\xB2 \xE2\xB2\xB3 <";
    EXPECT_EQ(toXml(utf8), "\xD0\xB3 \xC2\xB2 \xE2\xB2\xB3 &lt;");
    EXPECT_EQ(fromXml(toXml(utf8)), utf8);
    // A byte that is no part of a well-formed character is a Latin-1 superscript.
    EXPECT_EQ(toXml("\xE0\xB2 \xC0\xB3"), "\xE0&sup2; \xC0&sup3;");
}

TEST(Escaping, HtmlEntitiesAndLineBreaks)
{
    EXPECT_EQ(toHtml("a&b'c\"d<e>f\ng\xB2"), "a&amp;b&#39;c&quot;d&lt;e&gt;f<br/>g\xB2");
    EXPECT_EQ(fromHtml("a&amp;b&#39;c&quot;d&lt;e&gt;f<br/>g"), "a&b'c\"d<e>f\ng");
    for (const std::string text : {"<br/>", "&amp;#39;", "line\nline"})
        EXPECT_EQ(fromHtml(toHtml(text)), text) << text;
}

TEST(Escaping, PointerFormsStopAtZeroOrLength)
{
    std::string out;
    const char text[] = {'a', '<', 'b', 'c'}; // no terminator
    std::makeStringXMLConform(out, text, 3);
    EXPECT_EQ(out, "a&lt;b");
    std::makeStringHTMLConform(out, "x\ny\0z", 10);
    EXPECT_EQ(out, "x<br/>y");
    // A lead byte at the very end of a buffer without a terminator: nothing past it is read.
    const auto cutShort = std::make_unique<char[]>(2);
    cutShort[0] = 'a';
    cutShort[1] = '\xE1';
    std::makeStringXMLConform(out, cutShort.get(), 2);
    EXPECT_EQ(out, "a\xE1");
    std::makeStringHTMLConform(out, cutShort.get(), 2);
    EXPECT_EQ(out, "a\xE1");
}

TEST(Escaping, BytesXmlCannotCarryBecomeReplacementCharacters)
{
    const std::string R = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Anna\x01\x1b[31m\x7f", "Anna" + R + R + "[31m" + R},
        {std::string("a\0b", 3), "a" + R + "b"},
        {"pc-J\xfcrgen", "pc-J" + R + "rgen"},
        // A cut-off character, an overlong form and a surrogate: each byte on its own.
        {"\xE2\x82 \xC0\xAF \xED\xA0\x80", R + R + " " + R + R + " " + R + R + R},
        // Overlong three- and four-byte forms (an overlong "<" among them), and one beyond U+10FFFF.
        {"\xE0\x80\xBC \xF0\x80\x80\x80 \xF4\x90\x80\x80", R + R + R + " " + R + R + R + R + " " + R + R + R + R},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        // Well-formed, but no characters of XML.
        {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF", "a" + R + "b" + R},
        {"\xEF\xBF\xBD \xF4\x8F\xBF\xBF", "\xEF\xBF\xBD \xF4\x8F\xBF\xBF"},
        {"J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80 <&>", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80 <&>"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(hx::tools::withXmlCharactersOnly(text), expected) << text;
}
