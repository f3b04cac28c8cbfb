// Composite finds of the repository facade against the test connection server: another client
// writes the records; find-or-create answers the record found or the one it created, never the
// find's failure; the typed find names its record by the type word.
#include "support/JsonRpcTestServer.h"
#include "support/ObjectClient.h"

#include <gtest/gtest.h>

#include <string>

using application::dm::Identity;
using service::KeyValueService;
using test_support::ObjectClient;

namespace {

class CompositeFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        a.start();
        b.start();
        ASSERT_TRUE(a.working() && b.working());
    }
    // The record written as another program would, without a repository.
    void write(const std::string& key, const KeyValueService::FieldMap& fields)
    {
        bool done = false;
        b.run([&] { b.kv->combine(key, fields, [&done] { done = true; }, {}); });
        ASSERT_TRUE(b.eventually([&] { return done; }));
    }

    test_support::JsonRpcTestServer server{{"--component", "kvs"}};
    ObjectClient a{server.port}, b{server.port};
};

TEST_F(CompositeFind, FindOrCreateAnswersTheRecordFoundOrTheOneItCreated)
{
    write("Inquiry~present", {{"$type", "Inquiry"}, {"$version", "2.1"}, {"p", "b"}});
    auto present = a.answer(), missing = a.answer();
    a.run([&] {
        a.objects->findOrCreateOnServer(Identity("Inquiry~present"), a.onSuccess(present), a.onFailure(present));
        a.objects->findOrCreateOnServer(Identity("Inquiry~missing"), a.onSuccess(missing), a.onFailure(missing));
        EXPECT_FALSE(present->arrived || missing->arrived);
    });
    ASSERT_TRUE(a.answered(present) && a.answered(missing));
    a.run([&] {
        ASSERT_TRUE(present->object && missing->object);
        EXPECT_EQ(test_support::record(present->object).get("p"), "b");
        EXPECT_EQ(missing->object->getIdentity(), "Inquiry~missing");
        EXPECT_EQ(missing->object->getType(), "Inquiry");
    });
    EXPECT_TRUE(a.recordEventually("Inquiry~missing", [](const KeyValueService::FieldMap& fields) {
        return fields.count("$type") && fields.at("$type") == "Inquiry";
    }));
}

TEST_F(CompositeFind, ATypedFindNamesTheRecordByTheTypeWordAndRefusalsComeLater)
{
    write("Inquiry~7", {{"$type", "Inquiry"}, {"$version", "2.1"}});
    auto typed = a.answer(), absent = a.answer(), wrong = a.answer();
    SmartPtr<test_support::Inquiry> found;
    a.run([&] {
        a.objects->findOnServer<test_support::Inquiry>(
            "7", "", [&](const SmartPtr<test_support::Inquiry>& inquiry) { found = inquiry; a.onSuccess(typed)(inquiry); },
            a.onFailure(typed));
        a.objects->findOnServer(Identity("Inquiry~absent"), a.onSuccess(absent), a.onFailure(absent));
        a.objects->findOnServer(Identity("Inquiry"), a.onSuccess(wrong), a.onFailure(wrong));
    });
    ASSERT_TRUE(a.answered(typed) && a.answered(absent) && a.answered(wrong));
    a.run([&] {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->getIdentity(), "Inquiry~7");
        EXPECT_FALSE(absent->object);
        EXPECT_NE(absent->error, hx::ErrorID(0));
        EXPECT_EQ(wrong->error, hx::hx_WrongParameter);
    });
}

} // namespace
