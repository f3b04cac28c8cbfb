#include "tunnel/ByteArray.h"

#include <gtest/gtest.h>
#include <sstream>

namespace tx {
namespace {

ByteArray bytes(const std::string& text)
{
    return ByteArray(text.begin(), text.end());
}

std::string dump(const ByteArray& array)
{
    std::ostringstream out;
    out << array;
    return out.str();
}

TEST(ByteArrayTest, PrintableAcceptsTextAndOneTrailingZero)
{
    struct Case {
        std::string content;
        bool printable;
    };
    const Case cases[] = {
        {"", true},
        {"plain text\twith\r\nbreaks", true},
        {std::string("abc\0", 4), true},
        {std::string("ab\0c", 4), false},
        {std::string("abc\0\0", 5), false},
        {"\x7f\x80\xe4\xff", true},
        {"a\x01", false},
        {"a\x0b", false},
        {"a\x1f", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(c.content).printable(), c.printable) << testing::PrintToString(c.content);
}

TEST(ByteArrayTest, LeftTruncateDropsTheFront)
{
    ByteArray array = bytes("abcd");
    array.l_truncate(2);
    EXPECT_EQ(array, bytes("cd"));
    array.l_truncate(0);
    EXPECT_EQ(array, bytes("cd"));
    array.l_truncate(2);
    EXPECT_TRUE(array.empty());
    array.l_truncate(0);
    EXPECT_TRUE(array.empty());
}

TEST(ByteArrayTest, AppendKeepsEveryByteInOrderAcrossGrowth)
{
    ByteArray array;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        const std::string piece(static_cast<size_t>(i) * 37 + 1, static_cast<char>(i));
        array.append(piece.data(), piece.size());
        expected += piece;
    }
    array.append(nullptr, 0);
    EXPECT_EQ(std::string(array.begin(), array.end()), expected);
    // A count alone still gives zero bytes; only growth by resize leaves them unset.
    EXPECT_EQ(ByteArray(3), ByteArray(3, '\0'));
}

TEST(ByteArrayTest, DumpEscapesControlsAndStopsAtBinary)
{
    EXPECT_EQ(dump(ByteArray()), "ByteArray [size: 0] ");
    EXPECT_EQ(dump(bytes("a\tb\r\nc")), "ByteArray [size: 6] a<tab>b\nc");
    EXPECT_EQ(dump(bytes("~\x7f")), "ByteArray [size: 2] ~\x7f");
    EXPECT_EQ(dump(bytes("ab\xe4z")), "ByteArray [size: 4] ab[BNR...]");
    EXPECT_EQ(dump(ByteArray(300, 'x')), "ByteArray [size: 300] " + std::string(256, 'x') + "...");
    ByteArray early(300, 'x');
    early[2] = 1;
    EXPECT_EQ(dump(early), "ByteArray [size: 300] xx[BNR...]");
    ByteArray late(300, 'x');
    late[256] = 1; // beyond the dumped part
    EXPECT_EQ(dump(late), "ByteArray [size: 300] " + std::string(256, 'x') + "...");
}

TEST(ByteArrayTest, ToStringKeepsTheLeadingAsciiText)
{
    EXPECT_EQ(toString(ByteArray()), "");
    EXPECT_EQ(toString(bytes("a\tb")), "a");
    EXPECT_EQ(toString(bytes("Hello \x7f\xe4world")), "Hello \x7f");
    EXPECT_EQ(toString(bytes(std::string("ok\0rest", 7))), "ok");
}

} // namespace
} // namespace tx
