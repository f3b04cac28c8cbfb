// The handshake's readers of check.json and services.json: the version range against the
// module's version ("*" for any, missing parts 0, the minimum checked first), every answer
// that is not understood, oversized bodies, and services.json's pairs.
#include "network/ServerHandshakeAnswers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace service::handshake;
using melko::VersionInfo;

namespace {

TEST(ServerHandshakeAnswers, CheckJsonVerdicts)
{
    struct Case {
        const char* module;
        std::string body;
        hx::ErrorID expected;
    };
    const Case cases[] = {
        {"15.0.1.0", R"(["ok",[]])", hx::NoError},
        {"15.0.1.0", R"(["ok",["*","*"]])", hx::NoError},
        {"15.0.1.0", R"(["ok",["15.0.1.0","15.0.1.0"]])", hx::NoError},
        {"15.0.1.0", R"(["ok",["15","16"]])", hx::NoError},
        {"15.0.1.0", R"(["ok",["*","15.0"]])", hx::sl_ProtocollVersionToNew}, // 15.0 is 15.0.0.0
        {"15.0.1.0", R"(["ok",["15.1","*"]])", hx::sl_ProtocollVersionToOld},
        {"15.0.1.0", R"(["ok",["16","1"]])", hx::sl_ProtocollVersionToOld}, // minimum first
        {"*", R"(["ok",["16","1"]])", hx::NoError},                          // any module version
        {"15.0.1.0", "[\"ok\",[],\"\xff\"]", hx::hx_CouldNotReadFile}, // not UTF-8
        {"15.0.1.0", R"(["ok\udc00",[]])", hx::hx_CouldNotReadFile},          // an escaped lone surrogate
        {"15.0.1.0", R"(["ok",["15\udc00","16"]])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["ok",["15","16\ud800"]])", hx::hx_CouldNotReadFile},
        // Also where the reader does not look: after the range, and in the keys of an object.
        {"15.0.1.0", R"(["ok",[],"\udc00"])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["ok",[],{"\udc00":1}])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", "[\"ok\",[],{\"\xff\":1}]", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["ok",[],{"caf\u00e9":["\ud83d\ude00"]}])", hx::NoError},
        {"15.0.1.0", R"(["ok",["15.0.1.0","16"],"caf\u00e9 \ud83d\ude00"])", hx::NoError}, // escaped letters
        {"15.0.1.0", R"(["try again within seconds",5,"busy"])", hx::sl_ServerOverload},
        {"15.0.1.0", R"(["try again within seconds"])", hx::sl_ServerOverload},
        {"15.0.1.0", "", hx::hx_CouldNotReadFile},
        {"15.0.1.0", "<html>no json</html>", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"({"ok":[]})", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"("ok")", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"([])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["fine",[]])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"([1,[]])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["ok"])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["ok","15"])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["ok",["15"]])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["ok",[15,16]])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["ok",[]] ["ok",[]])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", R"(["ok",[],")" + std::string(cMaxBodyBytes, 'x') + R"("])", hx::hx_CouldNotReadFile},
        {"15.0.1.0", std::string(100000, '[') + std::string(100000, ']'), hx::hx_CouldNotReadFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        EXPECT_EQ(interpretServerInfo(c.body, VersionInfo::createMinVersion(c.module)), c.expected);
    }
}

TEST(ServerHandshakeAnswers, RetrySecondsComeFromTheSecondElement)
{
    EXPECT_EQ(retrySeconds(R"(["try again within seconds",7,"busy"])"), 7u);
    EXPECT_EQ(retrySeconds(R"(["try again within seconds",-1,"busy"])"), 0u);
    EXPECT_EQ(retrySeconds(R"(["try again within seconds","7"])"), 0u);
    EXPECT_EQ(retrySeconds(R"(["try again within seconds"])"), 0u);
}

TEST(ServerHandshakeAnswers, ServicesJsonPairsKeepTheFirstValue)
{
    std::map<std::string, std::string> properties{{"jumpLinkBaseUrl", "built in"}};
    EXPECT_EQ(interpretServerProperties(
                  R"(["portalBaseUrl","a","portalBaseUrl","b","jumpLinkBaseUrl","x","s3BucketName"])", properties),
              hx::NoError);
    EXPECT_EQ(properties, (std::map<std::string, std::string>{{"jumpLinkBaseUrl", "built in"}, {"portalBaseUrl", "a"}}));
    EXPECT_EQ(interpretServerProperties("[]", properties), hx::NoError);

    // Unreadable answers change nothing.
    for (const std::string& body :
         {std::string(), std::string(R"({"portalBaseUrl":"c"})"), std::string(R"(["s3BucketName",1])"),
          std::string("no json"), std::string(R"(["s3BucketName","b\udc00"])"),
          std::string(R"(["portalBaseUrl\udfff","c"])"), R"(["s3BucketName",")" + std::string(cMaxBodyBytes, 'x') + R"("])"}) {
        SCOPED_TRACE(body.substr(0, 40));
        EXPECT_EQ(interpretServerProperties(body, properties), hx::hx_CouldNotReadFile);
    }
    EXPECT_EQ(properties.size(), 2u);
}

} // namespace
