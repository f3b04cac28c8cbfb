// The remote-access configuration of a session and its comments: records of every version as
// peers write them, read through the JSON and the XML encoding (groups a version lacks keep
// the reader's values, a repeated comment id keeps its first entry, the recording start never
// travels), the exact record the value writes, the factories' sources, and the comment list's
// operations and support-case comments.
#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include "doubles/ConfigurationDouble.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/config/SessionComments.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

std::string text(const Comment& c)
{
    std::ostringstream out;
    out << c.key << "/" << c.timing << "/" << c.name << "/" << c.caption << "/" << c.value << "/" << c.presetValue
        << "/" << c.displayMode << "/" << c.option;
    return out.str();
}

std::string text(const SessionComments& comments)
{
    std::string all;
    for (const auto& [key, comment] : comments)
        all += "{" + std::to_string(key) + ":" + text(comment) + "}";
    return all;
}

// Every field, named, so that a failure shows which differ.
std::string text(const RemoteAccessConfigurationFields& f)
{
    std::ostringstream out;
    out << "startKind=" << f.startKind << " recordingHidden=" << f.recordingHidden
        << " automaticRecordingStart=" << f.automaticRecordingStart << " ask=" << f.askForSupportPermissionByGuest
        << " io=" << f.ioDevicePolicy << " end=" << f.sessionEndPolicy << " taxameter=" << f.showTaxameter
        << " startComments=" << f.sessionStartCommentsRequested << " endComments=" << f.sessionEndCommentsRequested
        << " guestComments=" << f.firstGuestEnterCommentsRequested << " logPath=" << f.sessionLogPath
        << " report=" << f.generateReport << " tlx=" << f.automaticActivateTLX
        << " closeAtLastClient=" << f.closeSessionIfLastClientHasLeft << " comments=" << text(f.sessionComments)
        << " password=" << f.useSessionPassword << " minimizeClient=" << f.minimizeClientModuleAtEnterSession
        << " minimizeRH=" << f.minimizeRH_ModuleAtEnterSession;
    return out.str();
}

// A comment whose texts need escaping in both encodings.
Comment awkwardComment()
{
    Comment comment(5, "Größe, \"Ort\" #1 \\ <b>&amp;</b>");
    comment.timing = COMMENT_AT_FIRST_GUEST_ENTER;
    comment.value = "a,b#quot;c";
    comment.presetValue = "ünter\nzwei Zeilen";
    comment.displayMode = 0;
    comment.option = -7;
    return comment;
}

// What the peer sends: every field away from the defaults.
RemoteAccessConfigurationFields sentFields()
{
    RemoteAccessConfigurationFields f;
    f.startKind = 1;
    f.recordingHidden = false;
    f.automaticRecordingStart = true;
    f.askForSupportPermissionByGuest = true;
    f.ioDevicePolicy = 4 | 16;
    f.sessionEndPolicy = 2;
    f.showTaxameter = false;
    f.sessionStartCommentsRequested = true;
    f.sessionEndCommentsRequested = true;
    f.firstGuestEnterCommentsRequested = true;
    f.sessionLogPath = "/var/log/sitzungen";
    f.generateReport = true;
    f.automaticActivateTLX = true;
    f.closeSessionIfLastClientHasLeft = false;
    f.sessionComments(Comment::createDefaultSessionEndComment())(awkwardComment());
    f.useSessionPassword = true;
    f.minimizeClientModuleAtEnterSession = true;
    f.minimizeRH_ModuleAtEnterSession = false;
    return f;
}

// The record as a peer of some version writes it: the version text, the first six fields,
// then the groups of 1.1, 1.2 and 1.3 up to `groups`, the comments in the given order.
void writeRecord(sl::Message& m, const std::string& version, int groups, const std::vector<Comment>& comments)
{
    const RemoteAccessConfigurationFields f = sentFields();
    sl::Message::WriteComplexType complex(m, "RemoteAccessConfigurationValue");
    m.WriteString(version);
    m.WriteUnsignedInt(f.startKind);
    m.WriteBool(f.recordingHidden);
    m.WriteUnsignedInt(f.ioDevicePolicy);
    m.WriteUnsignedInt(f.sessionEndPolicy);
    m.WriteBool(f.showTaxameter);
    m.WriteBool(f.askForSupportPermissionByGuest);
    if (groups >= 1) {
        m.WriteBool(f.sessionStartCommentsRequested);
        m.WriteBool(f.sessionEndCommentsRequested);
        m.WriteBool(f.firstGuestEnterCommentsRequested);
        m.WriteString(f.sessionLogPath);
        m.WriteBool(f.automaticActivateTLX);
        m.WriteBool(f.generateReport);
        {
            sl::Message::WriteArray list(m, true, "sl:dict[xs:int,anonymous]");
            for (const Comment& comment : comments) {
                sl::Message::WritePair pair(m);
                m.WriteSignedInt(comment.key);
                comment.serialize(m);
            }
        }
        m.WriteBool(f.useSessionPassword);
    }
    if (groups >= 2)
        m.WriteBool(f.closeSessionIfLastClientHasLeft);
    if (groups >= 3) {
        m.WriteBool(f.minimizeClientModuleAtEnterSession);
        m.WriteBool(f.minimizeRH_ModuleAtEnterSession);
    }
}

