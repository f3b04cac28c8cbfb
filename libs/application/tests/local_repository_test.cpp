// The local repository: one singleton per type word, objects created with their arguments,
// named composites dropped once unused, and every object ever cached told of the shutdown,
// newest first.
#include "service/LocalDO_Repository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using application::dm::DomainObject;
using application::dm::Identity;
using application::service::LocalDO_Repository;

namespace {

std::vector<std::string> gEvents;

template <uint32_t Behaviour> class Recorded : public application::dm::DomainObjectTraits<Behaviour> {
public:
    void onCreationDone() override
    {
        gEvents.push_back("created " + this->getIdentity());
        application::dm::DomainObjectTraits<Behaviour>::onCreationDone();
    }
    void onShutdownBegin() override
    {
        gEvents.push_back("shutdown " + this->getIdentity());
        application::dm::DomainObjectTraits<Behaviour>::onShutdownBegin();
    }
};

class Service : public Recorded<1> {
public:
    static std::string type() { return "Service"; }
    std::string getType() const override { return type(); }
};

// Takes its arguments in order.
class Configured : public Recorded<1> {
public:
    static std::string type() { return "Configured"; }
    std::string getType() const override { return type(); }
    void set(int number) { arguments.push_back(std::to_string(number)); }
    void set(const std::string& text) { arguments.push_back(text); }
    std::vector<std::string> arguments;
};

class Composite : public Recorded<2> {
public:
    static std::string type() { return "Composite"; }
    std::string getType() const override { return type(); }
    void set(const std::string&) {}
};

class Unregistered : public Service {
public:
    static std::string type() { return "Unregistered"; }
};

class LocalRepository : public ::testing::Test {
protected:
    LocalRepository()
    {
        gEvents.clear();
        local.creator().registerType<Service>();
        local.creator().registerType<Configured>();
        local.creator().registerType<Composite>();
    }
    LocalDO_Repository local{nullptr, nullptr};
};

TEST_F(LocalRepository, AnInstanceIsCreatedOnceAndAnUnknownTypeWordGivesNothing)
{
    SmartPtr<DomainObject> first = local.instance("Service");
    EXPECT_EQ(local.instance("Service"), first);
    EXPECT_EQ(first->getIdentity(), "Service");
    EXPECT_FALSE(local.instance("Unknown"));
    EXPECT_FALSE(local.instance("Unknown"));
    EXPECT_FALSE(local.isCached("Unknown"));
    EXPECT_EQ(gEvents, std::vector<std::string>{"created Service"});
}

TEST_F(LocalRepository, ACreatedObjectTakesItsArgumentsInOrderAndBecomesTheSingletonOnlyWhenAdded)
{
    SmartPtr<Configured> made = local.create<Configured>(7, std::string("seven"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->arguments, (std::vector<std::string>{"7", "seven"}));
    EXPECT_TRUE(made->creationDone());
    EXPECT_NE(local.instance("Configured"), made); // not cached: a second object
    local.add(made);
    EXPECT_EQ(local.instance("Configured"), made);
    EXPECT_EQ(local.create_w_name<Composite>("Composite~1", std::string("x"))->getIdentity(), "Composite~1");
    EXPECT_FALSE(local.create<Unregistered>());
}

TEST_F(LocalRepository, EveryObjectEverCachedHearsOfTheShutdownNewestFirst)
{
    SmartPtr<Service> older = local.create<Service>();
    SmartPtr<Service> newer = local.create<Service>();
    local.configure_w_name(older, "Service~old");
    local.configure_w_name(newer, "Service~new");
    local.add(older);
    // The newer object replaces the older under the same identity.
    local.configure_w_name(newer, "Service~old");
    local.add(newer);
    EXPECT_EQ(local.find("Service~old"), newer);
    gEvents.clear();
    local.shutdown();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"shutdown Service~old", "shutdown Service~old"}));
    EXPECT_TRUE(newer->shutdownBegun() && older->shutdownBegun());
    EXPECT_FALSE(local.isCached("Service~old"));
    local.shutdown(); // nothing left
}

TEST_F(LocalRepository, CleaningUpDropsOnlyUnusedComposites)
{
    SmartPtr<DomainObject> held = local.add(local.create_w_name<Composite>("Composite~held"));
    local.add(local.create_w_name<Composite>("Composite~unused"));
    local.instance("Service");
    gEvents.clear();
    local.cleanUpCache();
    local.cleanUpCache();
    EXPECT_EQ(gEvents, std::vector<std::string>{"shutdown Composite~unused"});
    EXPECT_TRUE(local.isCached("Composite~held"));
    EXPECT_TRUE(local.isCached("Service"));
    EXPECT_FALSE(local.isCached("Composite~unused"));
    held.reset();
    local.cleanUpCache();
    EXPECT_FALSE(local.isCached("Composite~held"));
}

TEST_F(LocalRepository, AListFindAnswersEachCachedIdentityOnceInIdentityOrder)
{
    SmartPtr<DomainObject> service = local.instance("Service");
    SmartPtr<DomainObject> composite = local.add(local.create_w_name<Composite>("Composite~1"));
    auto found = local.find(std::deque<Identity>{Identity("Service"), Identity("Unknown~1"), Identity("Composite~1"),
                                                 Identity("Service")});
    EXPECT_EQ(std::vector<SmartPtr<DomainObject>>(found->begin(), found->end()),
              (std::vector<SmartPtr<DomainObject>>{composite, service}));
}

TEST_F(LocalRepository, RemovingTellsTheObjectAndKeepsANewerOneUnderItsIdentity)
{
    SmartPtr<Service> replaced = local.create<Service>();
    local.add(replaced);
    SmartPtr<Service> current = local.create<Service>();
    local.add(current);
    gEvents.clear();
    local.remove(replaced);
    EXPECT_EQ(local.find("Service"), current);
    local.remove(current);
    EXPECT_FALSE(local.isCached("Service"));
    EXPECT_EQ(gEvents, (std::vector<std::string>{"shutdown Service", "shutdown Service"}));
}

} // namespace
