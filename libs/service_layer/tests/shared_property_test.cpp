// The shared property's slot set as its local callers see it, its type records and its
// configuration record; the change travel between copies runs over two RPC servers joined by
// a framed loopback channel.
#include "depreciated/messaging/PersistedSharedProperty.h"
#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "depreciated/messaging/SharedPropertyServer.h"

#include "presentation/MethodInfo.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/XmlMessage.h"
#include "support/ExitWhileCalling.h"
#include "support/FramedNodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace service::messaging {
namespace {

using hx::mem::MemoryAtomList;

constexpr auto kRecord = static_cast<sl::BehaviourTraitsConstants>(sl::cDataBehaviour);

std::string text(const MemoryAtomList& list)
{
    std::string out;
    list.peek(out);
    return out;
}

SlotValue slot(DataFormat::DataFormatTypes type, const std::string& first, const std::string& second = "")
{
    return SlotValue(type, SlotBlocks(MemoryAtomList(first.data(), uint32_t(first.size())),
                                      MemoryAtomList(second.data(), uint32_t(second.size()))));
}

SmartPtr<SharedPropertyServer> localHome()
{
    return SmartPtr<SharedPropertyServer>(new SharedPropertyServer("props"));
}

TEST(SharedProperty, TextSlotsKeepTheirNulAndAnswerWithoutIt)
{
    const SmartPtr<SharedPropertyServer> home = localHome();
    EXPECT_EQ(home->setSlot("greeting", std::string("abc")), hx::NoError);
    MemoryAtomList first, second;
    EXPECT_EQ(home->getSlot("greeting", first, second), DataFormat::STRING);
    EXPECT_EQ(text(first), std::string("abc", 4));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(home->getSlotAsString("greeting"), "abc");
    home->setSlot("padded", std::string("x\0\0", 3));
    EXPECT_EQ(home->getSlotAsString("padded"), "x");

    MemoryAtomList untouched(first);
    EXPECT_EQ(home->getSlot("missing", untouched, second), DataFormat::EMPTY);
    EXPECT_EQ(text(untouched), std::string("abc", 4));
    EXPECT_EQ(home->getSlotContentType("missing"), DataFormat::EMPTY);
    EXPECT_EQ(home->getSlotAsString("missing"), "");
    EXPECT_FALSE(home->hasSlot("missing"));
    first.pop_front(2);
    EXPECT_EQ(home->getSlotAsString("greeting"), "abc") << "reading a slot does not consume it";
}

TEST(SharedProperty, NamesThatAreNoXmlNamesAreRefusedEverywhere)
{
    const SmartPtr<SharedPropertyServer> home = localHome();
    for (const char* name : {"", "1st", "a b", "a\"/><x", "xmlish"}) {
        EXPECT_EQ(home->setSlot(name, std::string("v")), hx::hx_WrongParameter) << name;
        EXPECT_EQ(home->removeSlot(name), hx::hx_WrongParameter) << name;
    }
    home->insertSlots({{"ok", slot(DataFormat::STRING, "1")}, {"not ok", slot(DataFormat::STRING, "2")}});
    home->SetSlotsRequest(7, {{"fine", slot(DataFormat::STRING, "3")}, {"<bad>", slot(DataFormat::STRING, "4")}});
    const SlotMap stored = home->slotsSnapshot();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->first, "ok");
}

TEST(SharedProperty, ChangeSetsReplaceAndRemoveAndClearCounts)
{
    const SmartPtr<SharedPropertyServer> home = localHome();
    home->insertSlots({{"a", slot(DataFormat::STRING, "1")}, {"b", slot(DataFormat::USER_DEFINED, "x", "y")}});
    home->insertSlots({{"a", slot(DataFormat::DTD_XML, "2")}, {"b", slot(DataFormat::EMPTY, "")},
                       {"c", slot(DataFormat::EMPTY, "")}});
    EXPECT_EQ(home->getSlotContentType("a"), DataFormat::DTD_XML);
    EXPECT_EQ(home->getSlotAsString("a"), "2");
    EXPECT_FALSE(home->hasSlot("b"));
    EXPECT_FALSE(home->hasSlot("c"));
    EXPECT_EQ(home->clearSlots(), 1u);
    EXPECT_EQ(home->clearSlots(), 0u);
}