using Writer = std::function<void(sl::Message&)>;

// Writes with each encoding and reads into a value that starts as `start`; both reads succeed.
std::vector<std::string> readBack(const Writer& write, const RemoteAccessConfigurationFields& start)
{
    std::vector<std::string> read;
    sl::JsonMessage json;
    write(json);
    sl::JsonMessage jsonReader;
    jsonReader.reset(json.asCompactString());
    SmartPtr<RemoteAccessConfigurationValue> fromJson = RemoteAccessConfigurationValue::createWithDefaults();
    static_cast<RemoteAccessConfigurationFields&>(*fromJson) = start;
    EXPECT_TRUE(fromJson->deserialize(jsonReader)) << json.asCompactString();
    read.push_back(text(*fromJson));

    sl::XmlMessage xml;
    write(xml);
    SmartPtr<sl::SerialScatterGather> package = xml.GetBinaryPackage();
    sl::XmlMessage xmlReader;
    xmlReader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    SmartPtr<RemoteAccessConfigurationValue> fromXml = RemoteAccessConfigurationValue::createWithDefaults();
    static_cast<RemoteAccessConfigurationFields&>(*fromXml) = start;
    EXPECT_TRUE(fromXml->deserialize(xmlReader));
    read.push_back(text(*fromXml));
    return read;
}

} // namespace

TEST(RemoteAccessConfiguration, RecordsOfEveryVersionReadTheGroupsTheyCarry)
{
    const RemoteAccessConfigurationFields sent = sentFields();
    const RemoteAccessConfigurationFields defaults;
    // The defaults with the sent values of the groups a version carries; the recording start
    // never travels.
    const auto after = [&](int groups, const RemoteAccessConfigurationFields& start) {
        RemoteAccessConfigurationFields f = start;
        f.startKind = sent.startKind;
        f.recordingHidden = sent.recordingHidden;
        f.ioDevicePolicy = sent.ioDevicePolicy;
        f.sessionEndPolicy = sent.sessionEndPolicy;
        f.showTaxameter = sent.showTaxameter;
        f.askForSupportPermissionByGuest = sent.askForSupportPermissionByGuest;
        if (groups >= 1) {
            f.sessionStartCommentsRequested = sent.sessionStartCommentsRequested;
            f.sessionEndCommentsRequested = sent.sessionEndCommentsRequested;
            f.firstGuestEnterCommentsRequested = sent.firstGuestEnterCommentsRequested;
            f.sessionLogPath = sent.sessionLogPath;
            f.automaticActivateTLX = sent.automaticActivateTLX;
            f.generateReport = sent.generateReport;
            f.sessionComments = sent.sessionComments;
            f.useSessionPassword = sent.useSessionPassword;
        }
        if (groups >= 2)
            f.closeSessionIfLastClientHasLeft = sent.closeSessionIfLastClientHasLeft;
        if (groups >= 3) {
            f.minimizeClientModuleAtEnterSession = sent.minimizeClientModuleAtEnterSession;
            f.minimizeRH_ModuleAtEnterSession = sent.minimizeRH_ModuleAtEnterSession;
        }
        return f;
    };
    const std::vector<Comment> comments = {Comment::createDefaultSessionEndComment(), awkwardComment()};
    struct Case {
        const char* version;
        int groupsWritten;
        int groupsRead;
    } const cases[] = {
        {"1.0", 0, 0},     {"1", 0, 0},       {"1.1", 1, 1},         {"1.2", 2, 2},
        {"1.3", 3, 3},     {"1.2.9", 2, 2},   {"*", 3, 3},           {"0.0.0.0", 3, 3},
        {"1.4", 3, 3},     {"2.0", 3, 3},     {"1.3.0.1", 3, 3},
    };
    for (const Case& c : cases) {
        const Writer write = [&](sl::Message& m) { writeRecord(m, c.version, c.groupsWritten, comments); };
        for (const std::string& read : readBack(write, defaults))
            EXPECT_EQ(read, text(after(c.groupsRead, defaults))) << "version " << c.version;
    }

    // A reader that is no default value keeps its own values of the groups not read.
    RemoteAccessConfigurationFields own = sent;
    own.sessionComments = SessionComments()(Comment(9, "eigen"));
    own.closeSessionIfLastClientHasLeft = true;
    own.minimizeRH_ModuleAtEnterSession = true;
    own.automaticRecordingStart = true;
    const Writer oneTwo = [&](sl::Message& m) { writeRecord(m, "1.2", 2, comments); };
    for (const std::string& read : readBack(oneTwo, own))
        EXPECT_EQ(read, text(after(2, own)));
}

