// The people of a support case: participant entries and the owner description as records
// written and read back in both message encodings (stored texts from other clients as rows:
// foreign versions, empty and unknown reason names, a null description), the list look-ups
// with their first-fit and oldest-entry rules, the reason names, and the descriptions of live
// users.
#include "domainmodel/inquiry/ClientInInquiryDescriptions.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/user/Supporter.h"
#include "tools/TextConversion.h"

#include "Reflection.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "support/SteppedTimer.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace application::dm;
using Description = LastingUserDescription::Ptr;
using Entry = ClientInInquiryDescription::Ptr;
using Owner = OwnerOfInquiryDescription::Ptr;

namespace {

enum class Encoding { Json, Xml };

const char* nameOf(Encoding encoding)
{
    return encoding == Encoding::Json ? "JSON" : "XML";
}

// Writes the value and reads the text back into the record through the same encoding.
template <class Written, class Read> void writeAndRead(const Written& value, Read& record, Encoding encoding)
{
    if (encoding == Encoding::Json) {
        sl::JsonMessage writer;
        value.serialize(writer);
        sl::JsonMessage reader;
        reader.reset(writer.asCompactString());
        record.deserialize(reader);
        return;
    }
    sl::XmlMessage writer;
    value.serialize(writer);
    SmartPtr<sl::SerialScatterGather> package = writer.GetBinaryPackage();
    sl::XmlMessage reader;
    reader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    record.deserialize(reader);
}

template <class T> std::string json(const T& value)
{
    sl::JsonMessage message;
    value.serialize(message);
    return message.asCompactString();
}

// The record's items inside its outer array, as they stand nested in another record.
std::string nested(const std::string& record)
{
    return record.substr(1, record.size() - 2);
}

std::string textOf(const Description& description)
{
    return description ? json(*description) : "null";
}

std::string at(const DateTime& time)
{
    return std::to_string(time.seconds) + "." + std::to_string(time.milliseconds);
}

Description customer(const std::string& identity, const std::string& logonPath = "studio/home/ann")
{
    LastingUserDescription::Fields fields;
    fields.userType = "LoggedOnUser";
    fields.logonPath = logonPath;
    fields.accountName = "ann";
    fields.displayName = "Ann";
    fields.computerIdentity = Identity("Computer~c1");
    fields.userIdentity = Identity(identity);
    fields.windowsSessionId = 7;
    return LastingUserDescription::create(fields);
}

// A participant record as another client stored it: any version and reason texts.
struct StoredParticipant {
    std::string version = "1.0";
    Description description = customer("H/LoggedOnUser~ann");
    DateTime joined;
    std::string join = "JoinByClientVeryFirstTime";
    std::string leave = "UnknownLeaveReason";

    void serialize(sl::Message& message) const
    {
        sl::Message::WriteComplexType complex(message, "ClientInInquiryDescription");
        message.WriteString(version);
        description->serialize(message);
        joined.serialize(message);
        message.WriteString(join);
        message.WriteString(leave);
    }
};

// An owner record as another client stored it: any version, a description or the null object.
struct StoredOwner {
    std::string version = "1.0";
    Description description =
        LastingUserDescription::createByRegisteredSupporter("Bo", "bo@x", CompanyAccountIdentity("CompanyAccount~c1"));
    DateTime joined;

