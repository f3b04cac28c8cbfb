// What the user sees of identifiers and texts, and what he typed turned back into identifiers:
// display forms, normalisation, the e-mail test, HTML snippets, placeholders, shortening, dates
// and paths.
#include "support/OffscreenQt.h"
#include "tools/HtmlSnippets.h"
#include "tools/Identifiers.h"
#include "tools/PeerTexts.h"
#include "tools/TextForms.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UiIdentifiers, DisplayFormsGroupTheDigitsAndShowNothingForShortIds)
{
    const struct {
        QString shown;
        QString expected;
    } rows[] = {
        {tools::formatCompanyIDforUI("123456789"), "F 123 456 789"},
        {tools::formatCompanyIDforUI("1234567890"), "F 123 456 7890"},
        {tools::formatCompanyIDforUI("123456"), "F 123 456 "},
        {tools::formatCompanyIDforUI("12345"), ""},
        {tools::formatCompanyIDforUI(""), ""},
        {tools::formatSessionIDforUI("12345678"), "12 34 56 78"},
        {tools::formatSessionIDforUI("123456"), "12 34 56 "},
        {tools::formatSessionIDforUI("12345"), ""},
        {tools::formatSessionIDforUI(""), ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.shown, row.expected);
}

TEST(UiIdentifiers, EntriesAreNormalisedInPlaceAndSortedIntoCompanyIdsAndSessionNumbers)
{
    struct Row {
        bool (*test)(std::string*);
        std::string entry;
        bool isOfKind;
        std::string normalised;
    };
    const auto company = tools::extractRawCompanyID;
    const auto session = tools::isSessionID;
    const std::vector<Row> rows = {
        {company, "F 123 456 789", true, "123456789"},
        {company, "f 123 456 789", true, "123456789"},
        {company, "f12", true, "12"},
        {company, "F", true, ""}, // an ID, but empty: the caller refuses it
        {company, "123 456 789", true, "123456789"},
        {company, "1234567890", true, "1234567890"},
        {company, "12345678", false, "12345678"}, // goes to the session field
        {company, " 123 456 78 ", false, "12345678"},
        {company, "12345678901", false, "12345678901"},
        {company, "a23456789", false, "a23456789"},
        {company, "G123456789", false, "G123456789"},
        {company, "   ", false, ""},
        {company, "", false, ""},
        // Pasted white space of every ASCII kind goes too; the bytes of a no-break space stay.
        {company, "123456789\n", true, "123456789"},
        {company, "F 123\t456 789\r\n", true, "123456789"},
        {company, "123\xc2\xa0" "456789", false, "123\xc2\xa0" "456789"},
        {session, "S 12 34 56 78", true, "12345678"},
        {session, "s1", true, "1"},
        {session, "12 34 56 78", true, "12345678"},
        {session, "A2345678", false, "A2345678"},
        {session, "1234567", false, "1234567"},
        {session, "123456789", false, "123456789"},
        {session, " ", false, ""},
        {session, "12345678\n", true, "12345678"},
        {session, "\t12\v34\f56 78\r", true, "12345678"},
    };
    for (const Row& row : rows) {
        std::string entry = row.entry;
        EXPECT_EQ(row.test(&entry), row.isOfKind) << row.entry;
        EXPECT_EQ(entry, row.normalised) << row.entry;
    }
    EXPECT_FALSE(tools::extractRawCompanyID(nullptr));
    EXPECT_FALSE(tools::isSessionID(nullptr));
}

TEST(UiIdentifiers, AFieldTextLosesEveryKindOfWhiteSpaceAndKeepsAllElse)
{
    const struct {
        QString text;
        std::string kept;
    } rows[] = {
        {QString("12") + QChar(0x00A0) + "34" + QChar(0x2009) + "56\t78\r\n", "12345678"},
        {QString("F") + QChar(0x3000) + "123" + QChar(0x2028) + "456 789", "F123456789"},
        {QString::fromUtf8("S1\xef\xbc\x92\xc3\xa4"), "S1\xef\xbc\x92\xc3\xa4"}, // a full-width digit is no blank
        {QString(" \n "), ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tools::identifierFieldText(row.text), row.kept) << row.text.toStdString();
}

TEST(UiIdentifiers, AnEmailAddressIsTheWholeTextWithATopLevelDomainOfTwoToFourLetters)
{
    const struct {
        const char* text;
        bool isAddress;
    } rows[] = {
        {"max.muster#support@mail.example.info", true},
        {"a_b%c+d-e@sub.example.de", true},
        {"a@b.c", false},
        {"a@b.abcdef", false},
        {" a@b.de", false},
        {"a@b.de ", false},
        {"a@b.de\nb@c.de", false},
        {"a b@c.de", false},
        {"ab.de", false},
        {"a@b.d3", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tools::isEmailAddress(QString::fromUtf8(row.text)), row.isAddress) << row.text;
}

TEST(UiHtmlSnippets, SnippetsAreBuiltFromTheirTemplates)
{
    const struct {
        std::string built;
        std::string expected;
    } rows[] = {
        {tools::html("eins\nzwei\ndrei"), "eins<br/>zwei<br/>drei"},
        {tools::html("a < b & c"), "a < b & c"}, // nothing escaped
        {tools::color(0xff0000, std::string("Fehler")), "<font color=#ff0000>Fehler</font>"},
        {tools::color(0x00ff00, std::string()), "<font color=#00ff00></font>"},
        {tools::color(0x010203, std::string("x")), "<font color=#010203>x</font>"},
        {tools::color(0xab0000ffu, std::string("x")), "<font color=#0000ff>x</font>"}, // bits above 23 ignored
        {tools::bold("fett"), "<b>fett</b>"},
        {tools::italic("schräg"), "<i>schräg</i>"},
        {tools::alignLeftAndRight(std::string("links"), "rechts"),
         R"(<table width="100%" border=0><tr><td align="left">links</td><td align="right" >rechts</td></tr></table>)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.built, row.expected);

    EXPECT_EQ(tools::color(0xc92f06, QString::fromUtf8("Grüße")), QString::fromUtf8("<font color=#c92f06>Grüße</font>"));
    EXPECT_EQ(tools::alignLeftAndRight(QString::fromUtf8("Größe"), QString("1")).toStdString(),
              tools::alignLeftAndRight(std::string("Größe"), "1"));
    EXPECT_EQ(tools::link("open proxy auth", "hier", "#ffaa00"),
              R"(<a href="open proxy auth" style="color:#ffaa00">hier</a>)");
}

TEST(UiHtmlSnippets, LongSnippetsKeepTheirClosingTags)
{
    const std::string longText(2000, 'x');
    const QString anchor = tools::link("OPEN_MAINTENANCE_URL", QString::fromStdString(longText), "#ffaa00");
    EXPECT_EQ(anchor.size(), 2000 + int(std::string(R"(<a href="OPEN_MAINTENANCE_URL" style="color:#ffaa00"></a>)").size()));
    EXPECT_TRUE(anchor.endsWith("x</a>"));
    EXPECT_EQ(tools::bold(longText), "<b>" + longText + "</b>");
    EXPECT_EQ(tools::italic(longText).size(), 2007u);
    const std::string row = tools::alignLeftAndRight(longText, "rechts");
    EXPECT_NE(row.find(longText + R"(</td><td align="right" >rechts</td></tr></table>)"), std::string::npos);
}

TEST(UiHtmlSnippets, PlaceholdersAreReplacedEverywhereCaseSensitively)
{
    QString text = "Der Proxy $1 verlangt eine Anmeldung. $1 antwortet nicht; $A bleibt.";
    tools::replaceMacros(&text, "$1", "proxy.example:3128");
    EXPECT_EQ(text, "Der Proxy proxy.example:3128 verlangt eine Anmeldung. proxy.example:3128 antwortet nicht; $A bleibt.");
    tools::replaceMacros(&text, "$a", "nie");
    EXPECT_TRUE(text.endsWith("$A bleibt."));

    test_support::offscreenApplication();
    QLabel label("Server $1 für $2");
    tools::replaceMacros(&label, "$2", "Größe");
    EXPECT_EQ(label.text(), QString::fromUtf8("Server $1 für Größe"));
}

TEST(UiTextForms, ShorteningCountsBytesAndNeverSplitsACharacter)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const struct {
        std::string shortened;
        std::string expected;
    } rows[] = {
        {tools::shortenStringAndTrailWithDots(letters, 10), "abcdefgh.."},
        {tools::shortenStringAndFillWithDots(letters, 10), "abc...uvwxyz"},
        {tools::shortenStringAndTrailWithDots(letters, 26), letters},
        {tools::shortenStringAndFillWithDots(letters, 26), letters},
        {tools::shortenStringAndTrailWithDots(letters, 25), "abcdefghijklmnopqrstuvw.."},
        {tools::shortenStringAndFillWithDots(letters, 20), "abcdefgh...pqrstuvwxyz"}, // 22 in all
        {tools::shortenStringAndTrailWithDots("", 0), ""},
        // "ä" is two bytes: a cut inside it backs off to its start
        {tools::shortenStringAndTrailWithDots("abcäöü", 6), "abc.."},
        {tools::shortenStringAndTrailWithDots("abcäöü", 7), "abcä.."},
        {tools::shortenStringAndFillWithDots("aäöüabcdefgh", 12), "aä...bcdefgh"},
        {tools::shortenStringAndFillWithDots("abcdefghijäöü", 8), "ab...öü"},
        {tools::shortenStringAndFillWithDots("äöüabcdefäöü", 12), "äö...fäöü"},
        // limits the callers never pass still give a short text
        {tools::shortenStringAndTrailWithDots(letters, 1), ".."},
        {tools::shortenStringAndFillWithDots(letters, 2), "...yz"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.shortened, row.expected);
}

TEST(UiTextForms, DatesAreWrittenInEnglishAndPathsEndWithASlash)
{
    EXPECT_EQ(tools::readableDate("2026-12-17T02:03:04"), "Thu Dec 17 02:03:04 2026");
    EXPECT_EQ(tools::readableDate("2026-03-01T14:00:00Z"), "Sun Mar 1 14:00:00 2026 GMT");
    EXPECT_EQ(tools::readableDate("2026-03-01T14:00:00+01:30"), "Sun Mar 1 14:00:00 2026 GMT+0130");
    EXPECT_EQ(tools::readableDate("17.12.2026 02:03"), "");
    EXPECT_EQ(tools::readableDate(""), "");

    const struct {
        QString path;
        QString expected;
    } rows[] = {
        {"C:\\tmp\\x", "C:/tmp/x/"},
        {"a/b/", "a/b/"},
        {"a\\", "a/"},
        {"", "/"},
    };
    for (auto row : rows) {
        tools::makePathQtConform(row.path);
        EXPECT_EQ(row.path, row.expected);
    }
}

// Every control that turns the text after it shows, from the first embedding to the last
// isolate; its neighbours and the marks that turn nothing stay as they are.
TEST(UiPeerTexts, TheControlsThatTurnTheTextAfterThemShowAndAllElseStays)
{
    for (const ushort code : {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069}) {
        const QString shown = tools::withDirectionControlsVisible(QString("a") + QChar(code) + "b");
        EXPECT_EQ(shown, "a[U+" + QString::number(code, 16).toUpper() + "]b") << std::hex << code;
    }
    for (const ushort code : {0x2029, 0x202F, 0x2065, 0x206A, 0x200E, 0x200F, 0x061C}) {
        const QString text = QString("a") + QChar(code) + "b";
        EXPECT_EQ(tools::withDirectionControlsVisible(text), text) << std::hex << code;
    }
    // A name that would close the isolate early stays inside it.
    EXPECT_EQ(tools::peerPartOfSentence(QString("Bo") + QChar(0x2069) + "x"),
              QChar(0x2068) + QString("Bo[U+2069]x") + QChar(0x2069));
    EXPECT_EQ(tools::leftToRightSentence("Satz"), QChar(0x200E) + QString("Satz"));
}

} // namespace