TEST(SharedProperty, SerializedObjectsAreReadBackOnlyAsTheExpectedType)
{
    const SmartPtr<SharedPropertyServer> home = localHome();
    sl::ObjectCfg stored;
    stored.mZozName = "melko/recorder";
    stored.mAutoPublishLocationKey = {"k1", "k2"};
    ASSERT_EQ(home->setSlot("cfg", &stored), hx::NoError);
    EXPECT_EQ(home->getSlotContentType("cfg"), DataFormat::ZOZ_XML);
    EXPECT_NE(home->getSlotAsString("cfg").find("melko/recorder"), std::string::npos);
    sl::ObjectCfg read;
    EXPECT_TRUE(home->getSlot("cfg", &read));
    EXPECT_EQ(read.mZozName, "melko/recorder");
    EXPECT_EQ(read.mAutoPublishLocationKey, stored.mAutoPublishLocationKey);
    EXPECT_FALSE(home->getSlot("missing", &read));
    home->setSlot("plain", std::string("text"));
    EXPECT_FALSE(home->getSlot("plain", &read));
    EXPECT_EQ(home->getSlotAsZOZ("cfg", "ObjectCfg", kRecord, false), nullptr) << "no RPC server";

    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    types->SetType(sl::ObjectCfg::getStaticTypeInfo());
    types->SetType(SharedPropertyServer::getStaticTypeInfo());
    test_support::FramedNode node("N", types);
    const SmartPtr<SharedPropertyServer> placed = node.run([] { return localHome(); });
    ASSERT_TRUE(node.run([&] { return node->assignObject(placed.get()); }));
    node.run([&] {
        placed->setSlot("cfg", &stored);
        const std::string storedType = placed->getSlotAsString("cfg");
        std::unique_ptr<sl::ISerializable> object(
            placed->getSlotAsZOZ("cfg", "ObjectCfg", kRecord, false));
        auto* cfg = dynamic_cast<sl::ObjectCfg*>(object.get());
        ASSERT_NE(cfg, nullptr) << storedType;
        EXPECT_EQ(cfg->mZozName, "melko/recorder");
        // A slot naming another type than the reader expects gives nothing, whatever it names.
        EXPECT_EQ(placed->getSlotAsZOZ("cfg", "SharedProperty", sl::IS_SERVER, false), nullptr);
        EXPECT_EQ(placed->getSlotAsZOZ("plain", "ObjectCfg", kRecord, false), nullptr);
    });
    node.run([&] { placed->localUnlink(); });
}

TEST(SharedProperty, TheTypeRecordsNameTheRemoteMethodsAndTheStoredValues)
{
    const sl::TypeInfo* record = SharedPropertyRMI::getStaticTypeInfo();
    EXPECT_EQ(record->GetXmlName(), "SharedProperty");
    EXPECT_EQ(SharedPropertyServer::getStaticTypeInfo()->GetBaseClass(), record);
    for (const char* method : {"configureLifeTimeRequest", "onConfigureLifeTimeEvent", "SetSlotsRequest",
                               "OnSetSlotsEvent", "OnSetSlotResponse", "ClearRequest", "OnClearEvent", "saveRequest",
                               "loadRequest", "removeRequest", "onIoResponse", "getRecordingStreamSourceLCI"})
        EXPECT_TRUE(record->HasMethod(method)) << method;
    const sl::PropertyInfo* slotSet = record->GetProperty("mSlots");
    ASSERT_NE(slotSet, nullptr);
    EXPECT_EQ(slotSet->GetType()->GetXmlName(), "sl:dict[xs:string,sl:pair[xs:int,sl:pair[sl:byteArray,sl:byteArray]]]");
    for (const char* constant : {"cDefaultSyncPeriodMs", "cDefaultStayingAliveAfterDisconnect", "USER", "GLOBAL", "SHARED"})
        EXPECT_NE(record->GetProperty(constant), nullptr) << constant;
    EXPECT_EQ(SharedPropertyRMI::CreateClass_("x", sl::IS_SERVER, false, 0, 0), nullptr) << "the base is abstract";
}