    void serialize(sl::Message& message) const
    {
        sl::Message::WriteComplexType complex(message, "OwnerOfInquiryDescription");
        message.WriteString(version);
        sl::RpcProperty<Description>::serialize(message, const_cast<Description*>(&description));
        joined.serialize(message);
    }
};

Entry participant(const StoredParticipant& stored)
{
    Entry entry(new ClientInInquiryDescription);
    writeAndRead(stored, *entry, Encoding::Json);
    return entry;
}

Entry participant(const std::string& identity, const DateTime& joined = DateTime())
{
    StoredParticipant stored;
    stored.description = customer(identity);
    stored.joined = joined;
    return participant(stored);
}

TEST(ParticipantRecord, StoredRecordsReadBackThroughJsonAndXml)
{
    struct Row {
        const char* name;
        std::string version, join, leave;
        DateTime joined;
        JoinInquiryReason readJoin;
        LeaveInquiryReason readLeave;
    };
    const DateTime morning(1709629507, 42);
    const std::vector<Row> rows = {
        {"first attendance", "1.0", "JoinByClientVeryFirstTime", "UnknownLeaveReason", morning,
         JoinByClientVeryFirstTime, UnknownLeaveReason},
        {"renewed, then kicked", "1.0", "JoinByClientAgain", "KickedBySupporter", morning, JoinByClientAgain,
         KickedBySupporter},
        {"never given a join time", "1.0", "JoinByClientAgain", "LeavedByUser", DateTime(), JoinByClientAgain,
         LeavedByUser},
        {"empty join reason", "1.0", "", "LeavedDueToLostConnection", morning, UnknownJoinReason,
         LeavedDueToLostConnection},
        {"join value 7 as written", "1.0", "unknown JoinInquiryReason id (7)", "UnknownLeaveReason", morning,
         UnknownJoinReason, UnknownLeaveReason},
        {"empty leave reason", "1.0", "JoinByClientAgain", "", morning, JoinByClientAgain, UnknownLeaveReason},
        {"leave value 9 as written", "1.0", "JoinByClientAgain", "unknown LeaveInquiryReason id (9)", morning,
         JoinByClientAgain, UnknownLeaveReason},
        {"the count of reasons", "1.0", "JoinByClientAgain", "NumberReasons", morning, JoinByClientAgain,
         NumberReasons},
        {"name in lower case", "1.0", "joinbyclientagain", "somebodyloggedinlocally", morning, UnknownJoinReason,
         UnknownLeaveReason},
        {"first word decides", "1.0", " JoinByClientAgain later", "HostOvertakenByOther twice", morning,
         JoinByClientAgain, HostOvertakenByOther},
        {"version 2.0", "2.0", "JoinByClientAgain", "SomebodyLoggedInLocally", morning, JoinByClientAgain,
         SomebodyLoggedInLocally},
        {"any version", "*", "JoinByClientVeryFirstTime", "LeavedByUser", morning, JoinByClientVeryFirstTime,
         LeavedByUser},
    };
    for (const Row& row : rows)
        for (const Encoding encoding : {Encoding::Json, Encoding::Xml}) {
            SCOPED_TRACE(std::string(row.name) + " in " + nameOf(encoding));
            StoredParticipant stored;
            stored.version = row.version;
            stored.joined = row.joined;
            stored.join = row.join;
            stored.leave = row.leave;
            Entry read = participant("H/LoggedOnUser~before");
            read->setAvailable();
            writeAndRead(stored, *read, encoding);
            EXPECT_EQ(textOf(read->lastingUserDescription()), textOf(stored.description));
            EXPECT_NE(read->lastingUserDescription(), stored.description) << "a new description is read";
            EXPECT_EQ(at(read->initialJoinDateTime()), at(row.joined));
            EXPECT_EQ(read->joinReason(), row.readJoin);
            EXPECT_EQ(read->leaveReason(), row.readLeave);
            EXPECT_FALSE(read->isAvailable());
            read->setAvailable();
            EXPECT_TRUE(read->isAvailable());

            const Entry again(new ClientInInquiryDescription);
            writeAndRead(*read, *again, encoding);
            EXPECT_EQ(json(*again), json(*read)) << "the entry's own record reads back to it";
        }
}

TEST(ParticipantRecord, TheWriterPutsTheFiveItemsInOrderWithReasonsByName)
{
    const Entry entry = participant("H/LoggedOnUser~ann");
    entry->initialJoinDateTime(DateTime(1709629507, 42));
    entry->joinReason(JoinByClientAgain);
    entry->leaveReason(KickedBySupporter);
    const std::string description = nested(textOf(entry->lastingUserDescription()));
    EXPECT_EQ(json(*entry),
              R"([["1.0",)" + description + R"(,"2024-03-05T09:05:07:042Z","JoinByClientAgain","KickedBySupporter"]])");

    entry->joinReason(JoinInquiryReason(7));
    entry->leaveReason(LeaveInquiryReason(-1));
    EXPECT_EQ(json(*entry), R"([["1.0",)" + description + R"(,"2024-03-05T09:05:07:042Z",)" +
                                R"j("unknown JoinInquiryReason id (7)","unknown LeaveInquiryReason id (-1)"]])j");
    EXPECT_EQ(entry->getType(), "ClientInInquiryDescription");
    EXPECT_EQ(entry->getVersion(), "1.0");
}

TEST(ParticipantRecord, ARefusedRecordLeavesTheEntryAsItWas)
{
    const Entry kept = participant("H/LoggedOnUser~ann", DateTime(5, 6));
    kept->setAvailable();
    const std::string before = json(*kept);
    for (const std::string& bad : {std::string("[]"), std::string(R"([["1.0"]])"),
                                   std::string(R"([["1.0",["1.2","U"],"t","a","b"]])"),
                                   std::string(R"([["1.0",)" + nested(textOf(customer("U"))) + R"(,"t","a"]])"),
                                   std::string(R"([["1.0",)" + nested(textOf(customer("U"))) + R"(,"t",1,2]])")}) {
        sl::JsonMessage reader;
        reader.reset(bad);
        EXPECT_ANY_THROW(kept->deserialize(reader)) << bad;
        EXPECT_EQ(json(*kept), before) << bad;
        EXPECT_TRUE(kept->isAvailable()) << bad;
    }
}

TEST(Participant, WithinTheCaseUnlessALeaveReasonSaysOtherwise)
{
    const Entry entry = participant("H/LoggedOnUser~ann");
    for (const auto& [reason, within] : std::vector<std::pair<int32_t, bool>>{
             {UnknownLeaveReason, true}, {LeavedByUser, false}, {LeavedDueToLostConnection, false},
             {KickedBySupporter, false}, {HostOvertakenByOther, false}, {SomebodyLoggedInLocally, false},
             {NumberReasons, true}, {7, true}, {-1, true}}) {
        entry->leaveReason(LeaveInquiryReason(reason));
        EXPECT_EQ(entry->isWithinInquiry(), within) << reason;
    }
}

TEST(ParticipantList, LookUpsAnswerTheFirstFitAndNullOnAnEmptyList)
{
    const ClientInInquiryDescriptions empty;
    const Entry probe = participant("H/LoggedOnUser~ann");
    EXPECT_FALSE(empty.find(UserIdentity("H/LoggedOnUser~ann")));
    EXPECT_FALSE(empty.find(UserIdentity()));
    EXPECT_FALSE(empty.find(SmartPtr<User>()));
    EXPECT_FALSE(empty.findExact(probe));
    EXPECT_FALSE(empty.findSimilar(probe));
    EXPECT_FALSE(empty.contains(UserIdentity()));
    EXPECT_TRUE(empty.identities().empty());
    EXPECT_FALSE(empty.oldestEntry());

    StoredParticipant elsewhere;
    elsewhere.description = customer("H/LoggedOnUser~bob", "studio/home/bob");
    const std::vector<Entry> entries = {participant(""), participant("H/LoggedOnUser~ann"), participant(elsewhere),
                                        participant("H/LoggedOnUser~ann")};
    const ClientInInquiryDescriptions list(entries);
    struct Case {
        const char* name;
        Entry found, expected;
    };
    const Entry reconnected = participant("H/LoggedOnUser~ann-again");
    for (const Case& c : {
             Case{"same identity twice: the earlier", list.find(UserIdentity("H/LoggedOnUser~ann")), entries[1]},
             Case{"empty identity finds the entry without one", list.find(UserIdentity()), entries[0]},
             Case{"identities differ in case only", list.find(UserIdentity("H/LoggedOnUser~ANN")), Entry()},
             Case{"same identity, other key", list.findExact(participant("H/LoggedOnUser~ann")), Entry()},
             Case{"a read-back copy has the same key", list.findExact([&] {
                      Entry copy(new ClientInInquiryDescription);
                      writeAndRead(*entries[3], *copy, Encoding::Json);
                      return copy;
                  }()),
                  entries[3]},
             Case{"same path and session: the first such", list.findSimilar(reconnected), entries[0]},
             Case{"another user's own entry", list.findSimilar(participant(elsewhere)), entries[2]},
             Case{"null entry", list.findSimilar(Entry()), Entry()},
         })
        EXPECT_EQ(c.found, c.expected) << c.name;
    EXPECT_TRUE(list.contains(UserIdentity("")));
    EXPECT_EQ(list.identities(), (std::deque<Identity>{Identity(), Identity("H/LoggedOnUser~ann"),
                                                       Identity("H/LoggedOnUser~bob"),
                                                       Identity("H/LoggedOnUser~ann")}));

    EXPECT_FALSE(entries[0]->isSameUser(UserIdentity())) << "an empty own identity is nobody";
    EXPECT_TRUE(entries[1]->isSameUser(UserIdentity("H/LoggedOnUser~ann")));
    EXPECT_TRUE(entries[1]->isSameUser(reconnected));
    EXPECT_FALSE(entries[1]->isSameUser(Entry()));
}

TEST(ParticipantList, TheOldestEntryIsTheLastOfTheEarliestJoined)
{
    struct Row {
        const char* name;
        std::vector<DateTime> joined;
        size_t oldest;
    };
    const DateTime early(1709629507, 42), later(1709629507, 43);
    for (const Row& row : {Row{"one entry", {later}, 0}, Row{"earlier by a millisecond", {later, early, later}, 1},
                           Row{"equal earliest times: the later entry", {early, later, early}, 2},
                           Row{"never joined counts as joined at 0", {early, DateTime(), later}, 1},
                           Row{"before 1970 is older still", {DateTime(), DateTime(-1, 999)}, 1}}) {
        std::vector<Entry> entries;
        for (const DateTime& time : row.joined)
            entries.push_back(participant("H/LoggedOnUser~" + std::to_string(entries.size()), time));
        EXPECT_EQ(ClientInInquiryDescriptions(entries).oldestEntry(), entries[row.oldest]) << row.name;
    }

    const Entry a = participant("H/LoggedOnUser~a", early), b = participant("H/LoggedOnUser~b", early);
    EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(a, b), b) << "equal times give b";
    EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(a, Entry()), a);
    EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(Entry(), b), b);
    EXPECT_FALSE(ClientInInquiryDescriptions::selectOlder(Entry(), Entry()));
}

