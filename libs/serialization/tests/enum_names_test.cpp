#include "presentation/CppTypeInfo.h"
#include "support/ExitWhileCalling.h"
#include "transport/Channels/State.h"
#include "transport/UrlScheme.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace sl;

namespace {

template <class E> std::string printed(int value)
{
    std::ostringstream out;
    out << static_cast<E>(value);
    return out.str();
}

// The value after reading the word into a variable holding start, and whether the read failed.
template <class E> std::pair<int, bool> read(const std::string& word, E start)
{
    std::istringstream in(word);
    E value = start;
    in >> value;
    return {value, in.fail()};
}

} // namespace

TEST(EnumNamesTest, ValuesPrintByNameOrAsUnknown)
{
    EXPECT_EQ(printed<State>(0), "CLOSED");
    EXPECT_EQ(printed<State>(4), "CONNECTED");
    EXPECT_EQ(printed<State>(6), "DESTROYED");
    EXPECT_EQ(printed<State>(7), "unknown State id (7)");
    EXPECT_EQ(printed<State>(-1), "unknown State id (-1)");

    EXPECT_EQ(printed<URL_SCHEME>(-1), "URL_SCHEME_INVALID");
    EXPECT_EQ(printed<URL_SCHEME>(2), "unknown URL_SCHEME id (2)");
    EXPECT_EQ(printed<URL_SCHEME>(28), "URL_SCHEME_ZOZ");
    EXPECT_EQ(printed<URL_SCHEME>(31), "URL_SCHEME_MAXVALUE");
    EXPECT_EQ(printed<URL_SCHEME>(32), "unknown URL_SCHEME id (32)");
    EXPECT_EQ(enumNames(URL_SCHEME{}).table().size(), 32u);

    EXPECT_EQ(printed<BehaviourTraitsConstants>(0), "IS_UNINITIALIZED");
    EXPECT_EQ(printed<BehaviourTraitsConstants>(8), "IS_SERVER");
    EXPECT_EQ(printed<BehaviourTraitsConstants>(48), "unknown BehaviourTraitsConstants id (48)");
    EXPECT_EQ(printed<BehaviourTraitsConstants>(cDataBehaviour), "unknown BehaviourTraitsConstants id (64)");
    EXPECT_EQ(enumNames(BehaviourTraitsConstants{}).table().size(), 7u);
}

// A network thread logs each state its connection takes, also while exit destroys the
// process's statics: the process ends as it should instead of reading the freed names.
TEST(EnumNamesTest, AStateLoggedDuringExitLetsTheProcessEnd)
{
    EXPECT_TRUE(test_support::exitsWhileCalling([] {
        std::ostringstream out;
        out << CLOSING;
    }));
}

TEST(EnumNamesTest, ReadingTakesNamesOnlyAndKeepsTheValueOnFailure)
{
    EXPECT_EQ(read("CLOSING", CLOSED), std::make_pair(5, false));
    EXPECT_EQ(read("connected", LISTENING), std::make_pair(1, true)) << "names are case-sensitive";
    EXPECT_EQ(read("URL_SCHEME_RDP", URL_SCHEME_UNKNOWN), std::make_pair(30, false));
    EXPECT_EQ(read("URL_SCHEME_INVALID", URL_SCHEME_HTTP), std::make_pair(-1, false));
    EXPECT_EQ(read("url_scheme_http", URL_SCHEME_FILE), std::make_pair(10, true));
    EXPECT_EQ(read("IS_CLIENT", IS_SYSTEM), std::make_pair(32, false));
    EXPECT_EQ(read("is_system", IS_PROXY), std::make_pair(16, true));
    EXPECT_EQ(read("4", IS_PROXY), std::make_pair(16, true)) << "numbers are no names";
}
