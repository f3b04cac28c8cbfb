// Company IDs and session numbers as the user types or pastes them, turned into their raw forms.
#include "tools/Identifiers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UiIdentifiers, ACompanyIdIsNormalisedInPlace)
{
    struct Row {
        std::string entry;
        bool isId;
        std::string normalised;
    };
    const std::vector<Row> rows = {
        {"F123456789", true, "123456789"},
        {"f 123 456 789", true, "123456789"},
        {"F", true, ""}, // an ID, but empty: the caller refuses it
        {"Fabc", true, "abc"},
        {"123456789", true, "123456789"},
        {"1234567890", true, "1234567890"},
        {" 123 456 78 ", false, "12345678"},
        {"12345678901", false, "12345678901"},
        {"a23456789", false, "a23456789"},
        {"   ", false, ""},
        {"", false, ""},
        {"G123456789", false, "G123456789"},
    };
    for (const Row& row : rows) {
        std::string entry = row.entry;
        EXPECT_EQ(tools::extractRawCompanyID(&entry), row.isId) << row.entry;
        EXPECT_EQ(entry, row.normalised) << row.entry;
    }
}

} // namespace