TEST(SharedProperty, TheConfigurationRecordCarriesTheSlotsAndTheStayAliveFlag)
{
    const SmartPtr<SharedPropertyServer> home = localHome();
    home->setSlot("a", std::string("1"));
    home->insertSlots({{"b", slot(DataFormat::USER_DEFINED, "x", "bytes")}});
    home->stayAliveAfterDisconnect(false);
    const SmartPtr<sl::ObjectCfg> cfg = home->getConfiguration();
    auto* record = dynamic_cast<SharedPropertyRMI::PersistedSharedProperty*>(cfg.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mZozName, "props");
    EXPECT_EQ(record->mContent.size(), 2u);
    EXPECT_FALSE(record->mIsStayingAliveAfterDisconnect);

    // The record travels as a complex value with all its properties.
    sl::XmlMessage message;
    record->serialize(message);
    const SmartPtr<sl::SerialScatterGather> package = message.GetBinaryPackage();
    sl::XmlMessage reading;
    std::string printed;
    package->textPart().peek(printed);
    reading.Initialize(printed.c_str(), package->binaryPart());
    SharedPropertyRMI::PersistedSharedProperty copy;
    EXPECT_NE(printed.find("type=\"PersistedSharedProperty\""), std::string::npos) << printed;
    ASSERT_NE(copy.deserialize(reading), nullptr) << printed;
    EXPECT_EQ(copy.mZozName, "props");
    EXPECT_FALSE(copy.mIsStayingAliveAfterDisconnect);
    ASSERT_EQ(copy.mContent.size(), 2u);
    EXPECT_EQ(text(copy.mContent["b"].second.second), "bytes");

    hx::smart_ptr::HoldAlive pin;
    hx::ErrorID error = hx::NoError;
    copy.mZozName.clear();
    EXPECT_EQ(copy.apply(nullptr, pin, error), nullptr);
    EXPECT_EQ(error, hx::sl_UnknownObject);
}

SmartPtr<sl::TypeRepository> propertyTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    SharedPropertyServer::configureTypeRepository(*types);
    return types;
}

// A copy that shows the transaction ids of its requests still waiting for an answer.
class WaitingCopy : public SharedPropertyClientProxy {
public:
    WaitingCopy() : SharedPropertyClientProxy("", true, 0) {}
    std::vector<unsigned int> waiting() const
    {
        hx::delegate::comfort::ReadHold hold(*this);
        std::vector<unsigned int> ids;
        for (const auto& entry : mPendingRequests)
            ids.push_back(entry.first);
        return ids;
    }
};