TEST(ParticipantList, AnIdentitySetThroughOneHolderIsSeenByAll)
{
    const Entry entry = participant("H/LoggedOnUser~ann");
    const ClientInInquiryDescriptions list({entry});
    const ClientInInquiryDescriptions copy = list;
    const Description shared = entry->lastingUserDescription();
    entry->userIdentity(UserIdentity("H2/LoggedOnUser~ann"));
    EXPECT_EQ(shared->userIdentity(), "H2/LoggedOnUser~ann");
    EXPECT_EQ(copy.find(UserIdentity("H2/LoggedOnUser~ann")), entry);
    EXPECT_FALSE(list.contains(UserIdentity("H/LoggedOnUser~ann")));

    const Owner owner =
        OwnerOfInquiryDescription::createByRegisteredSupporter("Bo", "bo@x", CompanyAccountIdentity("c"));
    const Owner sameOwner = owner;
    const Description ofOwner = owner->lastingUserDescription();
    owner->userIdentity(UserIdentity("H/Supporter~bo"));
    EXPECT_EQ(ofOwner->userIdentity(), "H/Supporter~bo");
    EXPECT_TRUE(sameOwner->isSameUser(UserIdentity("H/Supporter~bo")));
}

TEST(OwnerRecord, StoredRecordsReadBackThroughJsonAndXml)
{
    struct Row {
        const char* name;
        std::string version;
        Description description;
        DateTime joined;
    };
    const Description registered = OwnerOfInquiryDescription::createByRegisteredSupporter(
                                       "Bo", "bo@x", CompanyAccountIdentity("CompanyAccount~c1"))
                                       ->lastingUserDescription();
    const Description byIdentity =
        Owner(new OwnerOfInquiryDescription(UserIdentity("H/Supporter~bo")))->lastingUserDescription();
    const DateTime morning(1709629507, 42);
    for (const Row& row : {Row{"fresh owner", "1.0", registered, DateTime()},
                           Row{"joined", "1.0", registered, morning}, Row{"version 1.1", "1.1", registered, morning},
                           Row{"version 0.9", "0.9", registered, morning},
                           Row{"known by identity only", "1.0", byIdentity, morning}})
        for (const Encoding encoding : {Encoding::Json, Encoding::Xml}) {
            SCOPED_TRACE(std::string(row.name) + " in " + nameOf(encoding));
            StoredOwner stored;
            stored.version = row.version;
            stored.description = row.description;
            stored.joined = row.joined;
            const Owner read(new OwnerOfInquiryDescription);
            writeAndRead(stored, *read, encoding);
            EXPECT_EQ(textOf(read->lastingUserDescription()), textOf(row.description));
            EXPECT_EQ(at(read->initialJoinDateTime()), at(row.joined));

            const Owner again(new OwnerOfInquiryDescription);
            writeAndRead(*read, *again, encoding);
            EXPECT_EQ(json(*again), json(*read)) << "the owner's own record reads back to it";
        }
}