TEST(RemoteAccessConfiguration, ARepeatedCommentIdKeepsItsFirstEntry)
{
    Comment first(4, "erst");
    first.timing = COMMENT_AT_SESSION_START;
    Comment second(4, "zweit");
    second.timing = COMMENT_AT_SESSION_END;
    const Writer write = [&](sl::Message& m) {
        writeRecord(m, "1.3", 3, {Comment::createDefaultSessionStartComment(), first, second, awkwardComment()});
    };
    for (const std::string& read : readBack(write, RemoteAccessConfigurationFields())) {
        const SessionComments expected = SessionComments()(Comment::createDefaultSessionStartComment())(first)(
            awkwardComment());
        EXPECT_NE(read.find("comments=" + text(expected) + " "), std::string::npos) << read;
    }
}

TEST(RemoteAccessConfiguration, AValueReadsBackAsWrittenButForTheRecordingStart)
{
    SmartPtr<RemoteAccessConfigurationValue> value = RemoteAccessConfigurationValue::createWithDefaults();
    static_cast<RemoteAccessConfigurationFields&>(*value) = sentFields();
    RemoteAccessConfigurationFields expected = sentFields();
    expected.automaticRecordingStart = false;
    const Writer write = [&](sl::Message& m) { value->serialize(m); };
    for (const std::string& read : readBack(write, RemoteAccessConfigurationFields()))
        EXPECT_EQ(read, text(expected));

    sl::JsonMessage json;
    RemoteAccessConfigurationValue::createWithDefaults()->serialize(json);
    EXPECT_EQ(json.asCompactString(),
              R"([["1.3",0,true,1,0,true,false,false,false,false,"",false,false,[],false,true,false,true]])");
    sl::JsonMessage withComment;
    SmartPtr<RemoteAccessConfigurationValue> commented = RemoteAccessConfigurationValue::createWithDefaults();
    commented->sessionComments(Comment::createDefaultInquiryIDComment("4711"));
    commented->serialize(withComment);
    EXPECT_NE(withComment.asCompactString().find(R"([[10,10,3,"InquiryID","Supportfall-ID","","4711",4,0]])"),
              std::string::npos)
        << withComment.asCompactString();
}

TEST(RemoteAccessConfiguration, ABrokenRecordIsRefusedAndChangesNothing)
{
    for (const char* bad : {"", "[]", R"([["1.3",0,true]])", R"([["1.1",1,false,4,2,false,true,true,true,true,"/x",true,true,[[3]],true]])",
                            R"([["1.0","eins",true,1,0,true,false]])", R"({"x":1})"}) {
        SmartPtr<RemoteAccessConfigurationValue> value = RemoteAccessConfigurationValue::createWithDefaults();
        value->automaticRecordingStart = true;
        const std::string before = text(*value);
        sl::JsonMessage reader;
        reader.reset(bad);
        EXPECT_FALSE(value->deserialize(reader)) << bad;
        EXPECT_EQ(text(*value), before) << bad;
    }
}

