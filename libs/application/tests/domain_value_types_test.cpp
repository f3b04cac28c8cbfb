// The domain model's value types: time arithmetic and text forms (UTC and a fixed zone), the
// random identifier's shape, the URL values' encoded forms, the version in session numbers,
// the named enumerations and the storage modes.
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/LocalAndServerUrl.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "domainmodel/values/StorageMode.h"
#include "domainmodel/values/UUID.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"

#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

using namespace application::dm;

namespace {

std::string at(const DateTime& time)
{
    return std::to_string(time.seconds) + "." + std::to_string(time.milliseconds);
}

// Writes the value into a message of each encoding and reads it back into a fresh one.
template <class T> void roundTrip(const T& value, T& fromJson, T& fromXml)
{
    sl::JsonMessage json;
    value.serialize(json);
    sl::JsonMessage jsonReader;
    jsonReader.reset(json.asCompactString());
    fromJson.deserialize(jsonReader);

    sl::XmlMessage xml;
    value.serialize(xml);
    SmartPtr<sl::SerialScatterGather> package = xml.GetBinaryPackage();
    sl::XmlMessage xmlReader;
    xmlReader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    fromXml.deserialize(xmlReader);
}

void expectSameUrl(const sl::Url& read, const sl::Url& written)
{
    EXPECT_TRUE(read.equals(written)) << read.toEscapedString() << " vs " << written.toEscapedString();
}

} // namespace

TEST(DomainDateTime, ArithmeticAndComparison)
{
    DateTime time(10, 800);
    time.addMs(1500);
    EXPECT_EQ(at(time), "12.300");
    time.substractMs(300);
    EXPECT_EQ(at(time), "12.0");
    time.substractMs(12250);
    EXPECT_EQ(at(time), "-1.750") << "before the epoch the milliseconds stay positive";

    EXPECT_TRUE(DateTime().empty());
    EXPECT_FALSE(DateTime(0, 1).empty());
    EXPECT_FALSE(DateTime(1, 0).empty());
    EXPECT_EQ(DateTime(10, 999).differenceInSeconds(DateTime(9, 0)), 1);
    EXPECT_TRUE(DateTime(10, 1500) == DateTime(11, 500));
    EXPECT_TRUE(DateTime(10, 999) < DateTime(11, 0));
    EXPECT_TRUE(DateTime(11, 0) > DateTime(10, 999));
    EXPECT_TRUE(DateTime(11, 0) <= DateTime(10, 1000));
    EXPECT_TRUE(DateTime(11, 0) != DateTime(11, 1));
}

TEST(DomainDateTime, TextForms)
{
    struct Elapsed {
        unsigned int seconds;
        const char* text;
    };
    for (const Elapsed& e : {Elapsed{0, "00:00:00"}, Elapsed{3725, "01:02:05"}, Elapsed{360000, "100:00:00"}})
        EXPECT_EQ(DateTime::formatElapsedSeconds(e.seconds), e.text);

    const DateTime morning(1709629507, 42); // 2024-03-05T09:05:07.042Z
    EXPECT_EQ(morning.ToSimpleTimeString(true), "9:05");
    EXPECT_EQ(morning.ToSimpleTimeString_wSec(true), "9:05:07");
    EXPECT_EQ(morning.toSessionLogFormat(true), "2024-03-05T09:05:07");
    EXPECT_EQ(morning.toCompactTimeFormat(true), "090507");
    EXPECT_EQ(morning.toISO8601_w_MS(), "2024-03-05T09:05:07:042Z");
    EXPECT_EQ(at(DateTime::fromISO8601(morning.toISO8601_w_MS())), at(morning));
    EXPECT_EQ(at(DateTime::fromISO8601("no time at all")), "0.0");

    DateTime fromJson, fromXml;
    roundTrip(morning, fromJson, fromXml);
    EXPECT_EQ(at(fromJson), at(morning));
    EXPECT_EQ(at(fromXml), at(morning));
}

TEST(DomainDateTime, LocalFormsUseTheLocalZone)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "XYZ-2", 1); // two hours east of UTC, no daylight saving
    ::tzset();
    const DateTime lateEvening(1709679907, 0); // 2024-03-05T23:05:07Z
    EXPECT_EQ(lateEvening.ToSimpleTimeString(false), "1:05");
    EXPECT_EQ(lateEvening.toSessionLogFormat(false), "2024-03-06T01:05:07");
    EXPECT_EQ(lateEvening.h(), 1);
    EXPECT_EQ(lateEvening.m(), 5);
    tm utc{};
    lateEvening.ToTMStruct(utc, true);
    EXPECT_EQ(utc.tm_hour, 23);
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(DomainUUID, NewIdentifiersFollowThePattern)
{
    const UUID first, second;
    EXPECT_NE(first, second);
    for (const UUID& id : {first, second}) {
        ASSERT_EQ(id.size(), 36u);
        for (size_t i = 0; i < id.size(); ++i) {
            const char c = id[i];
            if (i == 8 || i == 13 || i == 18 || i == 23)
                EXPECT_EQ(c, '-');
            else if (i == 14)
                EXPECT_EQ(c, '4');
            else if (i == 19)
                EXPECT_EQ(c, 'y');
            else
                EXPECT_TRUE((c >= '0' && c <= '8') || (c >= 'a' && c <= 'y')) << id;
        }
    }
    EXPECT_EQ(UUID("kept as it is"), "kept as it is");
    EXPECT_EQ(first.getType(), "UUID");
}

