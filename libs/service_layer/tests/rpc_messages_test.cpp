// JSON-RPC addresses and the exact texts of calls and answers, written and read back.
#include "middleware/common/Addr.h"
#include "middleware/common/MsgFactory.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using service::middleware::Addr;
using service::middleware::MsgFactory;
using service::middleware::RpcErrorMsg;
using service::middleware::RpcMsg;
using service::middleware::RpcSuccessMsg;

TEST(Addr, TextsSplitAtTheFirstSlashAndDoubleColonAndPartsAreTrimmed)
{
    const struct {
        std::string text, location, identity, method, memberMethod, addr;
    } cases[] = {
        {"kvs::get", "", "kvs", "get", "kvs::get", "/kvs::get"},
        {"server/kvs::get", "server", "kvs", "get", "kvs::get", "server/kvs::get"},
        {"a/b/c::d::e", "a", "b/c", "d::e", "b/c::d::e", "a/b/c::d::e"},
        {"echo", "", "echo", "", "echo", "/echo"},
        {" server\n/ kvs :: get ", "server", "kvs", "get", "kvs::get", "server/kvs::get"},
        {"/ server", "", "server", "", "server", "/server"},
    };
    for (const auto& c : cases) {
        Addr addr(c.text);
        EXPECT_EQ(addr.location(), c.location) << c.text;
        EXPECT_EQ(addr.identity(), c.identity) << c.text;
        EXPECT_EQ(addr.method(), c.method) << c.text;
        EXPECT_EQ(addr.memberMethod(), c.memberMethod) << c.text;
        EXPECT_EQ(addr.addr(), c.addr) << c.text;
    }
}

TEST(Addr, TrimmingTakesTheCharacterKindsOneAfterTheOther)
{
    Addr addr;
    addr.setIdentity(" /name/ ");
    EXPECT_EQ(addr.identity(), "/name/"); // the slash pass came first and found none at the ends
    addr.setIdentity("/ name");
    EXPECT_EQ(addr.identity(), "name");
    EXPECT_EQ(Addr(" server\n", "kvs::get").addr(), "server/kvs::get");
    EXPECT_EQ(Addr("server", "auth", "bindEndpoint").addr(), "server/auth::bindEndpoint");
}

TEST(Addr, TextsWithoutSlashOrDoubleColonKeepTheOtherPart)
{
    Addr addr("server", "kvs::get");
    addr.setAddr("auth::bind");
    EXPECT_EQ(addr.location(), "server");
    addr.setObjAndFoo("utils");
    EXPECT_EQ(addr.identity(), "utils");
    EXPECT_EQ(addr.method(), "bind");
}

TEST(RpcMessages, TextsAreByteExact)
{
    MsgFactory factory;
    SmartPtr<RpcMsg> call = factory.createOutgoingRpcMsg(Addr("server", "utils::getServerTime"), "[]");
    EXPECT_EQ(*call->asCompactJson(), R"({"method":"server/utils::getServerTime","params":[],"id":["",0]})");

    SmartPtr<RpcErrorMsg> error = factory.createRpcFailureMsg("abc", 7, hx::sl_UnknownMethod);
    EXPECT_EQ(*error->asCompactJson(), R"({"error":[100121,"sl_UnknownMethod"],"id":["abc",7]})");

    SmartPtr<RpcSuccessMsg> success = factory.createRpcSuccessMsg("abc", 7);
    EXPECT_EQ(*success->asCompactJson(), R"({"result":[],"id":["abc",7]})");
    success->value = R"(["x",{"a":1}])";
    EXPECT_EQ(*success->asCompactJson(), R"({"result":["x",{"a":1}],"id":["abc",7]})");
}

