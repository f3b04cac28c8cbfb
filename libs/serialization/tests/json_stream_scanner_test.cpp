#include "transport/Channels/JsonStreamScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sl::JsonStreamScanner;

namespace {

using Messages = std::vector<std::string>;

// Feeds the stream in segments of the given size (0: all at once) and collects the messages.
Messages scan(JsonStreamScanner& scanner, const std::string& stream, size_t segment)
{
    Messages found;
    const size_t step = segment ? segment : std::max<size_t>(stream.size(), 1);
    for (size_t at = 0; at < stream.size(); at += step) {
        const std::string part = stream.substr(at, step);
        scanner.append(part.data(), part.size());
        while (auto message = scanner.tryFindMsg())
            found.push_back(*message);
    }
    return found;
}

Messages scan(const std::string& stream, size_t segment, uint64_t limit = JsonStreamScanner::kMaxTextSize)
{
    JsonStreamScanner scanner(limit);
    return scan(scanner, stream, segment);
}

} // namespace

TEST(JsonStreamScanner, CutsTheSameMessagesForEverySegmentation)
{
    const struct {
        std::string stream;
        Messages expected;
    } cases[] = {
        {"{}{}", {"{}", "{}"}},
        {"[1,2]\n", {"[1,2]"}},
        {R"({"a":"}"})", {R"({"a":"}"})"}},
        {R"({"a":"\"}"} )", {R"({"a":"\"}"})"}},     // an escaped quote keeps the string open
        {R"({"a":"\\"}[])", {R"({"a":"\\"})", "[]"}}, // an escaped backslash does not
        {R"({"a":"\\\"]"})", {R"({"a":"\\\"]"})"}},
        {R"("{[" {"k":1})", {R"({"k":1})"}}, // a top-level string and what is in it are dropped
        {"12 true\t{\"a\":1}", {"{\"a\":1}"}},
        {"]{}", {"{}"}},
        {"{]", {"{]"}}, // the closing byte need not match the opening one
        {"{", {}},
        {"[[{}]", {}},
        {std::string("{}\0", 3), {"{}"}},
        {std::string("{}\0[1]\0", 7), {"{}", "[1]"}},
        {R"(x{"a":[{"b":"]"}],"c":"\u00e9"}y[])", {R"({"a":[{"b":"]"}],"c":"\u00e9"})", "[]"}},
        {"\"unterminated {}", {}},
    };
    for (const auto& c : cases)
        for (size_t segment : {0, 1, 2, 3, 7})
            EXPECT_EQ(scan(c.stream, segment), c.expected) << "stream " << c.stream << ", segments of " << segment;
}

TEST(JsonStreamScanner, KeepsScanningAcrossManyAppends)
{
    JsonStreamScanner scanner;
    Messages found = scan(scanner, R"({"first":"a\)", 0);
    found = scan(scanner, R"("b"}  [)", 0);
    EXPECT_EQ(found, (Messages{R"({"first":"a\"b"})"}));
    found = scan(scanner, "1]", 0);
    EXPECT_EQ(found, (Messages{"[1]"}));
}

TEST(JsonStreamScanner, ATextLongerThanTheLimitStopsTheScanner)
{
    const uint64_t limit = 8;
    for (size_t segment : {0, 1, 4}) {
        EXPECT_EQ(scan("[123456]{}", segment, limit), (Messages{"[123456]", "{}"}));
        // Complete or still open, a ninth byte is one too many; earlier messages stay found.
        EXPECT_EQ(scan("{}[1234567]{}", segment, limit), (Messages{"{}"}));
        JsonStreamScanner open(limit);
        scan(open, "{}  [1234567", segment);
        EXPECT_FALSE(open.overflowed());
        EXPECT_EQ(scan(open, "8", segment), Messages{});
        EXPECT_TRUE(open.overflowed());
        EXPECT_EQ(scan(open, "]{}", segment), Messages{});
        // A top-level string is never kept, so its length does not count.
        EXPECT_EQ(scan("\"a long top-level string\" {}", segment, limit), (Messages{"{}"}));
    }
}
