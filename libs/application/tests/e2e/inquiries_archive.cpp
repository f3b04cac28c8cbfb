// The company's support-case archive of two clients against the test connection server, run
// as the command of `testing/connection-server run -- …`. Client A stores two archived cases;
// a Python decoder that shares no code with the client reads every value A wrote (Base64,
// zlib with window bits 14, JSON) and writes one entry of its own, and client B stores
// another through its own archive. A's archive, read once, lists neither until its connection
// changes and the repository subscribes to the record again. The entry the decoder wrote
// carries presence, assignment and session-link keys; written back into a case, none of them
// returns.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "e2e/ArchiveDecoder.h"
#include "e2e/ConnectionServerAccess.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "support/ArchivedCases.h"
#include "support/ObjectClient.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using application::dm::Identity;
using application::dm::InquiriesArchive;
using application::dm::Inquiry;
using application::dm::InquiryArchived;
using application::dm::InquiryIdentity;
using application::dm::ServerDO;
using test_support::archivedCase;

namespace {

const std::string cArchive = "InquiriesArchive~acme";

// A client whose repository makes archives and case records, holding its archive.
class ArchiveClient : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start();
        run([&] {
            repository().creator()->registerType<InquiriesArchive>();
            repository().creator()->registerType<Inquiry>();
        });
    }
    ~ArchiveClient()
    {
        run([&] { archive.reset(); });
    }
    // Finds the archive, or creates it when make is set.
    bool hold(bool make)
    {
        auto found = answer();
        run([&] {
            if (make)
                repository().create<InquiriesArchive>("acme", "", boost::function<void(const SmartPtr<InquiriesArchive>&)>(),
                                                      onSuccess(found), onFailure(found));
            else
                repository().find(Identity(cArchive), onSuccess(found), onFailure(found));
        });
        if (!answered(found) || !found->object)
            return false;
        run([&] { archive = ::dynamic_pointer_cast<InquiriesArchive>(found->object); });
        return archive.get() != nullptr;
    }
    size_t listed()
    {
        size_t count = 0;
        run([&] { count = archive->inquiryIdentities().size(); });
        return count;
    }

    SmartPtr<InquiriesArchive> archive;
};

class ConnectionServerInquiriesArchive : public test_support::TwoClientsOnTheServer<ArchiveClient> {};

