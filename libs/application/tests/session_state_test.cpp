/*
 * Pins the text form of SessionState in both directions. A table of value and name pairs is
 * streamed out and parsed back, and two further tests hold the edges: a number without a name, and
 * a word that is no state.
 */
#include "domainmodel/session/SessionState.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace application::dm;

TEST(SessionStateTest, EveryNamePrintsAndReadsBack)
{
    const std::pair<SessionState, const char*> rows[] = {
        {SESSION_CLOSED, "SESSION_CLOSED"},
        {SESSION_STOPPING_RECORD, "SESSION_STOPPING_RECORD"},
        {SESSION_START_COLLECTING_COMMENTS, "SESSION_START_COLLECTING_COMMENTS"},
        {SESSION_COLLECTING_INQUIRY_COMMENTS, "SESSION_COLLECTING_INQUIRY_COMMENTS"},
        {SESSION_COLLECTING_COMMENTS, "SESSION_COLLECTING_COMMENTS"},
        {SESSION_GENERATE_REPORT, "SESSION_GENERATE_REPORT"},
        {SESSION_GENERATING_REPORT, "SESSION_GENERATING_REPORT"},
        {SESSION_OPEN, "SESSION_OPEN"},
    };
    // A state added to the enum's own name table without a row here fails this count.
    EXPECT_EQ(enumNames(SESSION_OPEN).table().size(), std::size(rows));
    for (const auto& [value, name] : rows) {
        SCOPED_TRACE(name);
        std::ostringstream out;
        out << value;
        EXPECT_EQ(out.str(), name);
        std::istringstream in(name);
        SessionState read = SessionState(-1);
        in >> read;
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(read, value);
    }
}

TEST(SessionStateTest, TheStateBeforeCreationHasNoName)
{
    std::ostringstream out;
    out << SessionState(-1);
    EXPECT_EQ(out.str(), "unknown SessionState id (-1)");
}

TEST(SessionStateTest, AnUnknownWordFailsTheStreamAndKeepsTheValue)
{
    std::istringstream in("SESSION_OPENED");
    // The word begins with the valid name SESSION_OPEN, so a reader that accepted a matching
    // prefix would change this value.
    SessionState read = SESSION_COLLECTING_COMMENTS;
    in >> read;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(read, SESSION_COLLECTING_COMMENTS);
}
