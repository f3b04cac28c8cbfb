// Supporter configurations and their factory: the cloud one answers the delivered description
// and ignores its setters, the local one answers and writes the local settings (announcing a
// change only when a value differs) with the role localAdmin and the account name it was
// made with; the factory makes the local one only without a
// description or for localAdmin alone.
#include "domainmodel/user/SupporterConfigCloud.h"
#include "domainmodel/user/SupporterConfigLocal.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/private/SupporterConfigFactory.h"

#include "support/ConfigurationRig.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

using application::dm::SupporterConfig;
using application::dm::SupporterConfigCloud;
using application::dm::SupporterConfigLocal;
using application::service::SupporterConfigFactory;
using service::SupporterDescriptionValue;

namespace {

struct ConfigCounter : hx::delegate::CallBack {
    void onChange() { ++changes; }
    int changes = 0;
};

TEST(SupporterConfig, TheCloudOneAnswersTheDescriptionOnly)
{
    test_support::Worker worker{"main"};
    worker.run([] {
        SmartPtr<SupporterDescriptionValue> description(
            new SupporterDescriptionValue("Ann", "ann@x", "+41", service::supporterAdmin | service::localAdmin));
        SmartPtr<SupporterConfig> config(new SupporterConfigCloud(description));
        ConfigCounter counter;
        config->getChangeEvent().connect(&counter, &ConfigCounter::onChange);
        config->email("other@x");
        config->name("Other");
        config->phone("0");
        EXPECT_EQ(config->email(), "ann@x");
        EXPECT_EQ(config->accountName(), config->email());
        EXPECT_EQ(config->name(), "Ann");
        EXPECT_EQ(config->phone(), "+41");
        EXPECT_EQ(config->authRole(), 5);
        EXPECT_FALSE(config->isLocalAdmin());
        description->displayName = "Ann B";
        EXPECT_EQ(config->name(), "Ann B") << "read anew on every call";
        config.reset();
        EXPECT_EQ(counter.changes, 0);
    });
}

TEST(SupporterConfig, TheFactoryMakesTheLocalOneWithoutDescriptionOrForLocalAdminAlone)
{
    test_support::Worker worker{"main"};
    worker.run([] {
        service::ServiceRepository services;
        std::unique_ptr<application::service::DO_Repository> objects(
            application::service::DO_Repository::createIsolated_Repository(&services));
        const SmartPtr<SupporterConfigFactory> factory = SupporterConfigFactory::create(objects.get());
        struct Case {
            SmartPtr<SupporterDescriptionValue> description;
            bool local;
        };
        const auto roles = [](uint32_t set) { return SmartPtr<SupporterDescriptionValue>(new SupporterDescriptionValue("A", "a@x", "", set)); };
        for (const Case& c : {Case{SmartPtr<SupporterDescriptionValue>(), true}, Case{roles(service::localAdmin), true},
                              Case{roles(service::localAdmin | service::supporter), false},
                              Case{roles(service::supporterAdmin), false}}) {
            const SmartPtr<SupporterConfig> made = factory->createSupporterConfig(c.description, "uuid/ann");
            ASSERT_TRUE(made);
            EXPECT_EQ(made->isLocalAdmin(), c.local);
            EXPECT_EQ(bool(dynamic_cast<SupporterConfigLocal*>(made.get())), c.local);
            if (c.local) {
                EXPECT_EQ(made->accountName(), "uuid/ann");
                EXPECT_EQ(made->authRole(), 1);
                EXPECT_EQ(made->email(), "") << "no settings registered";
            }
        }
        EXPECT_NE(factory->createSupporterConfig({}, "x").get(), factory->createSupporterConfig({}, "x").get());
    });
}

TEST(SupporterConfig, TheLocalOneAnswersAndWritesTheLocalSettings)
{
    test_support::ConfigurationRig rig;
    rig.create();
    SmartPtr<SupporterConfig> config;
    ConfigCounter counter;
    rig.run([&] {
        config = new SupporterConfigLocal(rig.objects(), "uuid/ann");
        config->getChangeEvent().connect(&counter, &ConfigCounter::onChange);
    });
    rig.run([&] {
        EXPECT_EQ(config->email(), "");
        EXPECT_EQ(config->name(), "");
        EXPECT_EQ(config->phone(), "");
        counter.changes = 0;
        config->email("ann@x");
    });
    rig.run([&] {
        EXPECT_EQ(config->email(), "ann@x");
        EXPECT_EQ(counter.changes, 1);
        config->email("ann@x");
    });
    rig.run([&] {
        EXPECT_EQ(counter.changes, 1) << "the same address again announces nothing";
        config->name("Ann");
        config->phone("+41");
    });
    rig.run([&] {
        EXPECT_EQ(config->name(), "Ann");
        EXPECT_EQ(config->phone(), "+41");
        EXPECT_EQ(config->accountName(), "uuid/ann") << "not taken from the settings";
        EXPECT_EQ(config->authRole(), 1);
        EXPECT_TRUE(config->isLocalAdmin());
        config.reset();
    });
}

} // namespace
