// The creator registry of domain objects and the table of type words.
#include "service/DomainObjectCreator.h"
#include "service/TypeWordTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using application::service::DomainObjectCreator;

namespace {

class Computer : public application::dm::DomainObjectTraits<3> {
public:
    std::string getType() const override { return "Computer"; }
    std::string getVersion() const override { return "1.1"; }
};

class NewerComputer : public Computer {
public:
    std::string getVersion() const override { return "2.0"; }
};

TEST(DomainObjectCreator, CreatesUnboundObjectsByTypeWordAndReplacesCreators)
{
    DomainObjectCreator registry;
    registry.registerType<Computer>();
    const auto& creator = registry.creators.at("Computer");
    EXPECT_EQ(creator->getType(), "Computer");
    EXPECT_EQ(creator->getVersion(), "1.1");
    SmartPtr<application::dm::DomainObject> one = registry.create("Computer"), two = registry.create("Computer");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.get(), two.get());
    EXPECT_EQ(one->getIdentity(), "unknown");
    EXPECT_EQ(one->getType(), creator->getType());
    EXPECT_EQ(one->getVersion(), creator->getVersion());
    EXPECT_FALSE(registry.create("Inquiry"));

    registry.registerType<NewerComputer>();
    EXPECT_EQ(registry.creators.size(), 1u);
    EXPECT_EQ(registry.create("Computer")->getVersion(), "2.0");
}

TEST(TypeWordTable, HoldsEveryWordOnceWithItsModules)
{
    const auto& rows = application::service::typeWordTable();
    EXPECT_EQ(rows.size(), 53u);
    std::set<std::string> words;
    int client = 0, host = 0, platform = 0;
    for (const auto& row : rows) {
        EXPECT_TRUE(words.insert(row.typeWord).second) << row.typeWord;
        EXPECT_GE(row.behaviour, 1u);
        EXPECT_LE(row.behaviour, 4u);
        client += row.client;
        host += row.host;
        platform += row.platformApp;
    }
    EXPECT_EQ(client, 42);
    EXPECT_EQ(host, 49);
    EXPECT_EQ(platform, 3);
    const auto* computer = application::service::typeWordRow("Computer");
    ASSERT_TRUE(computer);
    EXPECT_STREQ(computer->version, "1.1");
    EXPECT_EQ(computer->behaviour, 3u);
    EXPECT_EQ(application::service::typeWordRow("Nothing"), nullptr);
}

} // namespace
