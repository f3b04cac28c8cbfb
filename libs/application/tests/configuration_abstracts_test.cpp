// Summaries of ended support cases kept in the per-user store until they are confirmed.
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/values/UUID.h"
#include "support/ConfigurationRig.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <algorithm>

using application::dm::InquiryAbstractValue;
using application::dm::UUID;
using test_support::ConfigurationRig;

namespace {

SmartPtr<InquiryAbstractValue> summary(const std::string& text)
{
    SmartPtr<InquiryAbstractValue> value(new InquiryAbstractValue);
    value->companyId = "4711";
    value->clientDisplayName = text;
    return value;
}

TEST(ConfigurationAbstracts, SavedSummariesAreListedLoadedAndRemovedAcrossStarts)
{
    ConfigurationRig rig;
    rig.create();
    rig.announcements();
    UUID first{std::string()};
    UUID second{std::string()};
    rig.run([&] {
        EXPECT_TRUE(rig.config().inquiryAbstracts().empty());
        first = rig.config().saveInquiryAbstract(summary("Grüße, 東京"));
        second = rig.config().saveInquiryAbstract(summary("Grüße, 東京"));
    });
    EXPECT_EQ(rig.announcements(), 1) << "two saves of one turn, one announcement";
    EXPECT_EQ(first.size(), 36u);
    EXPECT_NE(first, second);

    rig.create();
    rig.announcements();
    rig.run([&] {
        const std::deque<UUID> ids = rig.config().inquiryAbstracts();
        EXPECT_EQ(ids.size(), 2u);
        EXPECT_NE(std::find(ids.begin(), ids.end(), first), ids.end());
        const SmartPtr<InquiryAbstractValue> loaded = rig.config().loadInquiryAbstract(first);
        EXPECT_EQ(loaded->clientDisplayName, "Grüße, 東京");
        EXPECT_EQ(loaded->companyId, "4711");
        rig.config().removeInquiryAbstract(first);
        rig.config().removeInquiryAbstract(UUID(std::string()));
        rig.config().removeInquiryAbstract(UUID("not-there"));
        EXPECT_EQ(rig.config().inquiryAbstracts(), std::deque<UUID>{second});
        EXPECT_EQ(rig.config().loadInquiryAbstract(first)->clientDisplayName, "");
    });
    EXPECT_EQ(rig.announcements(), 0) << "removing is not announced";
}

TEST(ConfigurationAbstracts, WithoutAPerUserStoreASaveAnswersAnEmptyIdentifier)
{
    ConfigurationRig rig;
    rig.create({1, melko::guest, quvenal::UndefinedUsagemode, ""});
    rig.announcements();
    rig.run([&] {
        EXPECT_TRUE(rig.config().saveInquiryAbstract(summary("x")).empty());
        EXPECT_TRUE(rig.config().inquiryAbstracts().empty());
        EXPECT_EQ(rig.config().loadInquiryAbstract(UUID("any"))->clientDisplayName, "");
    });
    EXPECT_EQ(rig.announcements(), 0);
}

TEST(ConfigurationAbstracts, AForeignKeyInTheGroupIsListedAndABadEntryLoadsEmpty)
{
    ConfigurationRig rig;
    rig.create();
    rig.drop();
    test_support::writeFile(rig.userFile(), "[supportCaseAbstracts]\nforeign=[\"broken\n");
    rig.create();
    rig.run([&] {
        EXPECT_EQ(rig.config().inquiryAbstracts(), std::deque<UUID>{UUID("foreign")});
        EXPECT_EQ(rig.config().loadInquiryAbstract(UUID("foreign"))->clientDisplayName, "");
    });
}

// Another writer may name an entry with any character; the listed name must still reach it.
TEST(ConfigurationAbstracts, AForeignKeyOutsideAsciiCanBeLoadedAndRemoved)
{
    ConfigurationRig rig;
    rig.create();
    rig.drop();
    {
        QSettings foreign(QString::fromStdString(rig.userFile()), QSettings::IniFormat);
        foreign.setValue(QString::fromUtf8("supportCaseAbstracts/fremd-\xC3\xA4-\xE6\x9D\xB1"),
                         QString::fromStdString(summary("Gast")->asJsonString()));
    }
    rig.create();
    rig.run([&] {
        const std::deque<UUID> ids = rig.config().inquiryAbstracts();
        ASSERT_EQ(ids, std::deque<UUID>{UUID("fremd-\xC3\xA4-\xE6\x9D\xB1")});
        EXPECT_EQ(rig.config().loadInquiryAbstract(ids.front())->clientDisplayName, "Gast");
        rig.config().removeInquiryAbstract(ids.front());
        EXPECT_TRUE(rig.config().inquiryAbstracts().empty());
    });
}

} // namespace
