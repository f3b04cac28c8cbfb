// Object configurations: the nine properties through both encodings, taken from a live
// object, and applied to a server.
#include "presentation/JsonMessage.h"
#include "presentation/ObjectCfg.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "rpc/NameResolution.h"
#include "support/PersistentTestClasses.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using demo::NoteProxy;
using demo::NoteServer;
using sl::ObjectCfg;

ObjectCfg filled()
{
    ObjectCfg cfg;
    cfg.mZozName = "note";
    cfg.mTypeName = "Note";
    cfg.mIsUsingAutoLifeCycle = true;
    cfg.mBehaviour = sl::IS_SERVER;
    cfg.mPersistence = true;
    cfg.mAutoPublishLocationZozName = "place";
    cfg.mAutoPublishLocationKey = {"z", "a", "m"};
    cfg.mLifeCycle = {1500, 250};
    return cfg;
}

void expectSame(const ObjectCfg& a, const ObjectCfg& b, const char* how)
{
    EXPECT_EQ(a.mZozName, b.mZozName) << how;
    EXPECT_EQ(a.mTypeName, b.mTypeName) << how;
    EXPECT_EQ(a.mIsUsingAutoLifeCycle, b.mIsUsingAutoLifeCycle) << how;
    EXPECT_EQ(a.mBehaviour, b.mBehaviour) << how;
    EXPECT_EQ(a.mPersistence, b.mPersistence) << how;
    EXPECT_EQ(a.mAutoPublishLocationZozName, b.mAutoPublishLocationZozName) << how;
    EXPECT_EQ(a.mAutoPublishLocationKey, b.mAutoPublishLocationKey) << how;
    EXPECT_EQ(a.mLifeCycle.mShutDownDelayAfterClientDisconnectMs, b.mLifeCycle.mShutDownDelayAfterClientDisconnectMs)
        << how;
    EXPECT_EQ(a.mLifeCycle.mReTryConnectDelay, b.mLifeCycle.mReTryConnectDelay) << how;
}

} // namespace

TEST(ObjectCfg, NinePropertiesTravelThroughXmlAndJson)
{
    const ObjectCfg original = filled();
    std::vector<std::string> names;
    for (const sl::PropertyInfo* property : ObjectCfg::getStaticTypeInfo()->GetProperties())
        names.push_back(property->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"mZozName", "mTypeName", "mIsUsingAutoLifeCycle", "mBehaviour",
                                               "mPersistence", "mAutoPublishLocationZozName",
                                               "mAutoPublishLocationKey",
                                               "mLifeCycle_mShutDownDelayAfterClientDisconnectMs",
                                               "mLifeCycle_mReTryConnectDelay"}));
    {
        sl::XmlMessage written;
        original.serialize(written);
        SmartPtr<sl::SerialScatterGather> package = written.GetBinaryPackage();
        SmartPtr<sl::XmlMessage> reader(new sl::XmlMessage);
        reader->Initialize(*package, SmartPtr<sl::TypeRepository>());
        ObjectCfg back;
        back.deserialize(*reader);
        expectSame(back, original, "XML");
    }
    {
        sl::JsonMessage written;
        original.serialize(written);
        SmartPtr<sl::JsonMessage> reader(new sl::JsonMessage);
        reader->reset(written.asCompactString());
        ObjectCfg back;
        back.deserialize(*reader);
        expectSame(back, original, "JSON");
    }
    const ObjectCfg fresh;
    EXPECT_FALSE(fresh.mIsUsingAutoLifeCycle || fresh.mPersistence);
    EXPECT_EQ(fresh.mBehaviour, sl::IS_UNINITIALIZED);
}

TEST(ObjectCfg, LeachAndApplyRecreateTheObject)
{
    test_support::SteppedTimer timer;
    auto owned = std::make_unique<test_support::RecordingServer>("node");
    test_support::RecordingServer& server = *owned;
    server->getTypeRepository()->SetType(NoteServer::getStaticTypeInfo());
    server->getTypeRepository()->SetType(NoteProxy::getStaticTypeInfo());
    {
        test_support::Receiving receiving(server.server(), server.channel().id());
        server->getNameResolution()->OnRegistrationEvent("R/", true);
        server->getNameResolution()->OnRegistrationResponse("node/", hx::NoError);
    }
    hx::smart_ptr::HoldAlive pin;
    hx::ErrorID error = hx::NoError;

    ObjectCfg nameless;
    EXPECT_EQ(nameless.apply(server.server().get(), pin, error), nullptr);
    EXPECT_EQ(error, hx::sl_UnknownObject);

    ObjectCfg cfg = filled();
    sl::IPersistable* made = cfg.apply(server.server().get(), pin, error);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(error, hx::NoError);
    EXPECT_EQ(made->getZozPath(), "note") << "a home keeps its name as path";
    EXPECT_EQ(made->autoPublishLocationKey(), cfg.mAutoPublishLocationKey);
    EXPECT_TRUE(made->hasAutoLifeCycle());

    ObjectCfg taken;
    taken.leach(*made);
    expectSame(taken, cfg, "leach");

    cfg.mAutoPublishLocationZozName = "elsewhere";
    hx::smart_ptr::HoldAlive again;
    EXPECT_EQ(cfg.apply(server.server().get(), again, error), made) << "the live object is found again";
    EXPECT_EQ(made->autoPublishLocationZozName(), "elsewhere") << "with the settings applied again";

    ObjectCfg proxy = filled();
    proxy.mBehaviour = sl::IS_PROXY;
    hx::smart_ptr::HoldAlive proxyPin;
    sl::IPersistable* relay = proxy.apply(server.server().get(), proxyPin, error);
    ASSERT_NE(relay, nullptr) << error;
    EXPECT_EQ(relay->getZozPath(), "R/note") << "a proxy lives under the root's address";

    // Made objects keep themselves for their clients; none came, and with the server gone
    // none can: only the test's own references are left.
    const SmartPtr<sl::IPersistable> home(made), proxyObject(relay);
    pin.clear();
    again.clear();
    proxyPin.clear();
    owned.reset();
    EXPECT_EQ(home->refCount(), 1);
    EXPECT_EQ(proxyObject->refCount(), 1);
}
