// The session-log vocabulary: the German texts and the fallback for numbers without one, the
// names and their text forms, and the event record in both message encodings.
#include "domainmodel/session/LogEvent.h"
#include "support/MessageEncodings.h"

#include <QString>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace application::dm;
using test_support::Encoding;

namespace {

std::string textOf(LogID id)
{
    return getLogTextByID(id).toStdString();
}

bool hasOwnText(LogID id)
{
    return textOf(id).rfind("Unbekannte Log-Ereignis-ID: ", 0) != 0;
}

} // namespace

TEST(LogEventTexts, GermanTextsAndTheFallbackForNumbersWithoutOne)
{
    struct Row {
        int32_t id;
        const char* text;
    };
    const Row rows[] = {
        {0, "%1 wird vom Supporter zu %2 übertragen."},
        {4, "%1 hat die Fernwartung begonnen."},
        {11, "Anfrage für Beitritt der Fernwartung an %0 gestellt."},
        {13, "Die Anfrage an %0 zum Beitritt der Fernwartung ist abgelaufen."},
        {16, "Zugriffserlaubnis angefragt bei %0."},
        {33, "Die Tellix bei %0 konnten nicht aktiviert werden.%1"},
        {34, "Der quvenal Rareri-Doza wird bei %0 installiert."},
        {44, "Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System wird neu gestartet."},
        {47, "Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System wird neu gestartet."},
        {48, "Der Kunden-Bildschirm kann nicht angezeigt werden. Das Kunden-System zeigt eine Abfrage der "
             "Benutzerkontensteuerung oder einen anderen Sicherheitsbildschirm."},
        {49, "Die Ausführung von '%2' wird bei Teilnehmer '%1' gestartet."},
        {53, "Die Ausführung von '%2' bei Teilnehmer '%1' war nicht erfolgreich. %3"},
        {54, "Der Download der Ergebnisse von '%0' nach '%1' war erfolgreich."},
        {14, "Unbekannte Log-Ereignis-ID: 14. Bitte updaten Sie das quvenal Modul."},
        {15, "Unbekannte Log-Ereignis-ID: 15. Bitte updaten Sie das quvenal Modul."},
        {55, "Unbekannte Log-Ereignis-ID: 55. Bitte updaten Sie das quvenal Modul."},
        {77, "Unbekannte Log-Ereignis-ID: 77. Bitte updaten Sie das quvenal Modul."},
        {-1, "Unbekannte Log-Ereignis-ID: 4294967295. Bitte updaten Sie das quvenal Modul."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(textOf(row.id), row.text) << row.id;
}

TEST(LogEventTexts, FiftyThreeEventsHaveTextsAndAllButFiftyFourAName)
{
    std::set<int32_t> withText;
    for (int32_t id = -100; id <= 200; ++id)
        if (hasOwnText(id))
            withText.insert(id);
    std::set<int32_t> expected;
    for (int32_t id = 0; id <= 54; ++id)
        if (id != 14 && id != 15)
            expected.insert(id);
    EXPECT_EQ(withText, expected);

    const hx::EnumNames& names = enumNames(LogID());
    EXPECT_EQ(names.table().size(), 52u);
    for (const auto& [id, name] : names.table()) {
        EXPECT_TRUE(expected.count(id) && id != 54) << name;
        std::istringstream in(name);
        LogID read = -7;
        in >> read;
        EXPECT_FALSE(in.fail()) << name;
        EXPECT_EQ(read, id) << name;
    }
}

TEST(LogEventTexts, StreamFormsWriteNamesAndReadOnlyNames)
{
    struct Written {
        LogID id;
        const char* text;
    };
    for (const Written& row :
         {Written{LOG_FILE_TRANSFER_UPLOAD_START, "LOG_FILE_TRANSFER_UPLOAD_START"},
          Written{32, "LOG_SESSION_TLX_SUCCESS"}, Written{LOG_TOOL_DEPLOY_FAILURE, "LOG_TOOL_DEPLOY_FAILURE"},
          Written{LOG_TOOL_DEPLOY_DOWNLOAD_SUCCESS, "unknown LogID id (54)"}, Written{14, "unknown LogID id (14)"},
          Written{-1, "unknown LogID id (-1)"}}) {
        std::ostringstream out;
        out << row.id;
        EXPECT_EQ(out.str(), row.text);
    }

    struct Read {
        const char* text;
        bool reads;
        int32_t value;
    };
    for (const Read& row :
         {Read{"LOG_RECORDING_PAUSED", true, 42}, Read{"  LOG_SESSION_START trailing", true, 4}, Read{"4", false, 9},
          Read{"log_recording_paused", false, 9}, Read{"LOG_TOOL_DEPLOY_DOWNLOAD_SUCCESS", false, 9},
          Read{"unknown", false, 9}, Read{"", false, 9}}) {
        std::istringstream in(row.text);
        LogID read = 9;
        in >> read;
        EXPECT_EQ(!in.fail(), row.reads) << row.text;
        EXPECT_EQ(read, row.value) << row.text;
    }
}

TEST(LogEventRecord, EventsReadBackFromBothEncodingsOverEarlierArguments)
{
    struct Row {
        const char* what;
        LogEvent event;
        const char* json;
    };
    const Row rows[] = {
        {"one argument", {LOG_SESSION_START, {"Anna"}}, R"([4,["Anna"]])"},
        {"no arguments replace earlier ones", {LOG_RECORDING_STARTED, {}}, R"([40,[]])"},
        {"leading blank and non-ASCII letters",
         {LOG_SESSION_TLX_FAILURE, {"Jürgen Øster", " Zeitüberschreitung"}},
         R"([33,["Jürgen Øster"," Zeitüberschreitung"]])"},
        {"unnamed event", {LOG_TOOL_DEPLOY_DOWNLOAD_SUCCESS, {"a", "b"}}, R"([54,["a","b"]])"},
        {"number without text and separators of the encodings",
         {-1, {"a,b", "x\"y", "#quot;", "back\\slash", ""}},
         R"([-1,["a,b","x\"y","#quot;","back\\slash",""]])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(test_support::jsonText(row.event), row.json);
        for (Encoding encoding : {Encoding::Json, Encoding::Xml}) {
            SCOPED_TRACE(test_support::nameOf(encoding));
            LogEvent read{LOG_SESSION_CLOSE, {"earlier", "arguments"}};
            test_support::roundTrip(encoding, row.event, read);
            EXPECT_EQ(read.id, row.event.id);
            EXPECT_EQ(read.parameters, row.event.parameters);
        }
    }
}

TEST(LogEventRecord, AnEventPassedByPointerTravelsAsNullOrAsTheEvent)
{
    using Property = sl::RpcProperty<LogEvent*>;
    LogEvent event{LOG_SESSION_PRESENT_START, {"Anna", "ROLE_CLIENT"}};
    LogEvent* none = nullptr;
    for (LogEvent* sent : {none, &event}) {
        LogEvent* received = &event;
        test_support::writeAndReadBack(
            Encoding::Xml, [&](sl::Message& message) { Property::serialize(message, &sent); },
            [&](sl::Message& message) { Property::deserialize(&received, message); });
        if (!sent) {
            EXPECT_EQ(received, nullptr);
            continue;
        }
        ASSERT_NE(received, nullptr);
        EXPECT_NE(received, &event);
        EXPECT_EQ(received->id, event.id);
        EXPECT_EQ(received->parameters, event.parameters);
        delete received;
    }
}