TEST(OwnerRecord, AFreshOwnerWritesJoinTimeZeroAndANullDescriptionReadsAsNobody)
{
    const Owner owner =
        OwnerOfInquiryDescription::createByRegisteredSupporter("Bo", "bo@x", CompanyAccountIdentity("c"));
    EXPECT_EQ(json(*owner),
              R"([["1.0",)" + nested(textOf(owner->lastingUserDescription())) + R"(,"1970-01-01T00:00:00:000Z"]])");
    EXPECT_EQ(owner->getType(), "OwnerOfInquiryDescription");

    // Only the XML encoding carries the null object; the JSON encoding writes nothing for it,
    // so such a JSON record is refused and the owner stays as it was.
    StoredOwner nobody;
    nobody.description = Description();
    nobody.joined = DateTime(1709629507, 42);
    const Owner nobodyRead(new OwnerOfInquiryDescription);
    writeAndRead(nobody, *nobodyRead, Encoding::Xml);
    EXPECT_FALSE(nobodyRead->lastingUserDescription());
    EXPECT_EQ(at(nobodyRead->initialJoinDateTime()), "1709629507.42");
    const Owner fromJson(new OwnerOfInquiryDescription);
    const std::string before = json(*fromJson);
    EXPECT_ANY_THROW(writeAndRead(nobody, *fromJson, Encoding::Json));
    EXPECT_EQ(json(*fromJson), before);

    // An owner without description answers empty values and is nobody's same user.
    nobodyRead->userIdentity(UserIdentity("H/Supporter~x"));
    EXPECT_EQ(nobodyRead->userIdentity(), "");
    EXPECT_EQ(nobodyRead->accountName(), "");
    EXPECT_EQ(nobodyRead->displayName(), "");
    EXPECT_EQ(nobodyRead->logonName(), "");
    EXPECT_EQ(nobodyRead->computerIdentity(), "");
    EXPECT_EQ(nobodyRead->companyAccountIdentity(), "");
    EXPECT_FALSE(nobodyRead->isSupporter());
    EXPECT_FALSE(nobodyRead->isSameUser(owner));
    EXPECT_FALSE(nobodyRead->isSameUser(UserIdentity("")));
    EXPECT_FALSE(nobodyRead->isSameUser(SmartPtr<User>()));
    EXPECT_FALSE(owner->isSameUser(nobodyRead));
    EXPECT_TRUE(nobodyRead->isSameUser(std::string())) << "the empty account name is its own";
}

