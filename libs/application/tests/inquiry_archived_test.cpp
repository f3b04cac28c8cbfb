// The archived support case: its record "InquiryArchived" read at each version and written
// back unchanged.
#include "domainmodel/InquiryArchived.h"

#include "domainmodel/ChatRecord.h"
#include "domainmodel/Posting.h"
#include "domainmodel/ServerDO.h"

#include <gtest/gtest.h>

#include <string>

using namespace application::dm;

namespace {

using Archive = SmartPtr<InquiryArchived>;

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
    ChatRecord record;
    record.emplace(ChatRecord::key_type(posting->time, posting->senderName), posting);
    return record;
}

// The JSON of a value as it stands inside an enclosing record.
template <class T> std::string itemText(const T& value)
{
    const std::string wrapped = ServerDO::valueText(value);
    return wrapped.substr(1, wrapped.size() - 2);
}

Archive read(const std::string& text)
{
    Archive archive;
    return ServerDO::readValue(text, &archive) ? archive : Archive();
}

const DateTime cCreated(1714979289, 0);   // 2024-05-06T07:08:09Z
const DateTime cSessionEnd(1714982400, 0); // 2024-05-06T08:00:00Z
const char* const cCreatedText = "2024-05-06T07:08:09Z";
const char* const cSessionEndText = "2024-05-06T08:00:00Z";

// A whole record as another client stores it, of the given version, with extra items after the
// seventeen fields.
std::string recordText(const std::string& version, const std::string& tail)
{
    const ChatRecord chat = recordOf(chatLine("Anna", DateTime(1714979300, 5), "hello"));
    const ChatRecord history = recordOf(chatLine("Bo", DateTime(1714979400, 0), "closed"));
    const ChatRecord notes = recordOf(chatLine("Bo", DateTime(1714979500, 0), "note"));
    const ServerDO::Values values{{"InquiryId", "[42]"}, {"ExplicitState", "[1]"}};
    return R"([[")" + version + R"(","Inquiry~c7",")" + cCreatedText +
           R"(","Anna Berg","bo","Printer",42,1,6,"bo@x","Berg AG","+49 1",)" + itemText(chat) + "," +
           itemText(history) + "," + itemText(notes) + "," + itemText(values) + R"(,"the content")" + tail + "]]";
}

TEST(InquiryArchivedRecord, ReadsTheSessionEndTimeFromVersion1_1OnAndEveryOtherFieldAtAnyVersion)
{
    struct Case {
        std::string version;
        std::string tail;
        DateTime sessionEnd;
    };
    const std::string end = std::string(",\"") + cSessionEndText + "\"";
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
        EXPECT_EQ((ServerDO::Values{{"InquiryId", "[42]"}, {"ExplicitState", "[1]"}}), archive->persistentValues());
        EXPECT_EQ("the content", archive->descriptionContent());
        EXPECT_EQ(c.sessionEnd, archive->lastAssignedSessionEndTime());
        EXPECT_EQ("", archive->customerId());
    }
}

TEST(InquiryArchivedRecord, IsWrittenAsVersion1_1AndReadsBackToTheSameText)
{
    const Archive archive = read(recordText("1.0", ""));
    ASSERT_TRUE(archive);
    EXPECT_EQ("InquiryArchived", archive->getType());
    EXPECT_EQ("1.1", archive->getVersion());
    const std::string text = ServerDO::valueText(archive);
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
    for (const std::string& broken : {std::string(R"([["1.1","Inquiry~c8"]])"), recordText("1.1", ""),
                                     std::string(R"([["1.1","Inquiry~c8","no time"]])"), std::string("[[]]")}) {
        SCOPED_TRACE(broken);
        SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
        message->reset(broken);
        EXPECT_ANY_THROW(archive->deserialize(*message));
        EXPECT_EQ(before, ServerDO::valueText(archive));
    }
}

} // namespace
