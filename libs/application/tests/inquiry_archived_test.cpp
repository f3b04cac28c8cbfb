// The archived support case: its record "InquiryArchived" read at each version and written
// back unchanged; an archive made from prepared support cases and their read models, with its
// state flags; an archive written back into a recreated case; the read model asked for
// through the repository; and the archived read model's answers.
#include "domainmodel/inquiry/InquiryArchived.h"

#include "domainmodel/ServerDO.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"
#include "support/InquiryRdModelProjectionDouble.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::InquiryDouble;

namespace {

using Archive = SmartPtr<InquiryArchived>;
using Values = ServerDO::Values;

// Time and sender matter twice: recordOf builds the key from them, so they must be set before the
// posting goes into a record. Changing either one afterwards would leave the posting filed under
// its old key.
SmartPtr<Posting> chatLine(const std::string& sender, const DateTime& time, const std::string& text)
{
    SmartPtr<Posting> made(new Posting);
    made->postType = CHAT;
    made->senderName = sender;
    made->time = time;
    made->text = text;
    return made;
}

ChatRecord recordOf(const SmartPtr<Posting>& posting)
{
    // The record gets exactly one entry, keyed by the posting's own time and sender, so key and
    // posting agree. The pointer is dereferenced without a check, so the posting must not be
    // empty.
    ChatRecord record;
    record.emplace(ChatRecord::key_type(posting->time, posting->senderName), posting);
    return record;
}

// The JSON of a value as it stands inside an enclosing record.
template <class T> std::string itemText(const T& value)
{
    // `valueText` puts a lone value into an array of one element. Dropping the first and the last
    // character leaves the bare item: `[["1.0",[]]]` becomes `["1.0",[]]`, which can then stand
    // between two commas of a larger record.
    const std::string wrapped = ServerDO::valueText(value);
    return wrapped.substr(1, wrapped.size() - 2);
}

Archive read(const std::string& text)
{
    // A failed read gives an empty pointer, even if something was already placed in `archive`.
    // Callers therefore assert on the result before they look into it, or check the model built
    // from it with `isValid`.
    Archive archive;
    return ServerDO::readValue(text, &archive) ? archive : Archive();
}

// Each time exists twice, as a value to compare with and as the text that goes into a record, and
// the two must be changed together. The second argument is 0 because the texts carry whole
// seconds: 1714982400 - 1714979289 = 3111 seconds, which is the 51 minutes and 51 seconds between
// 07:08:09 and 08:00:00.
const DateTime cCreated(1714979289, 0);   // 2024-05-06T07:08:09Z
const DateTime cSessionEnd(1714982400, 0); // 2024-05-06T08:00:00Z
const char* const cCreatedText = "2024-05-06T07:08:09Z";
const char* const cSessionEndText = "2024-05-06T08:00:00Z";

// A whole record as another client stores it, of the given version, with extra items after the
// seventeen fields: a case reserved by Bo, closed with that supporter unless other state flags
// are given.
std::string recordText(const std::string& version, const std::string& tail, uint32_t flags = 6)
{
    // The three records differ in text and time, so a reader that mixed up chat, history and notes
    // would be noticed. They are told apart in the record by their position alone.
    const ChatRecord chat = recordOf(chatLine("Anna", DateTime(1714979300, 5), "hello"));
    const ChatRecord history = recordOf(chatLine("Bo", DateTime(1714979400, 0), "closed"));
    const ChatRecord notes = recordOf(chatLine("Bo", DateTime(1714979500, 0), "note"));
    // Each value is itself JSON text in its one-element array, as the case's keys hold it. The
    // `[42]` here repeats the case number that also stands as a field of its own.
    const ServerDO::Values values{{"InquiryId", "[42]"}, {"ExplicitState", "[1]"}};
    // The fields have no names in the text, so their order is the format: version, identity,
    // creation time, customer, logon name, title, number, reason, flags, account name, company,
    // phone, three chat records, key values, content. `tail` follows directly after the content,
    // so a tail that isn't empty has to begin with its own comma.
    return R"([[")" + version + R"(","Inquiry~c7",")" + cCreatedText +
           R"(","Anna Berg","bo","Printer",42,1,)" + std::to_string(flags) + R"(,"bo@x","Berg AG","+49 1",)" + itemText(chat) + "," +
           itemText(history) + "," + itemText(notes) + "," + itemText(values) + R"(,"the content")" + tail + "]]";
}

