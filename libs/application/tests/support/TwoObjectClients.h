#pragma once
// The fixture of the tests that meet the test connection server's key-value store with two
// clients: "a" under test, "b" writing records as another program would. Each client has a
// home of its own, so the distributed objects one publishes are foreign to the other.

#include "support/DomainClient.h"
#include "support/JsonRpcTestServer.h"
#include "support/ObjectClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_support {

class TwoObjectClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        a.start([](service::ServiceRepository& repository) { repository.registerType<OsOfProcess<101>>(); });
        b.start([](service::ServiceRepository& repository) { repository.registerType<OsOfProcess<102>>(); });
        ASSERT_TRUE(a.working() && b.working());
    }
    // The record written through b's key-value client, without a repository.
    void write(const std::string& key, const service::KeyValueService::FieldMap& fields)
    {
        // The answer may come after a failed wait.
        const auto done = std::make_shared<bool>(false);
        b.run([&] { b.kv->combine(key, fields, [done] { *done = true; }, {}); });
        ASSERT_TRUE(b.eventually([&] { return *done; })) << key;
    }

    JsonRpcTestServer server{{"--component", "kvs"}};
    ObjectClient a{server.port}, b{server.port};
};

} // namespace test_support