TEST(RpcMessages, NamesAreEscapedAndNeverCut)
{
    MsgFactory factory;
    factory.setHome("evil\",\"id\":[\"x\",1]}\n\x01");
    SmartPtr<RpcMsg> call = factory.createOutgoingRpcMsg(Addr("server", "kvs::get"), "[1]");
    EXPECT_EQ(*call->asCompactJson(),
              R"({"method":"server/kvs::get","params":[1],"id":["evil\",\"id\":[\"x\",1]}\n\u0001",0]})");

    sl::JsonMessage parsed;
    parsed.reset(*call->asCompactJson());
    RpcMsg back;
    back.fromJson(parsed);
    EXPECT_EQ(back.sender, factory.home());

    const std::string longName(1000, 'n');
    SmartPtr<RpcErrorMsg> error = factory.createRpcFailureMsg(longName, 3, hx::sl_TimeOut);
    EXPECT_EQ(*error->asCompactJson(), R"({"error":[100001,"sl_TimeOut"],"id":[")" + longName + R"(",3]})");
    SmartPtr<RpcMsg> longCall = factory.createOutgoingRpcMsg(Addr("server", longName + "::m"), "[]");
    parsed.reset(*longCall->asCompactJson());
    back.fromJson(parsed);
    EXPECT_EQ(back.target.identity(), longName);
}

TEST(RpcMessages, CallNumbersCountFromZeroAndCallsCarryTheHomeName)
{
    MsgFactory factory;
    EXPECT_EQ(factory.createOutgoingRpcMsg(Addr("x"), "[]")->id, 0u);
    factory.setHome("host.$3e8");
    SmartPtr<RpcMsg> second = factory.createOutgoingRpcMsg(Addr("x"), "[]");
    EXPECT_EQ(second->id, 1u);
    EXPECT_EQ(second->sender, "host.$3e8");
}

TEST(RpcMessages, ReadingTakesTheMembersAndRewritesArrays)
{
    sl::JsonMessage parsed;
    parsed.reset(R"({"id":["abc",4294967301],"method":" server / loopback::echo","params":[ "a" , 1 ]})");
    RpcMsg call;
    call.fromJson(parsed);
    EXPECT_EQ(call.sender, "abc");
    EXPECT_EQ(call.id, 5u); // the low 32 bits
    EXPECT_EQ(call.target.addr(), "server/loopback::echo");
    EXPECT_EQ(call.params, R"(["a",1])");

    parsed.reset(R"({"error":[100001,"anything"],"id":["s",2]})");
    RpcErrorMsg error;
    error.fromJson(parsed);
    EXPECT_EQ(error.value, hx::sl_TimeOut);
    EXPECT_EQ(error.id, 2u);

    parsed.reset(R"({"result":[[1,2]],"id":["s",9]})");
    RpcSuccessMsg success;
    success.fromJson(parsed);
    EXPECT_EQ(success.value, "[[1,2]]");
}

TEST(RpcMessages, UnreadableMessagesThrow)
{
    const std::string calls[] = {
        R"({"method":"m","params":[]})",             // no id
        R"({"method":"m","params":[],"id":["s"]})",  // short id
        R"({"method":"m","params":[],"id":"s"})",    // id not an array
        R"({"method":"m","params":{},"id":["s",1]})", // params not an array
        R"({"method":"m","id":["s",1]})",            // no params
        R"({"method":7,"params":[],"id":["s",1]})",  // method not a text
        R"({"method":"m","params":[],"id":[1,"s"]})",
        R"([1,2])",
        "not json",
    };
    sl::JsonMessage parsed;
    for (const std::string& text : calls) {
        parsed.reset(text);
        RpcMsg call;
        EXPECT_ANY_THROW(call.fromJson(parsed)) << text;
    }
    for (const std::string& text : {std::string(R"({"error":[],"id":["s",1]})"), std::string(R"({"error":1,"id":["s",1]})"),
                                    std::string(R"({"error":["x"],"id":["s",1]})")}) {
        parsed.reset(text);
        RpcErrorMsg error;
        EXPECT_ANY_THROW(error.fromJson(parsed)) << text;
    }
    parsed.reset(R"({"result":"x","id":["s",1]})");
    RpcSuccessMsg success;
    EXPECT_ANY_THROW(success.fromJson(parsed));
}