TEST(InquiryArchivedRecord, ReadsTheSessionEndTimeFromVersion1_1OnAndEveryOtherFieldAtAnyVersion)
{
    struct Case {
        std::string version;
        std::string tail;
        DateTime sessionEnd;
    };
    // The leading comma joins the item to the content field before it. The same text serves as the
    // tail of each case below that carries a session end.
    const std::string end = std::string(",\"") + cSessionEndText + "\"";
    // A 1.0 record ends with the content, so its session end stays the default `DateTime()`. From
    // 1.1 on one more item is read. The 1.2 case adds an item after that, which has to be passed
    // over without failing the read, and the version `*` is read like 1.1, with its session end.
    for (const Case& c : {Case{"1.0", "", DateTime()}, Case{"1.1", end, cSessionEnd},
                          Case{"1.2", end + R"(,"appended by a newer writer")", cSessionEnd},
                          Case{"*", end, cSessionEnd}}) {
        SCOPED_TRACE(c.version);
        const Archive archive = read(recordText(c.version, c.tail));
        ASSERT_TRUE(archive);
        EXPECT_EQ("Inquiry~c7", archive->inquiryIdentity());
        EXPECT_EQ(cCreated, archive->creationTime());
        EXPECT_EQ("Anna Berg", archive->customerName());
        EXPECT_EQ("bo", archive->reserverLogonName());
        EXPECT_EQ("Printer", archive->descriptionTitle());
        EXPECT_EQ(42u, archive->inquiryId());
        EXPECT_EQ(ClientCreatedSupportCase, archive->reasonOfCreation());
        EXPECT_EQ(6u, archive->stateFlags());
        EXPECT_EQ("bo@x", archive->reserverAccountName());
        EXPECT_EQ("Berg AG", archive->customerCompanyName());
        EXPECT_EQ("+49 1", archive->customerPhone());
        ASSERT_EQ(1u, archive->chatRecord().size());
        EXPECT_EQ("hello", archive->chatRecord().begin()->second->text);
        ASSERT_EQ(1u, archive->historyRecord().size());
        EXPECT_EQ("closed", archive->historyRecord().begin()->second->text);
        ASSERT_EQ(1u, archive->notesRecord().size());
        EXPECT_EQ("note", archive->notesRecord().begin()->second->text);
        // The extra parentheses are needed: without them the preprocessor would take the commas
        // inside the braces as separators of macro arguments. The values come back in their JSON
        // form, still with brackets.
        EXPECT_EQ((ServerDO::Values{{"InquiryId", "[42]"}, {"ExplicitState", "[1]"}}), archive->persistentValues());
        EXPECT_EQ("the content", archive->descriptionContent());
        EXPECT_EQ(c.sessionEnd, archive->lastAssignedSessionEndTime());
        // The record has no place for the customer id, so an archive that was read from text
        // answers with an empty one, whatever its version.
        EXPECT_EQ("", archive->customerId());
    }
}