TEST(DomainUrl, SevenTextsAndTheSchemeTravel)
{
    Url url("https://desk.example.org:8443/path/x", "ann", "p:w@d", "CORP");
    Url fromJson, fromXml;
    roundTrip(url, fromJson, fromXml);
    expectSameUrl(fromJson, url);
    expectSameUrl(fromXml, url);
    EXPECT_EQ(fromJson.getPassphrase(), "p:w@d");
    EXPECT_EQ(fromJson.getScheme(), url.getScheme());

    // the scheme number decides the scheme text
    sl::JsonMessage reader;
    reader.reset(R"([["h","p","80","ftp","","","",3]])");
    Url read;
    read.deserialize(reader);
    EXPECT_EQ(read.getScheme(), sl::URL_SCHEME_HTTP);
    EXPECT_EQ(read.getSchemeText(), "http");
    EXPECT_EQ(read.getPort(), "80");

    Url unchanged = url;
    sl::JsonMessage truncated;
    truncated.reset(R"([["h","p"]])");
    EXPECT_ANY_THROW(unchanged.deserialize(truncated));
    expectSameUrl(unchanged, url);
}

TEST(DomainUrl, UrlPairsSplashScreensAndSshAddresses)
{
    const LocalAndServerUrl pair(sl::Url("127.0.0.1", 8080), sl::Url("relay.example.org", 40001));
    EXPECT_TRUE(pair.isValidAddress());
    EXPECT_FALSE(LocalAndServerUrl(sl::Url("127.0.0.1", 8080), sl::Url()).isValidAddress());
    EXPECT_FALSE(LocalAndServerUrl(sl::Url(), sl::Url("relay.example.org", 40001)).isValidAddress());
    LocalAndServerUrl pairJson, pairXml;
    roundTrip(pair, pairJson, pairXml);
    EXPECT_TRUE(pairJson.equals(pair));
    EXPECT_TRUE(pairXml.equals(pair));

    const SplashScreenUrlValue splash(Url(sl::Url("https://splash.example.org/s")), hx::Point(800, 600), 12);
    SplashScreenUrlValue splashJson, splashXml;
    roundTrip(splash, splashJson, splashXml);
    EXPECT_TRUE(splashJson.equals(splash));
    EXPECT_TRUE(splashXml.equals(splash));
    EXPECT_FALSE(SplashScreenUrlValue().equals(splash));

    Url_w_SSH_Auth ssh("server.example.org", 22, "first");
    sl::JsonMessage json;
    ssh.serialize(json);
    EXPECT_EQ(json.asCompactString(), R"([["server.example.org","","22","","","","",0],"first","",""])");
    Url_w_SSH_Auth sshJson, sshXml;
    roundTrip(ssh, sshJson, sshXml);
    EXPECT_TRUE(sshJson.get().equals(ssh.get()));
    EXPECT_TRUE(sshXml.get().equals(ssh.get()));
    EXPECT_EQ(sshXml.get().getFirstKey(), "first");
}

TEST(SessionIds, TheMajorVersionRidesInTheLastFiveDigits)
{
    struct Case {
        const char* id;
        unsigned int version;
        const char* coded;
    };
    const Case cases[] = {
        {"12345678", 15, "12345779"},
        {"99999999", 0, "99988888"},
        {"99999999", 32, "99988888"},
        {"00000000", 31, "00011111"},
        {"1234", 31, "1234"},   // too short: unchanged
        {"", 7, ""},
        {"123456789", 1, "123446689"}, // longer ids are coded from their end too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionIdDeEncoderPolicy::createVersionEncodedSessionId(c.id, c.version), c.coded) << c.id;
    }
    EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("12345779"), 15u);
    EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("1234577"), 0u);
    EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("123457799"), 0u);
    EXPECT_TRUE(SessionIdDeEncoderPolicy::hasValidFormat("12345678"));
    EXPECT_FALSE(SessionIdDeEncoderPolicy::hasValidFormat("1234567"));
}

TEST(DomainEnumerations, NamesPrintAndReadBack)
{
    std::ostringstream out;
    out << ONLINE << " " << static_cast<CurrentOnlineState>(7) << " " << SessionForRemoteHostAccess << " "
        << Missing_Privileges;
    EXPECT_EQ(out.str(), "ONLINE unknown CurrentOnlineState id (7) SessionForRemoteHostAccess Missing_Privileges");

    CurrentOnlineState state = OFFLINE;
    std::istringstream("NEED_USER_INPUT") >> state;
    EXPECT_EQ(state, NEED_USER_INPUT);
    std::istringstream unknown("SOMETIMES");
    unknown >> state;
    EXPECT_TRUE(unknown.fail());
    EXPECT_EQ(state, NEED_USER_INPUT);
    EXPECT_EQ(enumNames(UAC_Level_State{}).table().size(), 5u);
    EXPECT_EQ(enumNames(ReasonOfInquiryCreation{}).table().size(), 6u);
}

TEST(StorageModes, ChosenByThePrivilege)
{
    using namespace quvenal;
    struct Case {
        PrivilegeOfProcess privilege;
        int user, global;
    };
    const Case cases[] = {
        {STARTED_AS_SERVICE, 1, 1},
        {SHUTDOWN_ALL_INSTANCES, 1, 1},
        {STARTED_BY_SERVICE_AS_INTERACTIVE, 3, 3},
        {STARTED_BY_SERVICE_AS_NON_INTERACTIVE, 1, 3},
        {STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, 1, 1},
        {STARTED_BY_USER_AS_INTERACTIVE, 3, 1},
        {UNDEFINED_PRIVILEGE_MODE, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserStorage::create(c.privilege).mode, c.user) << c.privilege;
        EXPECT_EQ(GlobalStorage::create(c.privilege).mode, c.global) << c.privilege;
    }
    EXPECT_EQ(UserStorage::create(static_cast<StorageMode>(3)).mode, 3);
}
