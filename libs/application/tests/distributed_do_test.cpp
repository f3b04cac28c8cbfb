// The distributed-object base: its address for owned objects and proxies, the in-sync test,
// the JSON form read back whatever the version, and the printed home states.
#include "domainmodel/DistributedDO_Base.h"

#include "presentation/JsonMessage.h"
#include "service/ServiceRepository.h"
#include "support/ScriptedRpc.h"

#include <gtest/gtest.h>

#include <sstream>

using application::dm::DistributedDO_Base;
using application::dm::HomeState;

namespace {

class DoNote : public DistributedDO_Base {
public:
    void serialize(sl::Message& message) const override { message.WriteString(text); }
    void deserialize(sl::Message& message) override { message.ReadString(text); }
    std::string text;
};

TEST(DistributedDO, OwnedObjectsAreAddressedAtHomeAndProxiesByTheirStoredAddress)
{
    service::ServiceRepository services;
    services.registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(new test_support::ScriptedRpc));
    SmartPtr<DoNote> owned(new DoNote), proxy(new DoNote);
    owned->setAddress(service::middleware::Addr("", "Session~1"), false);
    owned->bind(&services, nullptr, "Session~1");
    owned->onCreationDone();
    EXPECT_EQ(owned->getAddr(), "H/Session~1");
    EXPECT_EQ(owned->getIdentity(), "Session~1");
    proxy->setAddress(service::middleware::Addr("elsewhere/Session~9"), true);
    proxy->bind(&services, nullptr, "Session~9");
    proxy->onCreationDone();
    EXPECT_EQ(proxy->getAddr(), "elsewhere/Session~9");
    owned->onShutdownBegin();
    proxy->onShutdownBegin();
    owned.reset();
    proxy.reset();
}

TEST(DistributedDO, InSyncOnlyWithAllThreeBitsAndTheJsonFormReadsBack)
{
    SmartPtr<DoNote> note(new DoNote);
    EXPECT_FALSE(application::dm::inSync(SmartPtr<DistributedDO_Base>()));
    note->setStateWord(3);
    EXPECT_FALSE(application::dm::inSync(note));
    note->setStateWord(7);
    EXPECT_TRUE(application::dm::inSync(note));

    note->text = "hello \"there\"";
    const std::string json = note->asJsonString();
    SmartPtr<DoNote> copy(new DoNote);
    copy->fromJsonString(json, "9.9");
    EXPECT_EQ(copy->text, note->text);
}

TEST(DistributedDO, HomeStatesPrintAndParseByName)
{
    std::ostringstream printed;
    printed << application::dm::HOME_OFFLINE << " " << HomeState(5);
    EXPECT_EQ(printed.str(), "HOME_OFFLINE unknown HomeState id (5)");
    std::istringstream read("HOME_ONLINE NOWHERE");
    HomeState state = application::dm::HOME_OFFLINE;
    read >> state;
    EXPECT_EQ(state, application::dm::HOME_ONLINE);
    read >> state;
    EXPECT_TRUE(read.fail());
}

} // namespace