namespace {

// The local configuration the factories read, every setting away from the defaults.
class LocalConfiguration : public test_support::ConfigurationDouble {
public:
    bool closeSessionIfLastClientHasLeft() const override { return false; }
    std::string getSessionLogLocation() const override { return "/home/s/protokolle"; }
    SessionComments getSessionComments() const override
    {
        return SessionComments()(Comment::createDefaultSessionStartComment())(awkwardComment());
    }
    bool areSessionStartCommentsRequested() const override { return true; }
    bool areSessionEndCommentsRequested() const override { return false; }
    bool areFirstGuestEnterCommentsRequested() const override { return true; }
    bool getAutomaticActivateTLX() const override { return true; }
    bool minimizeClientModuleAtEnterSession() const override { return true; }
    bool minimizeRH_ModuleAtEnterSession() const override { return false; }
};

} // namespace

TEST(RemoteAccessConfiguration, FactoriesTakeTheCompanysAndTheLocalSettings)
{
    test_support::Worker worker("factories");
    worker.run([] {
        service::ServiceRepository* services = new service::ServiceRepository;
        application::service::DO_Repository* objects =
            application::service::DO_Repository::createIsolated_Repository(services);
        objects->localRepository().creator().registerType<LocalConfiguration>();
        const SmartPtr<Configuration> config = objects->instance<Configuration>();
        ASSERT_TRUE(config);

        SmartPtr<CompanyAccount> company(new CompanyAccount);
        company->bind(nullptr, objects, "CompanyAccount~F1");
        company->onCreationDone();
        SmartPtr<CompanyAccountSettings> settings(new CompanyAccountSettings);
        settings->bind(nullptr, nullptr, "CompanyAccountSettings~F1");
        settings->onCreationDone();
        company->set(settings);
        company->setHintGuestOnSessionRecording(true);
        company->setSessionRecordingStartAutomatically(true);
        company->askForSupportPermissionByGuest(true);
        company->turnOffMonitorAtDefault();
        company->lockRemoteHostUserAtSessionEnd();
        company->hideTaxameter();
        company->generateReport();
        company->useSessionPassword(true);
        // The default supporter is a local administrator: comments and log path are the
        // local configuration's.
        SmartPtr<Supporter> supporter(new Supporter);

        const SmartPtr<RemoteAccessConfigurationValue> remote =
            RemoteAccessConfigurationValue::createForRemoteAccess(company, supporter, config);
        EXPECT_EQ(text(*remote),
                  "startKind=0 recordingHidden=0 automaticRecordingStart=1 ask=1 io=" +
                      std::to_string(company->ioDevicePolicy()) +
                      " end=1 taxameter=0 startComments=1 endComments=0 guestComments=1"
                      " logPath=/home/s/protokolle report=1 tlx=1 closeAtLastClient=0 comments=" +
                      text(config->getSessionComments()) + " password=1 minimizeClient=1 minimizeRH=0");
        EXPECT_NE(company->ioDevicePolicy(), 1u) << "the monitor setting reaches the policy";

        const SmartPtr<RemoteAccessConfigurationValue> presentation =
            RemoteAccessConfigurationValue::createForPresentation(company, supporter, config);
        RemoteAccessConfigurationFields expected = *remote;
        expected.startKind = 1;
        EXPECT_EQ(text(*presentation), text(expected));

        SmartPtr<AssignedComputer> computer(new AssignedComputer);
        computer->ioDevicesPolicy = 2 | 32;
        computer->sessionEndPolicy = 2;
        const SmartPtr<RemoteAccessConfigurationValue> assigned =
            RemoteAccessConfigurationValue::createForRemoteAccess(company, supporter, computer, config);
        expected = *remote;
        expected.ioDevicePolicy = 2 | 32;
        expected.sessionEndPolicy = 2;
        EXPECT_EQ(text(*assigned), text(expected));

        EXPECT_EQ(text(*RemoteAccessConfigurationValue::createWithDefaults()),
                  "startKind=0 recordingHidden=1 automaticRecordingStart=0 ask=0 io=1 end=0 taxameter=1"
                  " startComments=0 endComments=0 guestComments=0 logPath= report=0 tlx=0 closeAtLastClient=1"
                  " comments= password=0 minimizeClient=0 minimizeRH=1");
        EXPECT_EQ(RemoteAccessConfigurationValue::createWithDefaults()->getType(), "RemoteAccessConfigurationValue");
        EXPECT_EQ(RemoteAccessConfigurationValue::createWithDefaults()->getVersion(), "1.3");

        supporter.reset();
        company.reset();
        settings.reset();
        delete objects;
        delete services;
    });
}