TEST(Owner, SameUserVariants)
{
    const CompanyAccountIdentity company("CompanyAccount~c1");
    const Owner bo = OwnerOfInquiryDescription::createByRegisteredSupporter("Bo", "bo@x", company);
    const Owner known(new OwnerOfInquiryDescription(UserIdentity("H/Supporter~bo")));
    struct Case {
        const char* name;
        bool same, expected;
    };
    for (const Case& c : {
             Case{"empty other", bo->isSameUser(Owner()), false},
             Case{"same account, new key",
                  bo->isSameUser(OwnerOfInquiryDescription::createByRegisteredSupporter("Bob", "bo@x", company)), true},
             Case{"other company",
                  bo->isSameUser(OwnerOfInquiryDescription::createByRegisteredSupporter(
                      "Bo", "bo@x", CompanyAccountIdentity("CompanyAccount~c2"))),
                  false},
             Case{"account name", bo->isSameUser(std::string("bo@x")), true},
             Case{"account name in other case", bo->isSameUser(std::string("Bo@x")), false},
             Case{"account name longer", bo->isSameUser(std::string("bo@x ")), false},
             Case{"no identity yet", bo->isSameUser(UserIdentity()), false},
             Case{"identity", known->isSameUser(UserIdentity("H/Supporter~bo")), true},
             Case{"identity in other case", known->isSameUser(UserIdentity("H/supporter~bo")), false},
         })
        EXPECT_EQ(c.same, c.expected) << c.name;
}

