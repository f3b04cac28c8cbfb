// The names of the web links' targets are the portal's query values: every value prints its
// exact name and reads back from it, unknown values and words are told apart from known ones.
#include "tools/LinkTopics.h"
#include "tools/TextConversion.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The portal's names, in value order from the first value.
template <class E> void expectNamesFrom(int32_t first, const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size(); ++i) {
        const auto value = static_cast<E>(first + static_cast<int32_t>(i));
        EXPECT_EQ(hx::toString(value), names[i]);
        E read{};
        std::istringstream in(names[i]);
        EXPECT_TRUE(in >> read) << names[i];
        EXPECT_EQ(read, value) << names[i];
    }
}

TEST(LinkTopics, EveryValuePrintsItsPortalNameAndReadsBackFromIt)
{
    expectNamesFrom<tools::JumplinkMethod>(
        1, {"faq", "startguest", "download", "update", "manual", "maintenance", "releasenotes", "client_download",
            "sampleAdscreen", "toWebShop", "customerFeedback", "zelbrin_limits", "tool_integration", "sales_contact",
            "sales", "remote_diagnosis_manual"});
    expectNamesFrom<tools::FAQ_Topic>(
        0, {"TLX_CHANGES_QUV12_TO_15", "WHY_ARE_SUPPORT_REQUESTS_LIMITED", "WHAT_IS_A_GRAVATAR", "TLX_HOWTO",
            "ADVANTAGES_OF_LOGIN", "HOW_TO_ADD_REMOTE_HOST", "REMOTE_HOST_LIMIT", "SESSION_LIMIT_REACHED",
            "WORK_PLACE_LIMIT_REACHED", "SUPPORTER_ROLES", "COMPANY_ID_AND_LINKS", "HOW_TO_CHANGE_SERVER",
            "LICENCE_CHANGE_INFORMATION", "SETUP_PROFIL_IMAGE", "CLIENT_HELP"});
    expectNamesFrom<tools::Feedback_Topic>(0, {"POSTUNINSTALL", "LIKE", "DONT_LIKE", "SUPPORT_REQUEST", "IDEA"});
}

TEST(LinkTopics, PrintingNamesKnownValuesAndNumbersUnknownOnes)
{
    const struct {
        std::string printed;
        std::string expected;
    } rows[] = {
        {hx::toString(static_cast<tools::JumplinkMethod>(11)), "customerFeedback"},
        {hx::toString(static_cast<tools::FAQ_Topic>(14)), "CLIENT_HELP"},
        {hx::toString(static_cast<tools::Feedback_Topic>(4)), "IDEA"},
        {hx::toString(static_cast<tools::JumplinkMethod>(17)), "unknown JumplinkMethod id (17)"},
        {hx::toString(static_cast<tools::JumplinkMethod>(0)), "unknown JumplinkMethod id (0)"},
        {hx::toString(static_cast<tools::FAQ_Topic>(-1)), "unknown FAQ_Topic id (-1)"},
        {hx::toString(static_cast<tools::Feedback_Topic>(5)), "unknown Feedback_Topic id (5)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.printed, row.expected);
}

TEST(LinkTopics, ReadingTakesOneWordCaseSensitivelyAndKeepsTheValueOnAnUnknownOne)
{
    const struct {
        std::string text;
        bool known;
        int32_t value; // the variable starts at 3 (download)
    } rows[] = {
        {"faq", true, 1},
        {"   maintenance", true, 6},
        {"manual trailing", true, 5},
        {"FAQ", false, 3},
        {"Faq", false, 3},
        {"faq1", false, 3},
        {"", false, 3},
        {"11", false, 3}, // a number is no name
    };
    for (const auto& row : rows) {
        auto method = tools::JumplinkMethod::download;
        std::istringstream in(row.text);
        in >> method;
        EXPECT_EQ(!in.fail(), row.known) << row.text;
        EXPECT_EQ(static_cast<int32_t>(method), row.value) << row.text;
    }

    // values that do not follow the topics' order
    EXPECT_EQ(hx::readValue<tools::FAQ_Topic>("REMOTE_HOST_LIMIT"), static_cast<tools::FAQ_Topic>(6));
    EXPECT_EQ(hx::readValue<tools::FAQ_Topic>("WORK_PLACE_LIMIT_REACHED"), static_cast<tools::FAQ_Topic>(8));
    EXPECT_EQ(hx::readValue<tools::Feedback_Topic>("SUPPORT_REQUEST"), static_cast<tools::Feedback_Topic>(3));
    // a name of another of the three enumerations is unknown
    EXPECT_EQ(hx::readValue<tools::Feedback_Topic>("CLIENT_HELP"), std::nullopt);
}

} // namespace
