#include "transport/Channels/SessionTokenLines.h"
#include "transport/Channels/Socks5Messages.h"

#include <gtest/gtest.h>

#include <string>

using sl::SessionTokenLines;
using sl::Socks5Messages;

namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

const unsigned char* raw(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

TEST(Socks5Messages, RequestsCarryTheFieldsInWireOrder)
{
    EXPECT_EQ(Socks5Messages::createAuthMethodsMessage(false), bytes({5, 1, 0}));
    EXPECT_EQ(Socks5Messages::createAuthMethodsMessage(true), bytes({5, 1, 2}));
    EXPECT_EQ(Socks5Messages::createAuthCredentialsMessage("u", "p"), bytes({1, 1, 'u', 1, 'p'}));
    EXPECT_EQ(Socks5Messages::createAuthCredentialsMessage("", ""), bytes({1, 0, 0}));
    const std::string longName(300, 'n');
    EXPECT_EQ(Socks5Messages::createAuthCredentialsMessage(longName, "pw"),
              bytes({1, 0xFF}) + std::string(255, 'n') + bytes({2, 'p', 'w'}));

    std::string request = "kept";
    ASSERT_TRUE(Socks5Messages::createConnectMessage("127.0.0.1", 8123, request));
    EXPECT_EQ(request, "kept" + bytes({5, 1, 0, 1, 0x7F, 0, 0, 1, 0x1F, 0xBB}));
    for (const auto& [host, port] : {std::pair<std::string, int64_t>{"localhost", 80},
                                     {"::1", 80},
                                     {"1.2.3", 80},
                                     {"127.0.0.1 ", 80},
                                     {"", 80},
                                     {"127.0.0.1", 0},
                                     {"127.0.0.1", 65536},
                                     {"127.0.0.1", -1}}) {
        std::string out;
        EXPECT_FALSE(Socks5Messages::createConnectMessage(host, port, out)) << host << ":" << port;
        EXPECT_TRUE(out.empty());
    }
}

TEST(Socks5Messages, RepliesAreJudgedByVersionAndCode)
{
    using Choice = Socks5Messages::MethodChoice;
    const struct {
        std::string reply;
        Choice choice;
    } methods[] = {{bytes({5, 0}), Choice::NoAuthentication}, {bytes({5, 2}), Choice::UserPassword},
                   {bytes({5, 0xFF}), Choice::Refused},        {bytes({5, 1}), Choice::Refused},
                   {bytes({4, 0}), Choice::Refused},           {bytes({0, 2}), Choice::Refused}};
    for (const auto& m : methods)
        EXPECT_EQ(Socks5Messages::parseAuthMethodReply(raw(m.reply)), m.choice);

    EXPECT_TRUE(Socks5Messages::parseAuthReply(raw(bytes({1, 0}))));
    for (const std::string& status : {bytes({1, 1}), bytes({5, 0}), bytes({0, 0})})
        EXPECT_FALSE(Socks5Messages::parseAuthReply(raw(status)));

    const struct {
        std::string head;
        hx::ErrorID result;
        size_t length;
    } connects[] = {
        {bytes({5, 0, 0, 1, 127}), hx::NoError, 10},
        {bytes({5, 0, 0, 3, 9}), hx::NoError, 7 + 9},
        {bytes({5, 0, 0, 3, 0}), hx::NoError, 7},
        {bytes({5, 0, 0, 4, 0}), hx::NoError, 22},
        {bytes({5, 5, 0, 1, 0}), hx::sl_ConnectionRefused, 0},
        {bytes({5, 1, 0, 0, 0}), hx::sl_ConnectionRefused, 0}, // refused whatever the address type
        {bytes({5, 0, 0, 2, 0}), hx::sl_UnsupportedProtocol, 0},
        {bytes({4, 0, 0, 1, 0}), hx::sl_UnsupportedProtocol, 0},
        {bytes({0, 0x5A, 0, 1, 0}), hx::sl_UnsupportedProtocol, 0},
    };
    for (const auto& c : connects) {
        const auto head = Socks5Messages::parseConnectReply(raw(c.head));
        EXPECT_EQ(head.result, c.result);
        if (c.result == hx::NoError) {
            EXPECT_EQ(head.replyLength, c.length);
        }
    }
}

TEST(SessionTokenLines, LinesAreSplitAtExactlyOneSpaceAndJudgedByRole)
{
    EXPECT_EQ(SessionTokenLines::tokenLine("abc"), "STOKEN abc\n");
    EXPECT_EQ(SessionTokenLines::answerLine(true), "CHECK OK\n");
    EXPECT_EQ(SessionTokenLines::answerLine(false), "CHECK INVALID\n");

    using Verdict = SessionTokenLines::Verdict;
    const struct {
        std::string line;
        Verdict verdict;
    } answers[] = {{"CHECK OK", Verdict::Accepted},      {"CHECK INVALID", Verdict::Refused},
                   {"CHECK OK\r", Verdict::Malformed},   {"CHECK  OK", Verdict::Malformed},
                   {"CHECK", Verdict::Malformed},        {"CHECK ok", Verdict::Malformed},
                   {"STOKEN OK", Verdict::Malformed},    {"", Verdict::Malformed}};
    for (const auto& a : answers)
        EXPECT_EQ(SessionTokenLines::judgeAnswer(a.line), a.verdict) << a.line;

    const struct {
        std::string line;
        Verdict verdict;
    } tokenLines[] = {{"STOKEN s3cret", Verdict::Accepted},      {"STOKEN s3creT", Verdict::Refused},
                      {"STOKEN s3cre", Verdict::Refused},        {"STOKEN s3crets", Verdict::Refused},
                      {"STOKEN ", Verdict::Refused},             {"STOKEN s3 cret", Verdict::Malformed},
                      {"CHECK s3cret", Verdict::Malformed},      {"STOKENs3cret", Verdict::Malformed},
                      {"STOKEN s3cret\r", Verdict::Refused}};
    for (const auto& t : tokenLines)
        EXPECT_EQ(SessionTokenLines::judgeTokenLine(t.line, "s3cret"), t.verdict) << t.line;
}
