// Completion of a call's address from the called method's role and the target object.
#include "presentation/AddressLabel.h"

#include "support/RemotableTestClasses.h"

#include <gtest/gtest.h>

using demo::CounterServer;
using sl::AddressLabel;
using sl::IExternizable;
using test_support::Receiving;
using test_support::RecordingServer;

namespace {

const sl::MethodInfo* method(const char* name)
{
    return CounterServer::getStaticTypeInfo()->GetMethod(name);
}

// The channels a completed label names, in ascending order; -1 for every channel.
std::vector<int> destinations(const AddressLabel& label)
{
    if (label.GetSingleCastAddress() == -1)
        return {-1};
    std::vector<int> channels;
    for (int channel = 0; channel < 64; ++channel)
        if (label.IsDestination(channel))
            channels.push_back(channel);
    return channels;
}

} // namespace

TEST(AddressCompletion, RolesChooseTheOpenDestinations)
{
    CounterServer target("app/counter");
    target.mSubscribtionStateMatrix.Set(1, IExternizable::Subscriber);
    target.mSubscribtionStateMatrix.Set(3, IExternizable::Subscriber);
    target.setSubscribtionState(IExternizable::Subscribed, 5, false, hx::NoError);

    struct Case {
        const char* method;
        int callerChannel;
        int exclude; // a channel excluded before completion, -2 for none
        bool found;
        std::vector<int> channels;
    };
    const Case cases[] = {
        {"OnCountEvent", -2, -2, true, {1, 3}},
        {"OnCountEvent", 3, 3, true, {1}},
        {"resetRequest", -2, -2, true, {5}},
        {"resetRequest", -2, 5, false, {}},
        {"add", -2, 2, true, {-1}},
        {"add", -2, -1, false, {}},
        {"OnResetResponse", 7, -2, true, {7}},
        {"OnResetResponse", -2, -2, false, {}},
    };
    for (const Case& c : cases) {
        test_support::Receiving receiving(SmartPtr<sl::RPC_Server>(), c.callerChannel);
        AddressLabel label;
        label.ExcludeChannel(c.exclude);
        EXPECT_EQ(label.FinishAddressLabel(&target, method(c.method)), c.found) << c.method << " " << c.exclude;
        if (c.found) {
            EXPECT_EQ(destinations(label), c.channels) << c.method << " " << c.exclude;
        }
        EXPECT_EQ(label.getRoleFlags(), method(c.method)->GetRole());
        EXPECT_EQ(label.getTransportProperties(), method(c.method)->GetTransportProperties());
    }
}

TEST(AddressCompletion, CallerChannelExclusionAndSubscriberSets)
{
    CounterServer target("app/counter");
    target.mSubscribtionStateMatrix.Set(3, IExternizable::Subscriber);
    Receiving receiving(SmartPtr<sl::RPC_Server>(), 3);
    AddressLabel onlyTheCaller(AddressLabel::EXCLUDE_CALLER_CHANNEL);
    EXPECT_FALSE(onlyTheCaller.FinishAddressLabel(&target, method("OnCountEvent")));

    CounterServer lonely("app/lonely");
    AddressLabel none;
    EXPECT_FALSE(none.FinishAddressLabel(&lonely, method("OnCountEvent")));
    EXPECT_EQ(none.GetMultiCastAddress(), nullptr) << "no subscribers, no channel set";
}

TEST(AddressCompletion, UnknownMethodsArePrivateMethodsAreNot)
{
    CounterServer target("app/counter");
    AddressLabel unknown(std::string(), "noSuchMethod");
    unknown.SetDestination(-2);
    EXPECT_TRUE(unknown.FinishAddressLabel(&target, nullptr));
    EXPECT_EQ(unknown.getRoleFlags(), AddressLabel::BROADCAST);
    EXPECT_EQ(unknown.GetSingleCastAddress(), -1);

    // A method found by the label's name gives its role.
    AddressLabel byName(std::string(), "resetRequest");
    byName.SetDestination(-2);
    target.setSubscribtionState(IExternizable::Subscribed, 2, false, hx::NoError);
    EXPECT_TRUE(byName.FinishAddressLabel(&target, nullptr));
    EXPECT_EQ(byName.getRoleFlags(), AddressLabel::REQUEST);
    EXPECT_EQ(byName.GetSingleCastAddress(), 2);

    hx::StatBitArray channels(hx::Point(64, 1));
    channels.Set(4, 0);
    AddressLabel secret(channels, 0u);
    EXPECT_FALSE(secret.FinishAddressLabel(&target, method("forgetPrivate")));
    EXPECT_EQ(secret.GetMultiCastAddress(), nullptr);
    EXPECT_EQ(secret.GetSingleCastAddress(), -2);
}

TEST(AddressCompletion, EventsAndResponsesCarryTheSendersNetworkAddress)
{
    RecordingServer server("node");
    SmartPtr<CounterServer> target(new CounterServer("app/counter"));
    ASSERT_TRUE(server->assignObject(target.get()));
    target->mSubscribtionStateMatrix.Set(1, IExternizable::Subscriber);
    target->setSubscribtionState(IExternizable::Subscribed, 2, false, hx::NoError);
    Receiving receiving(server.server(), 6);
    for (const char* name : {"OnCountEvent", "OnResetResponse", "resetRequest", "add"}) {
        AddressLabel label(std::string("app/counter"), name);
        label.SetDestination(-2);
        ASSERT_TRUE(label.FinishAddressLabel(target.get(), method(name))) << name;
        const bool prefixed = method(name)->GetRole() & (AddressLabel::EVENT | AddressLabel::RESPONSE);
        EXPECT_EQ(label.path(), prefixed ? "node/app/counter" : "app/counter") << name;
    }
}

TEST(AddressCompletion, AddMethodNamesTheMemberAndTakesTheTargetsPath)
{
    CounterServer target("app/counter");
    AddressLabel label;
    label.setStatic(true);
    EXPECT_EQ(AddressLabel::AddMethod(label, &CounterServer::resetRequest, &target), method("resetRequest"));
    EXPECT_EQ(label.method(), "resetRequest");
    EXPECT_EQ(label.path(), "app/counter");
    EXPECT_FALSE(label.isStatic());

    // A member of the remotable base is looked up in the target's own record.
    AddressLabel base(std::string("given/path"), std::string());
    EXPECT_NE(AddressLabel::AddMethod(base, &IExternizable::UnsubscribeRequest, &target), nullptr);
    EXPECT_EQ(base.method(), "UnsubscribeRequest");
    EXPECT_EQ(base.path(), "given/path") << "a given path stays";
    AddressLabel noTarget;
    noTarget.setStatic(true);
    EXPECT_EQ(AddressLabel::AddMethod(noTarget, &IExternizable::UnsubscribeRequest, nullptr), nullptr);
    EXPECT_FALSE(noTarget.isStatic());
    EXPECT_EQ(noTarget.method(), "");
    // A member of a derived class is named without a target.
    AddressLabel derived;
    EXPECT_EQ(AddressLabel::AddMethod(derived, &CounterServer::add, nullptr), method("add"));
    EXPECT_EQ(derived.method(), "add");
    EXPECT_EQ(derived.path(), "");
}