TEST_F(ConnectionServerInquiriesArchive, AnIndependentDecoderReadsEveryValueAndForeignEntriesArriveAfterResubscription)
{
    ASSERT_TRUE(a.hold(true));
    const std::string printer = "Inquiry~1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    const std::string scanner = "Inquiry~6fa459ea-ee8a-3ca4-894e-db77e160355e";
    uint32_t transaction = 0;
    a.run([&] {
        a.archive->syncInquiry(archivedCase(printer, "Drucker \xC3\xBC", {{"InquiryId", "[42]"}}));
        a.archive->syncInquiry(archivedCase(scanner, "Scanner", {}, std::string(3000, 'x')));
        transaction = a.archive->currentTransaction();
        a.archive->syncInquiry(archivedCase(printer, "Drucker \xC3\xBC", {{"InquiryId", "[42]"}}));
        EXPECT_EQ(a.archive->currentTransaction(), transaction) << "an unchanged case starts no transaction";
    });
    ASSERT_TRUE(a.eventually([&] { return !stored(cArchive, "Inquiry{TILDE}6fa459ea-ee8a-3ca4-894e-db77e160355e").empty(); }));
    ASSERT_TRUE(a.eventually([&] { return a.archive->writesAnswered(); }));

    // The decoder's entry: the first record with another identity and title, and keys in its
    // persistent values that a restored case must not take back.
    const std::string foreign = "Inquiry~0f0e0d0c-0b0a-0908-0706-050403020100";
    const std::string changes = R"({"5":"Von Python","15":[["AssignedRemoteAccess","Session~s1"],)"
                                R"(["DescriptionTitle","Von Python"],["UserIdentity~u1","LoggedOnUser~u1"],)"
                                R"(["cAssignedTo","[[\"1.0\",\"bo\"]]"]]})";
    const rapidjson::Document python = test_support::decodedArchive(cArchive, foreign, changes);
    ASSERT_TRUE(python.IsObject() && python.HasMember("entries")) << "the decoder failed";
    const auto& entries = python["entries"];
    ASSERT_EQ(entries.MemberCount(), 2u);
    for (const auto& [key, identity, title] :
         {std::tuple<std::string, std::string, std::string>{"Inquiry{TILDE}1b4e28ba-2fa1-11d2-883f-0016d3cca427", printer,
                                                            "Drucker \xC3\xBC"},
          {"Inquiry{TILDE}6fa459ea-ee8a-3ca4-894e-db77e160355e", scanner, "Scanner"}}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(entries.HasMember(key.c_str()));
        const auto& entry = entries[key.c_str()];
        EXPECT_EQ(std::string(entry["header"].GetString()), "6805");
        EXPECT_TRUE(entry["same_when_encoded_here"].GetBool()) << "level 1, window bits 14, memory level 7";
        const auto& record = entry["record"];
        ASSERT_TRUE(record.IsArray() && record.Size() == 18u);
        EXPECT_EQ(std::string(record[0].GetString()), "1.1");
        EXPECT_EQ(std::string(record[1].GetString()), identity);
        EXPECT_EQ(std::string(record[5].GetString()), title);
    }

    ASSERT_TRUE(b.hold(false));
    EXPECT_EQ(b.listed(), 3u) << "B reads the record after the decoder wrote";
    const std::string fromB = "Inquiry~b0b0b0b0-0000-4000-8000-000000000001";
    b.run([&] { b.archive->syncInquiry(archivedCase(fromB, "Von B")); });
    ASSERT_TRUE(b.eventually([&] { return !stored(cArchive, "Inquiry{TILDE}b0b0b0b0-0000-4000-8000-000000000001").empty(); }));
    EXPECT_EQ(a.listed(), 2u) << "the archive is not followed after its first read";

    a.run([&] { a.services.network->setConnected(false); });
    ASSERT_TRUE(a.eventually([&] { return !a.kv->isWorking(); }));
    a.run([&] { a.services.network->setConnected(true); });
    ASSERT_TRUE(a.eventually([&] { return a.archive->inquiryIdentities().size() == 4u; }));
    SmartPtr<InquiryArchived> fromPython;
    a.run([&] {
        fromPython = a.archive->archivedInquiry(InquiryIdentity(foreign));
        EXPECT_EQ(a.archive->archivedInquiryIdentities(),
                  (std::deque<Identity>{Identity(foreign), Identity(printer), Identity(scanner), Identity(fromB)}));
    });
    ASSERT_TRUE(fromPython);
    EXPECT_EQ(fromPython->descriptionTitle(), "Von Python");
    EXPECT_EQ(fromPython->customerName(), "Anna Berg");
    EXPECT_EQ(fromPython->persistentValues().size(), 4u);

    // Written back into a case, the persistent values bring no presence, assignment or session link.
    SmartPtr<Inquiry> restored;
    auto made = a.answer();
    a.run([&] {
        a.repository().create<Inquiry>("0f0e0d0c-0b0a-0908-0706-050403020100", "",
                                       boost::function<void(const SmartPtr<Inquiry>&)>(), a.onSuccess(made),
                                       a.onFailure(made));
    });
    ASSERT_TRUE(a.answered(made) && made->object) << made->error;
    a.run([&] {
        restored = ::dynamic_pointer_cast<Inquiry>(made->object);
        restored->setPersistantValues(fromPython->persistentValues());
    });
    ASSERT_TRUE(a.eventually([&] { return stored(foreign, "DescriptionTitle") == "Von Python"; }));
    for (const char* key : {"AssignedRemoteAccess", "UserIdentity~u1", "cAssignedTo"})
        EXPECT_EQ(stored(foreign, key), "") << key;
    a.run([&] { restored.reset(); });
}

} // namespace
