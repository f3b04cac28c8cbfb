// Postings and chat records: the display texts, merged in one pass; the text forms of the
// posting types; postings and chat records in both message encodings, as stored and sent by
// other clients, with times in each of the date-time texts the messages carry.
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/chat/Posting.h"
#include "support/MessageEncodings.h"
#include "tools/TextConversion.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace application::dm;
using test_support::Encoding;

namespace {

SmartPtr<Posting> posting(PostType type, const std::string& sender, const DateTime& time,
                          const std::vector<std::string>& tokens, const std::string& text = "",
                          const std::string& identity = "")
{
    SmartPtr<Posting> made(new Posting);
    made->postType = type;
    made->senderName = sender;
    made->time = time;
    made->tokens = tokens;
    made->setPostingText(text);
    made->senderIdentity = identity;
    return made;
}

void expectSameFields(const Posting& read, const Posting& written)
{
    EXPECT_EQ(read.postType, written.postType);
    EXPECT_EQ(read.senderName, written.senderName);
    EXPECT_EQ(read.text, written.text);
    EXPECT_EQ(read.time.totalMs(), written.time.totalMs());
    EXPECT_EQ(read.tokens, written.tokens);
    EXPECT_EQ(read.senderIdentity, written.senderIdentity);
}

// Keys and postings in key order.
std::vector<std::string> entriesOf(const ChatRecord& record)
{
    std::vector<std::string> entries;
    for (const auto& [key, post] : record)
        entries.push_back(std::to_string(key.first.totalMs()) + " " + key.second + ": " +
                          (post ? post->postingText() : std::string("(none)")));
    return entries;
}

// Sets a zone east of UTC for one test and restores the process's own afterwards.
class ZoneEastOfUtc {
public:
    ZoneEastOfUtc()
    {
        const char* old = std::getenv("TZ");
        mHad = old != nullptr;
        mSaved = old ? old : "";
        ::setenv("TZ", "XYZ-2", 1);
        ::tzset();
    }
    ~ZoneEastOfUtc()
    {
        if (mHad)
            ::setenv("TZ", mSaved.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool mHad = false;
    std::string mSaved;
};

const DateTime cMorning(1709629507, 42); // 2024-03-05T09:05:07.042Z

} // namespace

TEST(PostingDisplayText, MergedInOnePassAndChatTextsShownAsWritten)
{
    struct Row {
        const char* what;
        PostType type;
        const char* text;
        std::vector<std::string> tokens;
        const char* shown;
    };
    const Row rows[] = {
        {"log text with %1 and %2, event number last",
         LOG,
         "",
         {"bericht.pdf", "Anna Berg", "0"},
         "bericht.pdf wird vom Supporter zu Anna Berg übertragen."},
        {"log text with %0", LOG, "", {"Bernd", "11"}, "Anfrage für Beitritt der Fernwartung an Bernd gestellt."},
        {"log text with %1 to %3",
         LOG,
         "",
         {"Anna", "system.nfo", "Bernd", "29"},
         "Anna hat die Systeminformationen (system.nfo) von Bernd erhalten."},
        {"log text naming %2 before %1",
         LOG,
         "",
         {"Bernd", "tool.sh", "49"},
         "Die Ausführung von 'tool.sh' wird bei Teilnehmer 'Bernd' gestartet."},
        {"second argument with a leading blank",
         LOG,
         "",
         {"Anna", " Kein Zugriff", "33"},
         "Die Tellix bei Anna konnten nicht aktiviert werden. Kein Zugriff"},
        {"second argument without a leading blank",
         LOG,
         "",
         {"Anna", "Kein Zugriff", "33"},
         "Die Tellix bei Anna konnten nicht aktiviert werden.Kein Zugriff"},
        {"the event number fills the one marker more than the arguments",
         LOG,
         "",
         {"Anna", "33"},
         "Die Tellix bei Anna konnten nicht aktiviert werden.33"},
        {"first token holding %2", LOG, "", {"%2.txt", "Anna", "0"}, "%2.txt wird vom Supporter zu Anna übertragen."},
        {"first token holding %1", LOG, "", {"Anna %1", "Bernd", "23"}, "Anna %1 steuert das System von Bernd fern."},
        {"second token holding %1 and %2",
         LOG,
         "",
         {"Anna", "%1 und %2", "23"},
         "Anna steuert das System von %1 und %2 fern."},
        {"names with non-ASCII letters",
         LOG,
         "",
         {"Jürgen Øster-Łukasz 李雷", "6"},
         "Jürgen Øster-Łukasz 李雷 ist der Fernwartung beigetreten."},
        {"an event number without text",
         LOG,
         "",
         {"Anna", "77"},
         "Unbekannte Log-Ereignis-ID: 77. Bitte updaten Sie das quvenal Modul."},
        {"a last token that is no number reads as event 0",
         LOG,
         "",
         {"Anna", "x"},
         "Anna wird vom Supporter zu x übertragen."},
        {"a log posting without tokens", LOG, "stray", {}, ""},
        {"chat line with markers", CHAT, "%1 kostet 5%", {"-1"}, "%1 kostet 5%"},
        {"chat line with other markers", CHAT, "Grüße an %L2 und %0!", {"Anna", "-1"}, "Grüße an %L2 und %0!"},
        {"comment",
         COMMENT,
         "Fernwartungskommentar: Drucker 100%1 defekt",
         {"standard0", "0", "Drucker 100%1 defekt", "-1"},
         "Fernwartungskommentar: Drucker 100%1 defekt"},
        {"type UNKNOWN", UNKNOWN, "%1 Text", {"Anna", "4"}, ""},
        {"type 7", static_cast<PostType>(7), "Text", {"Anna", "4"}, ""},
    };
    for (const Row& row : rows) {
        const SmartPtr<Posting> shown = posting(row.type, "Anna", cMorning, row.tokens, row.text);
        EXPECT_EQ(shown->postingText(), row.shown) << row.what;
    }
}

TEST(PostingDisplayText, PlaceMarkersAreFoundAsQtFindsThem)
{
    struct Row {
        const char* text;
        std::vector<std::string> tokens;
        const char* merged;
    };
    const Row rows[] = {
        {"%1-%1", {"a"}, "a-a"},
        {"%10 vor %2", {"a", "b"}, "b vor a"},
        {"%L1 und %1", {"x"}, "x und x"},
        {"%123", {"a"}, "a3"},
        {"%%1", {"a"}, "%a"},
        {"100% und %", {"a"}, "100% und %"},
        {"%1 %2 %3", {"a"}, "a %2 %3"},
        {"%2", {"a", "b"}, "a"},
        {"", {}, ""},
        {"Grüße %1", {"Ärger"}, "Grüße Ärger"},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(mergeTextWithTokens(text, row.tokens), row.merged) << row.text;
        // Tokens that bring in no marker: the same as Qt's arg, one token after the other.
        QString chained = text;
        for (const std::string& token : row.tokens)
            if (chained.contains(QLatin1Char('%')))
                chained = chained.arg(QString::fromStdString(token));
        EXPECT_EQ(chained.toStdString(), row.merged) << row.text;
    }
}

TEST(PostingText, TypeWordsAreTheNamesAndReadOnlyAsWritten)
{
    struct Written {
        PostType type;
        const char* word;
    };
    for (const Written& row :
         {Written{UNKNOWN, "UNKNOWN"}, Written{CHAT, "CHAT"}, Written{LOG, "LOG"}, Written{COMMENT, "COMMENT"},
          Written{static_cast<PostType>(7), "unknown PostType id (7)"}}) {
        EXPECT_EQ(hx::toString(row.type), row.word);
        if (row.type <= COMMENT) {
            EXPECT_EQ(hx::fromString<PostType>(row.word), row.type) << row.word;
        }
    }
    for (const char* word : {"chat", "Log", "1", ""}) {
        std::istringstream in(word);
        PostType read = COMMENT;
        in >> read;
        EXPECT_TRUE(in.fail()) << word;
        EXPECT_EQ(read, COMMENT) << word;
    }
}

TEST(PostingRecord, PostingsReadBackFromBothEncodings)
{
    struct Row {
        const char* what;
        SmartPtr<Posting> written;
        const char* json;
    };
    const Row rows[] = {
        {"log posting", posting(LOG, "System", cMorning, {"Anna", "4"}),
         R"(["1.0","LOG","System","","2024-03-05T09:05:07:042Z",["Anna","4"],""])"},
        {"chat line with the separators of the encodings",
         posting(CHAT, "Jürgen", DateTime(1709629507, 999), {"-1"},
                 "Grüße, 100% \"ok\" <b>&amp; a,b #quot; back\\slash", "User~jb"),
         R"(["1.0","CHAT","Jürgen","Grüße, 100% \"ok\" <b>&amp; a,b #quot; back\\slash","2024-03-05T09:05:07:999Z",["-1"],"User~jb"])"},
        {"comment with empty tokens", posting(COMMENT, "Anna", DateTime(0, 1), {"standard2", "2", "", "-1"}, "Ende"),
         R"(["1.0","COMMENT","Anna","Ende","1970-01-01T00:00:00:001Z",["standard2","2","","-1"],""])"},
        {"new posting", SmartPtr<Posting>(new Posting), R"(["1.0","UNKNOWN","","","1970-01-01T00:00:00:000Z",[],""])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(test_support::jsonText(*row.written), row.json);
        for (Encoding encoding : {Encoding::Json, Encoding::Xml}) {
            SCOPED_TRACE(test_support::nameOf(encoding));
            SmartPtr<Posting> read = posting(LOG, "earlier", DateTime(5, 5), {"earlier", "4"}, "earlier", "User~e");
            test_support::roundTrip(encoding, *row.written, *read);
            expectSameFields(*read, *row.written);
            EXPECT_TRUE(*read == *row.written);
        }
    }

    // A type without a name travels as its unknown-value text and comes back as UNKNOWN, with
    // the same (empty) display text.
    const SmartPtr<Posting> seventh = posting(static_cast<PostType>(7), "Anna", cMorning, {"-1"}, "Text");
    SmartPtr<Posting> read(new Posting);
    test_support::roundTrip(Encoding::Json, *seventh, *read);
    EXPECT_EQ(read->postType, UNKNOWN);
    EXPECT_TRUE(*read == *seventh);
}

TEST(PostingRecord, StoredPostingsOfAnyVersionAndEveryDateTimeText)
{
    ZoneEastOfUtc zone;
    // The three date-time texts of the messages for one moment: a message's date-time item and
    // "lastmodified" in local time with the zone offset and whole seconds, DateTime::serialize
    // in UTC with milliseconds.
    const hx::time::DateTime moment{1709629507, 0};
    sl::JsonMessage item;
    item.WriteDateTime(moment);
    const std::string itemText = item.asCompactString(); // ["…"]
    const std::string messageItem = itemText.substr(2, itemText.size() - 4);
    const std::string lastModified = moment.ToISO8601(false);
    EXPECT_EQ(messageItem, "2024-03-05T11:05:07+02:00");
    EXPECT_EQ(lastModified, "2024-03-05T11:05:07+02:00");

    struct Row {
        const char* what;
        std::string version;
        std::string type;
        std::string time;
        PostType readType;
        int64_t readMs;
    };
    const Row rows[] = {
        {"current", "1.0", "CHAT", DateTime(1709629507, 42).toISO8601_w_MS(), CHAT, 1709629507042},
        {"older version", "0.9", "LOG", "2024-03-05T09:05:07:042Z", LOG, 1709629507042},
        {"newer version", "7.3", "COMMENT", "2024-03-05T09:05:07:042Z", COMMENT, 1709629507042},
        {"no version", "", "CHAT", "2024-03-05T09:05:07:042Z", CHAT, 1709629507042},
        {"message date-time item", "1.0", "CHAT", messageItem, CHAT, 1709629507000},
        {"last-modified stamp", "1.0", "CHAT", lastModified, CHAT, 1709629507000},
        {"UTC without milliseconds", "1.0", "CHAT", "2024-03-05T09:05:07Z", CHAT, 1709629507000},
        {"a time that is none", "1.0", "CHAT", "gestern", CHAT, 0},
        {"a type word in lower case", "1.0", "chat", "2024-03-05T09:05:07:042Z", UNKNOWN, 1709629507042},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string stored = "[\"" + row.version + "\",\"" + row.type + "\",\"Anna\",\"Hallo\",\"" + row.time +
                                   "\",[\"a\",\"-1\"],\"User~a\"]";
        SmartPtr<Posting> read(new Posting);
        test_support::readJson(stored, *read);
        EXPECT_EQ(read->postType, row.readType);
        EXPECT_EQ(read->senderName, "Anna");
        EXPECT_EQ(read->text, "Hallo");
        EXPECT_EQ(read->time.totalMs(), row.readMs);
        EXPECT_EQ(read->tokens, (std::vector<std::string>{"a", "-1"}));
        EXPECT_EQ(read->senderIdentity, "User~a");
    }
}

TEST(PostingRecord, EqualByTimeSenderAndDisplayTextAlone)
{
    const SmartPtr<Posting> logged = posting(LOG, "Anna", cMorning, {"Bernd", "4"});
    struct Row {
        const char* what;
        SmartPtr<Posting> other;
        bool equal;
    };
    const Row rows[] = {
        {"a chat line showing the same text",
         posting(CHAT, "Anna", cMorning, {"-1"}, "Bernd hat die Fernwartung begonnen."), true},
        {"other tokens to the same text", posting(LOG, "Anna", cMorning, {"Bernd", "unused", "4"}, "", "User~b"), true},
        {"one millisecond later", posting(LOG, "Anna", DateTime(1709629507, 43), {"Bernd", "4"}), false},
        {"another sender", posting(LOG, "Anne", cMorning, {"Bernd", "4"}), false},
        {"another text", posting(LOG, "Anna", cMorning, {"Bernd", "5"}), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(*logged == *row.other, row.equal) << row.what;
}

TEST(ChatRecordRecord, RecordsReadBackFromBothEncodingsInKeyOrder)
{
    const DateTime five(5, 0), justBefore(4, 999);
    ChatRecord twoWithOneKey;
    twoWithOneKey.emplace(ChatRecord::key_type(five, "Anna"), posting(CHAT, "Anna", five, {"-1"}, "zuerst"));
    twoWithOneKey.emplace(ChatRecord::key_type(five, "Anna"), posting(CHAT, "Anna", five, {"-1"}, "danach"));
    ChatRecord ordered;
    for (const char* sender : {"Bea", "Be", "Anna", "B\xc3\xa4r"})
        ordered.emplace(ChatRecord::key_type(five, sender), posting(CHAT, sender, five, {"-1"}, sender));
    ordered.emplace(ChatRecord::key_type(justBefore, "Zoe"), posting(LOG, "System", justBefore, {"Zoe", "6"}));

    struct Row {
        const char* what;
        ChatRecord record;
        std::vector<std::string> entries;
        const char* json;
    };
    const Row rows[] = {
        {"empty", ChatRecord(), {}, R"([["1.0",[]]])"},
        {"a key inserted twice keeps the first posting",
         twoWithOneKey,
         {"5000 Anna: zuerst"},
         R"([["1.0",[[[["1970-01-01T00:00:05:000Z","Anna"]],"1.0","CHAT","Anna","zuerst","1970-01-01T00:00:05:000Z",["-1"],""]]]])"},
        {"time first, then the sender name byte by byte",
         ordered,
         {"4999 Zoe: Zoe ist der Fernwartung beigetreten.", "5000 Anna: Anna", "5000 Be: Be", "5000 Bea: Bea",
          "5000 Bär: Bär"},
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(entriesOf(row.record), row.entries);
        if (row.json) {
            EXPECT_EQ(test_support::jsonText(row.record), row.json);
        }
        for (Encoding encoding : {Encoding::Json, Encoding::Xml}) {
            SCOPED_TRACE(test_support::nameOf(encoding));
            ChatRecord read = ordered;
            test_support::roundTrip(encoding, row.record, read);
            EXPECT_EQ(entriesOf(read), row.entries);
            auto written = row.record.begin();
            for (const auto& [key, post] : read) {
                ASSERT_TRUE(post);
                EXPECT_NE(post.get(), written->second.get());
                expectSameFields(*post, *written->second);
                ++written;
            }
        }
    }
}

TEST(ChatRecordRecord, StoredKeysTwiceAndMissingPostings)
{
    // Written by another client: the second entry repeats the first one's key.
    ChatRecord read;
    test_support::readJson(
        R"([["0.1",[)"
        R"([[["1970-01-01T00:00:05:000Z","Anna"]],"1.0","CHAT","Anna","zuerst","1970-01-01T00:00:05:000Z",["-1"],""],)"
        R"([[["1970-01-01T00:00:05:000Z","Anna"]],"1.0","CHAT","Anna","danach","1970-01-01T00:00:05:000Z",["-1"],""])"
        R"(]]])",
        read);
    EXPECT_EQ(entriesOf(read), (std::vector<std::string>{"5000 Anna: zuerst"}));

    // An entry without posting: the XML reference to no object reads back as none; JSON has no
    // such reference and leaves the entry out rather than write a record no one can read.
    ChatRecord withGap;
    withGap.emplace(ChatRecord::key_type(DateTime(4, 0), "Anna"), SmartPtr<Posting>());
    withGap.emplace(ChatRecord::key_type(DateTime(5, 0), "Bernd"),
                    posting(CHAT, "Bernd", DateTime(5, 0), {"-1"}, "da"));
    for (const auto& [encoding, entries] :
         {std::pair<Encoding, std::vector<std::string>>{Encoding::Xml, {"4000 Anna: (none)", "5000 Bernd: da"}},
          std::pair<Encoding, std::vector<std::string>>{Encoding::Json, {"5000 Bernd: da"}}}) {
        ChatRecord back;
        test_support::roundTrip(encoding, withGap, back);
        EXPECT_EQ(entriesOf(back), entries) << test_support::nameOf(encoding);
    }

    // A copy shares the postings.
    const ChatRecord copy = withGap;
    EXPECT_EQ(copy.rbegin()->second.get(), withGap.rbegin()->second.get());
}