TEST(InquiryReasons, NamesPrintAndReadBack)
{
    struct Printed {
        std::string text, expected;
    };
    for (const Printed& p : {Printed{hx::toString(JoinByClientVeryFirstTime), "JoinByClientVeryFirstTime"},
                             Printed{hx::toString(JoinInquiryReason(3)), "unknown JoinInquiryReason id (3)"},
                             Printed{hx::toString(LeaveInquiryReason(-1)), "unknown LeaveInquiryReason id (-1)"},
                             Printed{hx::toString(LeavedDueToLostConnection), "LeavedDueToLostConnection"},
                             Printed{hx::toString(NumberReasons), "NumberReasons"}})
        EXPECT_EQ(p.text, p.expected);

    for (int32_t value = UnknownLeaveReason; value <= NumberReasons; ++value)
        EXPECT_EQ(hx::fromString(hx::toString(LeaveInquiryReason(value)), LeaveInquiryReason(-1),
                                 LeaveInquiryReason(-2)),
                  value);
    EXPECT_EQ(hx::fromString(std::string("NumberReasons"), UnknownLeaveReason, UnknownLeaveReason), NumberReasons);

    JoinInquiryReason read = JoinByClientVeryFirstTime;
    std::istringstream lower("joinbyclientagain");
    lower >> read;
    EXPECT_TRUE(lower.fail());
    EXPECT_EQ(read, JoinByClientVeryFirstTime) << "a failed read keeps the value";
    struct Read {
        std::string text;
        JoinInquiryReason expected;
    };
    const JoinInquiryReason failed = JoinInquiryReason(-1), empty = JoinInquiryReason(-2);
    for (const Read& r : {Read{"joinbyclientagain", failed}, Read{"", empty}, Read{" ", failed},
                          Read{"JoinByClientAgain", JoinByClientAgain}, Read{"2", failed},
                          Read{"JoinByClientAgain,JoinByClientVeryFirstTime", failed}})
        EXPECT_EQ(hx::fromString(r.text, failed, empty), r.expected) << '"' << r.text << '"';
    EXPECT_EQ(hx::fromString(std::string("joinbyclientagain"), UnknownJoinReason, UnknownJoinReason),
              UnknownJoinReason);
}