TEST(InquiryArchivedRecord, IsWrittenAsVersion1_1AndReadsBackToTheSameText)
{
    // Starting from a 1.0 record shows that the version written doesn't depend on the version
    // read. The missing session end is then written as the default time, and line by line the
    // second text must equal the first, so that default has to survive the round trip too.
    const Archive archive = read(recordText("1.0", ""));
    ASSERT_TRUE(archive);
    EXPECT_EQ("InquiryArchived", archive->getType());
    EXPECT_EQ("1.1", archive->getVersion());
    const std::string text = ServerDO::valueText(archive);
    // Position 0 means that the text starts with this prefix. The raw string ends with the opening
    // quote of the creation time, so the check covers version and identity and leaves the form of
    // the time open.
    EXPECT_EQ(0u, text.find(R"([["1.1","Inquiry~c7",")")) << text;
    const Archive again = read(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(text, ServerDO::valueText(again));
    EXPECT_EQ(DateTime(), again->lastAssignedSessionEndTime());
}

TEST(InquiryArchivedRecord, ARecordThatDoesNotReadLeavesTheArchiveAsItWas)
{
    const Archive archive = read(recordText("1.1", std::string(",\"") + cSessionEndText + "\""));
    ASSERT_TRUE(archive);
    const std::string before = ServerDO::valueText(archive);
    // The four texts fail at different depths: after the identity, at the missing session end that
    // 1.1 requires, at a creation time that is no date, and at the very first item. Two of them
    // carry the identity `Inquiry~c8`, so a reader that assigned fields as it went would leave c8
    // in the archive and change its text.
    for (const std::string& broken : {std::string(R"([["1.1","Inquiry~c8"]])"), recordText("1.1", ""),
                                     std::string(R"([["1.1","Inquiry~c8","no time"]])"), std::string("[[]]")}) {
        SCOPED_TRACE(broken);
        // The message is read straight into the existing archive. Going through `read` would only
        // yield an empty pointer and could not show whether an object that was already filled had
        // been changed halfway.
        SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
        message->reset(broken);
        EXPECT_ANY_THROW(archive->deserialize(*message));
        EXPECT_EQ(before, ServerDO::valueText(archive));
    }
}

} // namespace

namespace {

// A chat of this process only: it keeps the record it is given.
class ChatDouble : public Chat {
public:
    void postLog(const std::string&, const LogEvent&) override {}
    void postChat(const std::string&, const UserIdentity&, const std::string&) override {}
    void postComment(const std::string&, const Comment&) override {}
    void postToLocalOnly(const std::string&, const LogEvent&) override {}
    // Only the record is kept; the four posting operations above do nothing. A posting found in
    // `record` therefore came from a test or from an archive being written back, and from no side
    // effect of the case.
    void setChatRecord(const ChatRecord& given) override { record = given; }
    ChatRecord getChatRecord() const override { return record; }
    ChatIdentity identity() const override { return ChatIdentity(getIdentity()); }

    ChatRecord record;
};

// A read model of a live case's objects whose records are those of its chats, as the live
// model's are.
class LiveObjectsModel : public test_support::InquiryRdModelProjectionDouble {
public:
    // The chats are created by their member initializers, which run before this body, so the
    // pointers assigned here are already filled. Base members and own members share the same
    // objects: what `dearchive` writes through the model's chat is what a test reads from
    // `chat->record`.
    LiveObjectsModel(const SmartPtr<Inquiry>& inquiry, const SmartPtr<InquiryDescription>& description)
    {
        mInquiry = inquiry;
        mDescription = description;
        mAssignedChat = chat;
        mAssignedHistory = history;
        mSupportNotes = notes;
    }
    // The record is fetched from the chat at each call, so a record set after the model was built
    // is seen as well. preparedCase depends on that, since it fills the chats last.
    ChatRecord assignedChatRecords() const override { return chat->getChatRecord(); }
    ChatRecord assignedHistoryRecords() const override { return history->getChatRecord(); }
    ChatRecord supportNotesRecords() const override { return notes->getChatRecord(); }

    const SmartPtr<ChatDouble> chat{new ChatDouble};
    const SmartPtr<ChatDouble> history{new ChatDouble};
    const SmartPtr<ChatDouble> notes{new ChatDouble};
};

// The repository's read-model factory: it answers the model or the refusal that the test
// sets, once the asking call has returned.
class ArchivedModelFactoryDouble : public application::service::InquiryRdModelProjectionFactory {
public:
    // The factory is registered by type and created by the repository's creator, so a test has no
    // instance to configure. The answer is kept in function-local statics instead, which outlive a
    // single test and must be set before asking.
    static SmartPtr<InquiryRdModelProjection>& model()
    {
        static SmartPtr<InquiryRdModelProjection> answer;
        return answer;
    }
    static hx::ErrorID& refusal()
    {
        static hx::ErrorID code = hx::melko_Success;
        return code;
    }

    // The three overloads give the same answer and ignore their first argument, so the tests don't
    // depend on which one `InquiryArchived::create` goes through.
    void create(const InquiryIdentity&, const Found& success, const Failure& failure) override
    {
        answer(success, failure);
    }
    void create(const SmartPtr<Inquiry>&, const Found& success, const Failure& failure) override
    {
        answer(success, failure);
    }
    void create(const SmartPtr<InquiryArchived>&, const Found& success, const Failure& failure) override
    {
        answer(success, failure);
    }

private:
    void answer(const Found& success, const Failure& failure)
    {
        // Refusal and model are read now, at the time of asking, and not when the answer is
        // delivered. A test that changes the statics afterwards has no influence on an answer
        // already under way.
        const hx::ErrorID code = refusal();
        const SmartPtr<DomainObject> found(model().get());
        // `[=]` copies the two callbacks as well, although they arrive as references, so the
        // posted box stays usable after the caller's own have gone. Any code other than zero
        // selects `failure`; `melko_Success` leads to `success` with the model.
        hx::threading::post2current(hx::delegate::makeFunctorBox([=] { code ? failure(code) : success(found); }));
    }
};

class ArchivedCase : public ::testing::Test, protected test_support::DistributedFixture {
protected:
    ArchivedCase()
    {
        run([this] { objects->localRepository().creator().registerType<ArchivedModelFactoryDouble>(); });
    }
    ~ArchivedCase() override
    {
        // The static model would otherwise outlive the test and keep its case, description and
        // chats alive. This body runs before the base fixture is destroyed, so `run` can still be
        // used to release them.
        run([] { ArchivedModelFactoryDouble::model().reset(); });
    }

    // A case as the repository holds it under its identity, with a description of its own.
    struct LiveCase {
        // The model holds the same case and description as the two pointers beside it. A test can
        // thus change the case directly and have the model, and an archive made from it, see the
        // change.
        SmartPtr<InquiryDouble> inquiry;
        SmartPtr<InquiryDescription> description;
        SmartPtr<LiveObjectsModel> model;
    };
    LiveCase liveCase(const std::string& identity)
    {
        // The model stays empty at first because its constructor needs the other two objects. The
        // case is bound before that, so it already has its identity when the model takes it over.
        LiveCase made{new InquiryDouble, new InquiryDescription, {}};
        made.inquiry->bind(services, objects, identity);
        made.model = new LiveObjectsModel(made.inquiry, made.description);
        return made;
    }
    // A customer's case, reserved by Bo, with chat, history, notes and description, and the
    // expiring keys of a live case among its own.
    LiveCase preparedCase()
    {
        LiveCase prepared = liveCase("Inquiry~c7");
        Inquiry& i = *prepared.inquiry;
        // The two `set` calls are told apart by the type of their argument alone: the unsigned
        // number becomes the case number, the enumerator the reason of creation. A plain `42`
        // without the suffix would not match the intended type exactly.
        i.set(42u);
        i.set(ClientCreatedSupportCase);
        i.descriptionTitle("Printer");
        i.creationTime(DateTime(1714979289, 120));
        i.lastAssignedSessionTime(DateTime(1714982400, 5));
        i.clientInformation(Inquiry::InquiryClientInformation::create("Berg AG", "Anna Berg", "+49 1", "K-17"));
        // This way of reserving gives an account name but no logon, so an archive of this case has
        // `bo@x` as the account name and an empty logon name.
        i.reserveForSupporter("Bo Lind", "bo@x", CompanyAccountIdentity("CompanyAccount~c1"));
        // These three keys are bait: an archive must carry none of them. `AssignedChat` is
        // persistent, so sorting out the expiring keys alone would not be enough to keep it from
        // the archived values.
        i.setPersistantKey("AssignedChat", "Chat~1");
        i.setExpiringKey("AssignedRemoteAccess", "H/Session~1");
        i.setExpiringKey("UserIdentity~u1", "H/LoggedOnUser~1");
        prepared.model->chat->record = recordOf(chatLine("Anna", DateTime(1714979300, 5), "hello"));
        prepared.model->history->record = recordOf(chatLine("System", DateTime(1714979400, 0), "closed"));
        prepared.model->notes->record = recordOf(chatLine("Bo", DateTime(1714979500, 0), "note"));
        prepared.description->description("Prints nothing");
        // Setting the description only stages the text. It has to be pushed as well before it
        // counts as the content, which is what the archive is expected to pick up.
        prepared.description->updateContentToServerIfChanged();
        return prepared;
    }
};

TEST_F(ArchivedCase, TheStateFlagsTellWhetherASupporterWasEverAssignedAndWhetherTheCaseWasClosedOrErased)
{
    struct Case {
        const char* name;
        std::function<void(Inquiry&)> prepare;
        uint32_t flags;
        const char* reserverLogon;
        const char* reserverAccount;
    };
    // A signed-on supporter has a logon path, a registered one an account name; closing a
    // case gives up its reservation.
    const auto reserveSignedOn = [](Inquiry& i) {
        // Only the logon name is set here, without an account name. The archive stores it as a
        // path, hence `/bo` in the table below, while its account name stays empty.
        SmartPtr<Supporter> bo(new Supporter);
        bo->logonName("bo");
        i.reserveForSupporter(bo);
    };
    const auto reserve = [](Inquiry& i) { i.reserveForSupporter("Bo", "bo@x", CompanyAccountIdentity("c")); };
    // Both combined steps hold `reserve` by reference. It must therefore be declared before them
    // and stay alive for as long as the table below calls them, which the scope of the test
    // ensures.
    const auto closeReserved = [&](Inquiry& i) {
        reserve(i);
        i.close();
    };
    const auto eraseGivenUp = [&](Inquiry& i) {
        reserve(i);
        i.unreserveSupporter();
        i.erase();
    };
    // The expected numbers are sums: 1 for never assigned or 2 for assigned at some time, plus 4
    // when closed and plus 8 when erased. Closed with a supporter gives 2 + 4 = 6, erased without
    // one 1 + 8 = 9. The last case gives 2 + 8 = 10 although the reservation was given up before,
    // so the 2 tells of the past and not of a reserver still present.
    for (const Case& c : {Case{"open, never assigned", [](Inquiry&) {}, 1, "", ""},
                          Case{"open with a signed-on supporter", reserveSignedOn, 2, "/bo", ""},
                          Case{"open with a registered supporter", reserve, 2, "", "bo@x"},
                          Case{"closed with a supporter", closeReserved, 6, "", ""},
                          Case{"erased, never assigned", [](Inquiry& i) { i.erase(); }, 9, "", ""},
                          Case{"closed, never assigned", [](Inquiry& i) { i.close(); }, 5, "", ""},
                          Case{"erased after its supporter gave it up", eraseGivenUp, 10, "", ""}}) {
        SCOPED_TRACE(c.name);
        run([&] {
            // A new case for each row keeps the reservation or closing of one row from showing up
            // in the flags of the next.
            const LiveCase live = liveCase("Inquiry~s");
            c.prepare(*live.inquiry);
            const Archive archive = InquiryArchived::createArchive(live.model, live.inquiry);
            EXPECT_EQ(c.flags, archive->stateFlags());
            EXPECT_EQ(c.reserverLogon, archive->reserverLogonName());
            EXPECT_EQ(c.reserverAccount, archive->reserverAccountName());
        });
    }
}

TEST_F(ArchivedCase, AnArchiveCopiesTheCaseAndWithAModelItsChatsDescriptionAndPersistentKeys)
{
    run([&] {
        const LiveCase live = preparedCase();
        // Both rounds archive the same case. Fields the case holds itself must be equal in both;
        // the chats, the description content and the key values depend on the model and are empty
        // or lack their keys without it.
        for (const bool withModel : {true, false}) {
            SCOPED_TRACE(withModel ? "with a model" : "without a model");
            // Both arms are spelled out as pointers to the base type because the conditional
            // operator needs a common type, and the model is held here through a derived one.
            const Archive archive =
                InquiryArchived::createArchive(withModel ? SmartPtr<InquiryRdModelProjection>(live.model.get())
                                                         : SmartPtr<InquiryRdModelProjection>(),
                                               live.inquiry);
            EXPECT_EQ("Inquiry~c7", archive->inquiryIdentity());
            EXPECT_EQ(DateTime(1714979289, 120), archive->creationTime());
            EXPECT_EQ(DateTime(1714982400, 5), archive->lastAssignedSessionEndTime());
            EXPECT_EQ("Anna Berg", archive->customerName());
            EXPECT_EQ("Berg AG", archive->customerCompanyName());
            EXPECT_EQ("+49 1", archive->customerPhone());
            EXPECT_EQ("K-17", archive->customerId());
            EXPECT_EQ("", archive->reserverLogonName()) << "a registered supporter has no logon";
            EXPECT_EQ("bo@x", archive->reserverAccountName());
            EXPECT_EQ("Printer", archive->descriptionTitle());
            EXPECT_EQ(42u, archive->inquiryId());
            EXPECT_EQ(ClientCreatedSupportCase, archive->reasonOfCreation());
            EXPECT_EQ(2u, archive->stateFlags());
            EXPECT_EQ(withModel ? 1u : 0u, archive->chatRecord().size());
            EXPECT_EQ(withModel ? 1u : 0u, archive->historyRecord().size());
            EXPECT_EQ(withModel ? 1u : 0u, archive->notesRecord().size());
            EXPECT_EQ(withModel ? "Prints nothing" : "", archive->descriptionContent());
            const Values& kept = archive->persistentValues();
            // The title is archived twice when there is a model: as a field and as the key
            // `DescriptionTitle` among the persistent values. Without a model the field is still
            // filled and the key is missing.
            EXPECT_EQ(withModel, kept.count("DescriptionTitle") == 1);
            for (const char* left : {"AssignedChat", "AssignedRemoteAccess", "UserIdentity~u1"})
                EXPECT_EQ(0u, kept.count(left)) << left;
        }
    });
}

TEST_F(ArchivedCase, AnArchiveStoredAndWrittenIntoTheRecreatedCaseArchivesAgainToTheSameRecord)
{
    run([&] {
        const LiveCase original = preparedCase();
        // The archive goes through its text form here, so whatever the record can't carry is lost
        // before the case is written back. That makes the later comparison one of stored data, not
        // of objects still shared in memory.
        const Archive stored =
            read(ServerDO::valueText(InquiryArchived::createArchive(original.model, original.inquiry)));
        ASSERT_TRUE(stored);
        EXPECT_EQ("", stored->customerId()) << "the customer id is not part of the record";

        // The recreated case has the same identity as the original because the identity is part of
        // the record; with another one the two texts compared below could not be equal.
        const LiveCase recreated = liveCase("Inquiry~c7");
        stored->dearchive(recreated.model);
        EXPECT_EQ(1u, recreated.model->chat->record.size());
        EXPECT_EQ("hello", recreated.model->chat->record.begin()->second->text);
        EXPECT_EQ("closed", recreated.model->history->record.begin()->second->text);
        EXPECT_EQ("note", recreated.model->notes->record.begin()->second->text);
        EXPECT_EQ("Prints nothing", recreated.description->description()) << "pushed, not only staged";
        // `get()` without an argument lists the case's keys. Each key that came back must be
        // persistent, so the recreated case has no key left that would expire with a session from
        // the time before the archive. `at` throws if a key has no lifecycle at all.
        for (const std::string& key : recreated.inquiry->get())
            EXPECT_EQ(ServerDO::cPersistent, recreated.inquiry->lifecycles().at(key)) << key;
        EXPECT_EQ("", recreated.inquiry->get("AssignedRemoteAccess"));

        const Archive again = InquiryArchived::createArchive(recreated.model, recreated.inquiry);
        // Equal texts cover the fields together, the state flags and the reserver's account name
        // included. So the reservation has to come back with the keys too: without it the flags
        // would be 1 instead of 2.
        EXPECT_EQ(ServerDO::valueText(stored), ServerDO::valueText(again));
        EXPECT_EQ("K-17", again->customerId()) << "the customer information came back with the keys";
    });
}

TEST_F(ArchivedCase, WritingBackPassesOverWhatTheModelLacks)
{
    run([&] {
        const LiveCase original = preparedCase();
        const Archive archive = InquiryArchived::createArchive(original.model, original.inquiry);
        // An empty model must simply be passed over; the call passes if it returns without
        // failing. The second model below has a case but is given neither chats nor a description,
        // and the case's own keys must be written all the same.
        archive->dearchive(SmartPtr<InquiryRdModelProjection>());
        SmartPtr<InquiryDouble> bare(new InquiryDouble);
        SmartPtr<test_support::InquiryRdModelProjectionDouble> onlyTheCase(new test_support::InquiryRdModelProjectionDouble);
        onlyTheCase->mInquiry = bare;
        archive->dearchive(onlyTheCase);
        EXPECT_EQ("Printer", bare->descriptionTitle());
    });
}

TEST_F(ArchivedCase, CreateAnswersTheArchiveOfTheRepositorysModelOrExactlyItsRefusal)
{
    struct Case {
        hx::ErrorID refusal;
        bool withFailure;
        std::vector<std::string> answers;
    };
    // The refusal must arrive as the very same code, so its number is compared as text. In the
    // last row the refusal meets an empty failure callback: nothing may be called then, and the
    // list of answers stays empty.
    for (const Case& c : {Case{hx::melko_Success, true, {"made Inquiry~c7 with 1 chat posting"}},
                          Case{hx::sl_ObjectWasRemoved, true, {"failed 100267"}},
                          Case{hx::hx_DoesNotExists, false, {}}}) {
        SCOPED_TRACE(c.refusal);
        std::vector<std::string> answers;
        // `live` and `answers` are declared outside `run` because the answer arrives on a later
        // turn. The case has to exist until `settle` has delivered it, and the callbacks write to
        // `answers` by reference.
        LiveCase live;
        run([&] {
            live = preparedCase();
            ArchivedModelFactoryDouble::model() = live.model;
            ArchivedModelFactoryDouble::refusal() = c.refusal;
            InquiryArchived::create(
                [&](const Archive& made) {
                    answers.push_back("made " + made->inquiryIdentity() + " with " +
                                      std::to_string(made->chatRecord().size()) + " chat posting");
                },
                c.withFailure ? InquiryArchived::Failure([&](hx::ErrorID e) { answers.push_back("failed " + std::to_string(e)); })
                              : InquiryArchived::Failure(),
                objects, live.inquiry);
            EXPECT_TRUE(answers.empty()) << "never inside the call";
        });
        // The posted answer is delivered here. Only after that may the case be released, which is
        // done inside `run` like its creation, and only then is the list of answers complete.
        settle();
        run([&] { live = LiveCase(); });
        EXPECT_EQ(c.answers, answers);
    }
}

} // namespace

namespace {

using ArchiveModel = SmartPtr<InquiryRdModelProjectionArchive>;

ArchiveModel modelOf(const Archive& archive)
{
    // An empty archive is accepted as well, so a record text that doesn't read shows up as a model
    // that is not valid instead of failing here.
    ArchiveModel model(new InquiryRdModelProjectionArchive);
    model->set(archive);
    return model;
}

const std::string cEnd = std::string(",\"") + cSessionEndText + "\"";

class ArchivedModel : public ::testing::Test, protected test_support::DistributedFixture {};

TEST_F(ArchivedModel, AnswersFromTheArchiveAloneWithNoLiveObjectBehindIt)
{
    run([&] {
        // The record has flags 6 and the reserver `bo`, so it describes a case that had a
        // supporter. Even so the questions about an assigned supporter below are answered with no,
        // since they ask for a live object and not for the archived name.
        const ArchiveModel model = modelOf(read(recordText("1.1", cEnd)));
        EXPECT_EQ("InquiryRdModelProjectionArchive", model->getType());
        EXPECT_EQ(DomainObjectBehaviour(1), model->getBehaviour());
        EXPECT_EQ("1.0", model->getVersion());
        EXPECT_TRUE(model->isValid());
        EXPECT_EQ("Inquiry~c7", model->identity());
        EXPECT_EQ(42u, model->inquiryId());
        EXPECT_EQ(ClientCreatedSupportCase, model->reasonOfCreation());
        EXPECT_TRUE(model->reasonOfCreationIsAnSupportCase());
        EXPECT_TRUE(model->reasonOfCreationIsA_SupportCaseByClient());
        EXPECT_FALSE(model->reasonOfCreationIsA_Session());
        EXPECT_EQ(cCreated, model->creationTime());
        EXPECT_EQ(cSessionEnd, model->lastAssignedSessionEndTime());
        // The archive has no display names: the supporter's logon name stands in.
        EXPECT_EQ("bo", model->assignedSupporterDisplayName());
        EXPECT_EQ("bo", model->displayNameOfReservedSupporter());
        EXPECT_EQ("bo@x", model->accountNameOfReservedSupporter());
        EXPECT_EQ("the content", model->descriptionContent());
        EXPECT_EQ("Printer", model->descriptionTitle());
        EXPECT_EQ("Berg AG", model->descriptionClientCompanyName());
        EXPECT_EQ("Anna Berg", model->descriptionClientName());
        EXPECT_EQ("+49 1", model->descriptionClientPhone());
        EXPECT_EQ("", model->descriptionClientId()) << "not stored";
        EXPECT_EQ("hello", model->assignedChatRecords().begin()->second->text);
        EXPECT_EQ("closed", model->assignedHistoryRecords().begin()->second->text);
        EXPECT_EQ("note", model->supportNotesRecords().begin()->second->text);

        EXPECT_FALSE(model->inquiry());
        EXPECT_FALSE(model->assignedClient());
        EXPECT_FALSE(model->assignedSupporter());
        EXPECT_FALSE(model->lastAssignedSupporter());
        EXPECT_FALSE(model->assignedSession());
        EXPECT_FALSE(model->assignedSessionChat());
        EXPECT_FALSE(model->assignedChat());
        EXPECT_FALSE(model->assignedHistory());
        EXPECT_FALSE(model->supportNotes());
        EXPECT_FALSE(model->logService());
        EXPECT_FALSE(model->description());
        // The explicit `std::string` conversions give the list a single element type; the two
        // identities converted here have types of their own, and a braced list in a range-for
        // needs one common type.
        for (const std::string& text : {model->assignedSessionIdentity(), model->assignedChatIdentity(),
                                        model->assignedHistoryIdentity(), model->supportNotesIdentity(),
                                        model->inquiryDescriptionIdentity(), std::string(model->assignedClientIdentity()),
                                        std::string(model->companyNameIdentity())})
            EXPECT_EQ("", text);
        for (const bool answer : {model->isActiveInquiry(), model->hasAssignedClient(), model->hasAssignedSupporter(),
                                  model->isAssignedSupporter(SmartPtr<Supporter>(new Supporter)),
                                  model->isAssignedSupporterIdentity(SmartPtr<Supporter>(new Supporter)),
                                  model->hasLastAssignedSupporter(), model->hasAssignedSession(),
                                  model->hasAssignedChat(), model->isMySelfInteresstedInChat(SmartPtr<User>()),
                                  model->isAssigned(), model->lostAssignedSupporter(),
                                  model->isWithActiveRemoteAccess()})
            EXPECT_FALSE(answer);
        EXPECT_TRUE(model->isConnectedToServer());
    });
}

TEST_F(ArchivedModel, TheStateFlagsAnswerNewUnclaimedReservedFinishedAndErased)
{
    struct Case {
        uint32_t flags;
        bool isNew, isReserved, isFinished, isErased;
    };
    // Flags are combined, so several answers can be yes at once: 6 is reserved and finished, 9 is
    // new and erased. A closed case still counts as reserved here, because the flag tells that it
    // had a supporter. New and unclaimed share one expected value, as both follow from the same
    // flag.
    for (const Case& c : {Case{1, true, false, false, false}, Case{2, false, true, false, false},
                          Case{6, false, true, true, false}, Case{9, true, false, false, true}}) {
        SCOPED_TRACE(c.flags);
        run([&] {
            const ArchiveModel model = modelOf(read(recordText("1.1", cEnd, c.flags)));
            EXPECT_EQ(c.isNew, model->isNew());
            EXPECT_EQ(c.isNew, model->isUnclaimed());
            EXPECT_EQ(c.isReserved, model->isReserved());
            EXPECT_EQ(c.isFinished, model->isFinished());
            EXPECT_EQ(c.isErased, model->isErased());
            // Whether the case may be looked at depends on its being erased, not on who asks: a
            // user without any name and an empty pointer get the same answer.
            EXPECT_EQ(!c.isErased, model->inquiryCanBeLookedAtByUser(SmartPtr<User>(new LoggedOnUser)));
            EXPECT_EQ(!c.isErased, model->inquiryCanBeLookedAtByUser(SmartPtr<User>()));
            EXPECT_TRUE(model->isConnectedToServer());
            EXPECT_FALSE(model->isActiveInquiry());
        });
    }
}

TEST_F(ArchivedModel, TheCustomerAndTheReservingSupporterAreFoundByTheirExactNames)
{
    run([&] {
        const ArchiveModel reserved = modelOf(read(recordText("1.1", cEnd)));
        // The other spellings differ in case, by a trailing blank or by being empty, and none of
        // them may match. So the comparison neither trims nor folds the name.
        for (const char* name : {"Anna Berg", "anna berg", "Anna Berg ", ""}) {
            SCOPED_TRACE(name);
            SmartPtr<LoggedOnUser> user(new LoggedOnUser);
            user->alias(name);
            const bool customer = std::string(name) == "Anna Berg";
            EXPECT_EQ(customer, reserved->isClientOfInquiry(user));
            EXPECT_EQ(customer, reserved->isAssignedClient(user));
        }
        EXPECT_FALSE(reserved->isClientOfInquiry(SmartPtr<User>()));

        // A supporter who has not signed on has no account name: he matches only a case that
        // was not reserved.
        const SmartPtr<Supporter> nobody(new Supporter);
        EXPECT_FALSE(reserved->isReservedSupporter(nobody));
        // An unreserved case in the same field order as recordText: customer, logon, title and
        // account name are empty, the flags are 1, and each of the three chat records is an empty
        // one of version 1.0. The empty account name equals that of a supporter who has none,
        // which is why `nobody` matches it, while an empty pointer still doesn't.
        const std::string unreserved = R"([["1.1","Inquiry~c9","2024-05-06T07:08:09Z","","","",1,1,1,"","","",)"
                                       R"(["1.0",[]],["1.0",[]],["1.0",[]],[],"","2024-05-06T08:00:00Z"]])";
        const ArchiveModel open = modelOf(read(unreserved));
        ASSERT_TRUE(open->isValid());
        EXPECT_TRUE(open->isReservedSupporter(nobody));
        EXPECT_FALSE(open->isReservedSupporter(SmartPtr<Supporter>()));
    });
}

TEST_F(ArchivedModel, EachCallGivesACopyOfTheArchivedPostingsOfItsOwn)
{
    run([&] {
        const ArchiveModel model = modelOf(read(recordText("1.1", cEnd)));
        ChatRecord first = model->assignedChatRecords();
        const ChatRecord second = model->assignedChatRecords();
        ASSERT_EQ(1u, first.size());
        // Only the container is copied, the postings behind it are shared. Clearing one copy
        // leaves the model and the other copy alone, but a change made to a posting itself would
        // be seen through all of them.
        EXPECT_EQ(first.begin()->second.get(), second.begin()->second.get()) << "the same postings";
        first.clear();
        EXPECT_EQ(1u, model->assignedChatRecords().size());
        EXPECT_EQ(1u, second.size());
    });
}

TEST_F(ArchivedModel, WithoutAnArchiveItIsNotValidAndAnswersAsAnEmptyArchiveWould)
{
    run([&] {
        const ArchiveModel model(new InquiryRdModelProjectionArchive);
        EXPECT_FALSE(model->isValid());
        EXPECT_EQ("", model->identity());
        EXPECT_EQ(0u, model->inquiryId());
        EXPECT_EQ(DateTime(), model->creationTime());
        EXPECT_TRUE(model->assignedChatRecords().empty());
        // Without an archive none of the state flags is set, so the case is not even new: that
        // answer needs the flag 1, and doesn't follow from the other flags being absent.
        EXPECT_FALSE(model->isNew() || model->isReserved() || model->isFinished() || model->isErased());
        EXPECT_TRUE(model->isConnectedToServer());
        model->set(read(recordText("1.1", cEnd)));
        EXPECT_TRUE(model->isValid());
    });
}

// The answers that derive from other answers ask the model's own virtual operations, so a
// derived model that changes those changes them too.
class RenamedArchiveModel : public InquiryRdModelProjectionArchive {
public:
    // Each override contradicts the record used below, which has reason 1, flags 6, the customer
    // Anna Berg and the account `bo@x`. A derived answer that read the archive directly would thus
    // come out the other way round.
    ReasonOfInquiryCreation reasonOfCreation() const override { return SessionForRemoteHostAccess; }
    bool isErased() const override { return true; }
    std::string descriptionClientName() const override { return "Carl"; }
    std::string accountNameOfReservedSupporter() const override { return ""; }
};

TEST_F(ArchivedModel, DerivedAnswersFollowTheModelsOwnOperations)
{
    run([&] {
        SmartPtr<RenamedArchiveModel> model(new RenamedArchiveModel);
        model->set(read(recordText("1.1", cEnd, 6)));
        EXPECT_TRUE(model->reasonOfCreationIsA_Session());
        EXPECT_FALSE(model->reasonOfCreationIsAnSupportCase());
        EXPECT_FALSE(model->reasonOfCreationIsA_SupportCaseByClient());
        EXPECT_FALSE(model->inquiryCanBeLookedAtByUser(SmartPtr<User>()));
        SmartPtr<LoggedOnUser> carl(new LoggedOnUser);
        carl->alias("Carl");
        EXPECT_TRUE(model->isClientOfInquiry(carl));
        EXPECT_TRUE(model->isAssignedClient(carl));
        // A new supporter has no account name and so matches the overridden empty one. Against the
        // archived `bo@x` the answer would be no.
        EXPECT_TRUE(model->isReservedSupporter(SmartPtr<Supporter>(new Supporter)));
    });
}

} // namespace
