#pragma once
// The fixture of the programs that meet the test connection server with two clients of one
// kind, both reaching its RPC front (127.0.0.1:8123) through one `ssh -D` forward; the store's
// records are read through the server's control socket.

#include "e2e/ConnectionServerAccess.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <string>

namespace test_support {

template <class Client> class TwoClientsOnTheServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!freshServer())
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(forward.ready);
        a.start();
        b.start();
        ASSERT_TRUE(a.working() && b.working());
    }
    // One field of the store's record, read through the control socket; "" when absent.
    static std::string stored(const std::string& key, const std::string& name)
    {
        const rapidjson::Document answer = control(R"({"op":"kvs_record","key":")" + key + "\"}");
        if (!answer.HasMember("record") || !answer["record"].IsObject() || !answer["record"].HasMember(name.c_str()))
            return std::string();
        return answer["record"][name.c_str()].GetString();
    }

    ServerDynamicForward forward;
    Client a{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
    Client b{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
};

} // namespace test_support