using TestSupporter = test_support::Configured<Supporter>;

class LiveParticipants : public ::testing::Test, private test_support::WithSteppedTimer, protected test_support::UserFixture {
protected:
    LiveParticipants()
    {
        run([this] { repository().creator().registerType<TestSupporter>(); });
    }
};

TEST_F(LiveParticipants, EntriesAndOwnersOfLiveUsersFitByTheirStrategy)
{
    run([&] { os->consoleSession = 1; }); // the users are not in the console session
    const auto ann = create<test_support::TestLoggedOnUser>();
    const auto annAgain = create<test_support::TestLoggedOnUser>(); // the same person after a reconnect
    run([&] { os->session = 6; });
    const auto otherSession = create<test_support::TestLoggedOnUser>();
    const auto supporter = create<TestSupporter>();
    run([&] {
        supporter->companyAccountIdentity(CompanyAccountIdentity("CompanyAccount~c1"));
        const Entry entry = ClientInInquiryDescription::createByUser(ann);
        EXPECT_TRUE(entry->isAvailable());
        EXPECT_EQ(entry->joinReason(), UnknownJoinReason);
        EXPECT_EQ(entry->leaveReason(), UnknownLeaveReason);
        EXPECT_EQ(at(entry->initialJoinDateTime()), "0.0");
        EXPECT_EQ(entry->uuid().size(), 15u);
        EXPECT_EQ(entry->userIdentity(), ann->getAddr());
        EXPECT_EQ(entry->strategy(), Follow_User);
        EXPECT_FALSE(entry->isSupporter());
        EXPECT_EQ(entry->computerIdentity(), "Computer~ABC");
        EXPECT_EQ(entry->logonName(), ann->logonPath());
        EXPECT_EQ(entry->displayName(), ann->displayName());
        EXPECT_TRUE(entry->isSameUser(annAgain));
        EXPECT_FALSE(entry->isSameUser(otherSession));
        EXPECT_FALSE(entry->isSameUser(SmartPtr<User>()));

        const Entry again = ClientInInquiryDescription::createByUser(annAgain);
        EXPECT_NE(again->uuid(), entry->uuid());
        const ClientInInquiryDescriptions list({ClientInInquiryDescription::createByUser(otherSession), entry, again});
        EXPECT_EQ(list.find(annAgain), entry);
        EXPECT_EQ(list.find(otherSession), list.entries()[0]);
        EXPECT_FALSE(list.find(SmartPtr<User>(supporter.get())));

        const Owner owner = OwnerOfInquiryDescription::createBySupporter(supporter);
        EXPECT_TRUE(owner->isSupporter());
        EXPECT_EQ(owner->lastingUserDescription()->strategy(), Follow_Supporter);
        EXPECT_EQ(owner->companyAccountIdentity(), "CompanyAccount~c1");
        EXPECT_EQ(owner->uuid().size(), 15u);
        EXPECT_EQ(at(owner->initialJoinDateTime()), "0.0");
        EXPECT_TRUE(owner->isSameUser(SmartPtr<User>(supporter.get())));
        EXPECT_TRUE(owner->isSameUser(UserIdentity(supporter->getAddr())));
        EXPECT_FALSE(owner->isSameUser(SmartPtr<User>(ann.get())));
        EXPECT_TRUE(owner->isSameUser(OwnerOfInquiryDescription::createByRegisteredSupporter(
            "Ann", supporter->accountName(), CompanyAccountIdentity("CompanyAccount~c1"))));
    });
}

} // namespace