TEST(SharedProperty, OnlyTheHomeOrThisProcessAnswersTheRequestsOfACopy)
{
    const struct {
        const char* answer;
        std::function<void(WaitingCopy&)> ask;
        bool changesSlots;
    } cases[] = {
        {"OnSetSlotResponse",
         [](WaitingCopy& copy) { copy.SetSlotsRequest(5, {{"x", slot(DataFormat::STRING, "x")}}); }, true},
        {"onIoResponse", [](WaitingCopy& copy) { copy.saveRequest(5, USER); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        SmartPtr<WaitingCopy> copy(new WaitingCopy);
        c.ask(*copy);
        const std::vector<unsigned int> ids = copy->waiting();
        ASSERT_EQ(ids.size(), 1u);
        const auto answer = [&] {
            unsigned int id = ids[0];
            hx::ErrorID error = hx::NoError;
            sl::ArgContainer args;
            args.mArgs[args.mCount++] = &id;
            args.mArgs[args.mCount++] = &error;
            EXPECT_EQ(copy->rawInvoke(c.answer, args), hx::NoError);
        };
        {
            const sl::CallerChannelScope stranger(12);
            answer();
        }
        EXPECT_EQ(copy->waiting(), ids) << "a stranger's answer is dropped";
        EXPECT_FALSE(copy->hasSlot("x"));
        answer();
        EXPECT_TRUE(copy->waiting().empty()) << "this process's answer is taken";
        EXPECT_EQ(copy->hasSlot("x"), c.changesSlots);
    }
}

// A home that does not stay alive tells of the loss of the channel that owns its life time on
// the thread that learns of it, which may outlive main while exit destroys the statics: the
// process ends as it should instead of emitting from a destroyed signal.
TEST(SharedPropertyAtExit, TheLossOfTheOwningChannelToldDuringExitLetsTheProcessEnd)
{
    EXPECT_TRUE(test_support::exitsWhileCalling([] {
        const SmartPtr<SharedPropertyServer> home = localHome();
        {
            const sl::CallerChannelScope owner(12);
            home->stayAliveAfterDisconnect(false);
        }
        home->onSubscriberDisconnected(12, hx::sl_DisconnectByOtherUsersRequest);
    }));
}

class SharedPropertyLoopback : public testing::Test {
protected:
    test_support::FramedNode mHomeNode{"N", propertyTypes()};
    test_support::FramedNode mCopyNode{"M", propertyTypes()};
    test_support::FramedLink mLink{mHomeNode, mCopyNode};
    SmartPtr<SharedPropertyServer> mHome;
    SmartPtr<SharedPropertyClientProxy> mCopy;

    void SetUp() override
    {
        ASSERT_TRUE(mLink.joined());
        mHome = mHomeNode.run([] { return localHome(); });
        ASSERT_TRUE(mHomeNode.run([&] { return mHomeNode->assignObject(mHome.get()); }));
        mHomeNode.run([&] { mHome->setSlot("before", std::string("1")); });
        mHomeNode.run([&] { mHome->allowWriter(mLink.channelOfA()); });
        // Each local change of the copy leaves at once.
        mCopy = mCopyNode.run(
            [] { return SmartPtr<SharedPropertyClientProxy>(new SharedPropertyClientProxy("", true, 0)); });
        mCopyNode.run([&] { mCopy->registerAs("N/props"); });
        ASSERT_TRUE(mCopyNode.run([&] { return mCopyNode->assignObject(mCopy.get()); }));
        ASSERT_EQ(mCopyNode.run([&] { return mCopy->subscribe(sl::LifeCycleCfg()); }), hx::NoError);
        ASSERT_TRUE(mCopyNode.eventually([&] { return mCopy->hasSlot("before"); }))
            << "the subscription delivers the home's slots; state " << mCopy->getSubscribtionState();
    }
    void TearDown() override
    {
        mCopyNode.run([&] { mCopy->unsubscribe(hx::NoError); });
        mCopyNode.run([&] { mCopy = nullptr; });
        mHomeNode.run([&] { mHome = nullptr; });
    }
};

TEST_F(SharedPropertyLoopback, ChangesTravelThroughTheHomeAndClearsReachTheCopies)
{
    mCopyNode.run([&] { mCopy->setSlot("fromCopy", std::string("2")); });
    EXPECT_TRUE(mHomeNode.eventually([&] { return mHome->getSlotAsString("fromCopy") == "2"; }));
    EXPECT_TRUE(mCopyNode.eventually([&] { return mCopy->getSlotAsString("fromCopy") == "2"; }))
        << "the originator applies its change with the home's answer";

    mHomeNode.run([&] { mHome->setSlot("fromHome", std::string("3")); });
    EXPECT_TRUE(mCopyNode.eventually([&] { return mCopy->getSlotAsString("fromHome") == "3"; }));
    mHomeNode.run([&] { mHome->removeSlot("before"); });
    EXPECT_TRUE(mCopyNode.eventually([&] { return !mCopy->hasSlot("before"); }));

    mHomeNode.run([&] { mHome->ClearRequest(); });
    EXPECT_TRUE(mCopyNode.eventually([&] { return mCopy->slotsSnapshot().empty(); }));
}

TEST(SharedPropertyRecord, AppliedOnAnotherServerItMakesAHomeWithTheStoredSlots)
{
    const SmartPtr<SharedPropertyServer> original = localHome();
    for (const char* name : {"a", "b", "c"})
        original->setSlot(name, std::string(name));
    const SmartPtr<sl::ObjectCfg> record = original->getConfiguration();

    test_support::FramedNode node("N", propertyTypes());
    hx::smart_ptr::HoldAlive pin;
    hx::ErrorID error = hx::NoError;
    sl::IPersistable* made = node.run([&] { return record->apply(&*node, pin, error); });
    auto* home = dynamic_cast<SharedPropertyServer*>(made);
    ASSERT_NE(home, nullptr) << error;
    EXPECT_EQ(node.run([&] { return home->getInstanceName(); }), "props");
    EXPECT_EQ(node.run([&] { return home->slotsSnapshot().size(); }), 3u);
    EXPECT_EQ(node.run([&] { return home->getSlotAsString("b"); }), "b");
    node.run([&] { home->localUnlink(); });
}

TEST_F(SharedPropertyLoopback, AChangeSetWithABadNameIsRefusedWhole)
{
    mCopyNode.run([&] {
        mCopy->SetSlotsRequest(5, {{"good", slot(DataFormat::STRING, "g")}, {"a b", slot(DataFormat::STRING, "b")}});
        mCopy->setSlot("marker", std::string("m"));
    });
    ASSERT_TRUE(mHomeNode.eventually([&] { return mHome->hasSlot("marker"); }));
    EXPECT_FALSE(mHomeNode.run([&] { return mHome->hasSlot("good"); }));
}

} // namespace
} // namespace service::messaging