TEST(SessionComments, PutRemoveAndPopInvisibleByTiming)
{
    const auto made = [](int key, SessionCommentTiming timing, int32_t mode) {
        Comment comment(key, "c" + std::to_string(key));
        comment.timing = timing;
        comment.displayMode = mode;
        return comment;
    };
    SessionComments list = SessionComments()(made(1, COMMENT_AT_SESSION_START, 2))(made(2, COMMENT_AT_SESSION_END, 2))(
        made(5, COMMENT_AT_SESSION_END, 4))(made(3, COMMENT_AT_SESSION_END, 0))(made(4, COMMENT_AT_FIRST_GUEST_ENTER, 4));
    const SessionComments full = list;

    // Only asked comments of the timing: nothing taken, out untouched.
    Comment out(99, "untouched");
    EXPECT_FALSE(list.popInvisibleByTiming(COMMENT_AT_SESSION_START, out));
    EXPECT_EQ(text(list), text(full));
    EXPECT_EQ(text(out), text(Comment(99, "untouched")));

    // Two invisible comments of the timing: the lower id first, modes 0 and 4 alike.
    EXPECT_TRUE(list.popInvisibleByTiming(COMMENT_AT_SESSION_END, out));
    EXPECT_EQ(text(out), text(made(3, COMMENT_AT_SESSION_END, 0)));
    EXPECT_TRUE(list.popInvisibleByTiming(COMMENT_AT_SESSION_END, out));
    EXPECT_EQ(text(out), text(made(5, COMMENT_AT_SESSION_END, 4)));
    EXPECT_FALSE(list.popInvisibleByTiming(COMMENT_AT_SESSION_END, out));
    EXPECT_EQ(text(list), text(SessionComments()(made(1, COMMENT_AT_SESSION_START, 2))(
                              made(2, COMMENT_AT_SESSION_END, 2))(made(4, COMMENT_AT_FIRST_GUEST_ENTER, 4))));

    // Removing a timing leaves the others in order; an absent timing and an empty list stay.
    list = full;
    list.removeCommentsOfTiming(COMMENT_AT_SESSION_END);
    EXPECT_EQ(text(list),
              text(SessionComments()(made(1, COMMENT_AT_SESSION_START, 2))(made(4, COMMENT_AT_FIRST_GUEST_ENTER, 4))));
    list.removeCommentsOfTiming(COMMENT_AT_SESSION_END);
    EXPECT_EQ(list.size(), 2u);
    SessionComments empty;
    empty.removeCommentsOfTiming(COMMENT_AT_SESSION_START);
    EXPECT_TRUE(empty.empty());

    // A put overwrites the whole entry under its id, the timing included.
    list(made(4, COMMENT_AT_SESSION_START, 2));
    EXPECT_EQ(text(list.at(4)), text(made(4, COMMENT_AT_SESSION_START, 2)));
}

TEST(SessionComments, ConstructorAndSupportCaseComments)
{
    const Comment seven(7, "Sieben");
    EXPECT_EQ(text(seven), "7/0/standard7/Sieben///2/0");
    Comment other = seven;
    other.option = 1;
    EXPECT_NE(other, seven) << "the option takes part in the comparison";
    other.option = 0;
    EXPECT_EQ(other, seven);

    struct Case {
        Comment (*create)(const std::string&);
        const char* expected;
    } const cases[] = {
        {&Comment::createDefaultInquiryIDComment, "10/3/InquiryID/Supportfall-ID//t/4/0"},
        {&Comment::createDefaultInquiryClientIDComment, "11/3/ClientID/Kundennummer//t/4/0"},
        {&Comment::createDefaultInquiryCompanyComment, "12/3/CompanyName/Firma//t/4/0"},
        {&Comment::createDefaultInquiryClientNameComment, "13/3/ClientName/Kundenname//t/4/0"},
        {&Comment::createDefaultInquiryDescriptionTitle, "14/3/InquiryDescriptionTitle/Supportfall-Titel//t/4/0"},
        {&Comment::createDefaultInquiryDescriptionContent,
         "15/3/InquiryDescriptionContent/Supportfall-Beschreibung//t/4/0"},
    };
    for (const Case& c : cases) {
        const Comment made = c.create("t");
        EXPECT_EQ(text(made), c.expected);
        EXPECT_TRUE(made.isInvisible()) << c.expected;
    }
    EXPECT_EQ(Comment::createDefaultInquiryCompanyComment("Müller & Söhne, \"GmbH\"").presetValue,
              "Müller & Söhne, \"GmbH\"");
}
