#include "tools/StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> tokens(const std::string& text, const std::string& delimiter)
{
    hx::StringTokenizer tokenizer(text, delimiter);
    std::vector<std::string> result;
    while (tokenizer.hasTokensLeft())
        result.push_back(tokenizer.next());
    EXPECT_EQ(tokenizer.next(), "");
    return result;
}

using Tokens = std::vector<std::string>;

} // namespace

TEST(StringTokenizer, SingleCharacterDelimiter)
{
    EXPECT_EQ(tokens("/a//b/", "/"), (Tokens{"a", "b"}));
    EXPECT_EQ(tokens("a,,,b", ","), (Tokens{"a", "b"}));
    EXPECT_EQ(tokens(",a", ","), (Tokens{"a"}));
    EXPECT_EQ(tokens("a,", ","), (Tokens{"a"}));
    EXPECT_EQ(tokens("a", ","), (Tokens{"a"}));
    EXPECT_EQ(tokens(",,,", ","), Tokens{});
    EXPECT_EQ(tokens("", ","), Tokens{});
    EXPECT_EQ(tokens("a,b", ""), Tokens{});
}

TEST(StringTokenizer, LongerDelimiterIsSearchedAsAWhole)
{
    EXPECT_EQ(tokens("x, y,z", ", "), (Tokens{"x", "y,z"}));
    EXPECT_EQ(tokens("::a::::b::", "::"), (Tokens{"a", "b"}));
    EXPECT_EQ(tokens(", a, b, ", ", "), (Tokens{"a", "b"}));
}

TEST(StringTokenizer, TailPositionAndSkipping)
{
    hx::StringTokenizer tokenizer("root/child/leaf", "/");
    EXPECT_EQ(tokenizer.GetPos(0), 4u);
    EXPECT_EQ(tokenizer.GetPos(5), 10u);
    EXPECT_EQ(tokenizer.GetPos(11), 15u);
    EXPECT_EQ(tokenizer.at(0), "");
    EXPECT_EQ(tokenizer.at(2), "child");
    EXPECT_EQ(tokenizer.GetTail(), "leaf");
    EXPECT_EQ(tokenizer.at(3), "");
    EXPECT_FALSE(tokenizer.hasTokensLeft());
}
