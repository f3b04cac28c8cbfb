#include "graphic/Geometry.h"
#include "mem/MemoryAtomList.h"
#include "support/ByteBufferText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using hx::Rect;
using hx::Rectlist;
using hx::mem::MemoryAtomList;
using test_support::contents;
using test_support::listOf;

namespace {

uint16_t wordAt(const std::string& bytes, size_t index)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                 static_cast<unsigned char>(bytes[2 * index + 1]) << 8);
}

} // namespace

TEST(RectlistByteForm, WordsOfTheForm)
{
    MemoryAtomList out;
    ASSERT_EQ(Rectlist().serialize(out), hx::NoError);
    EXPECT_EQ(contents(out), std::string(2, '\0'));

    out.clear();
    // A 5-row rectangle right below the previous one with the same edges is one word, 0x5000.
    ASSERT_EQ((Rectlist{Rect(0, 0, 10, 3), Rect(0, 3, 10, 8), Rect(-900, 0, 900, 1)}.serialize(out)), hx::NoError);
    const std::string three = contents(out);
    ASSERT_EQ(three.size(), 2u * (1 + 1 + 1 + 4));
    EXPECT_EQ(wordAt(three, 0), 0x3006);
    EXPECT_EQ(wordAt(three, 2), 0x5000);
    EXPECT_EQ(static_cast<int16_t>(wordAt(three, 3)), -900);

    Rectlist thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.push_back(Rect(10, 20 * i, 30, 20 * i + 20)); // too tall for delta words
    out.clear();
    ASSERT_EQ(thirteen.serialize(out), hx::NoError);
    const std::string blocks = contents(out);
    ASSERT_EQ(blocks.size(), 2u * (1 + 12 * 4 + 1 + 4));
    EXPECT_EQ(wordAt(blocks, 0), 0xD000);
    EXPECT_EQ(wordAt(blocks, 1 + 12 * 4), 0x1000);
}

TEST(RectlistByteForm, RoundTripsAndAppends)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 30; ++round) {
        Rectlist rects;
        Rect previous;
        const int count = static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) {
            // mostly continuing rectangles, so both word forms occur
            const int left = previous.left + static_cast<int>(rng() % 40) - 20;
            const int top = rng() % 3 ? previous.bottom : static_cast<int>(rng() % 2000) - 1000;
            previous = Rect(left, top, left + static_cast<int>(rng() % 60), top + static_cast<int>(rng() % 20));
            rects.push_back(previous);
        }
        MemoryAtomList bytes = listOf("head");
        bytes.pop_front(4);
        ASSERT_EQ(rects.serialize(bytes), hx::NoError);
        bytes.push_back("tail", 4);
        Rectlist decoded{Rect(1, 2, 3, 4)};
        ASSERT_EQ(decoded.deserialize(bytes), hx::NoError);
        EXPECT_EQ(contents(bytes), "tail");
        ASSERT_EQ(decoded.size(), rects.size() + 1);
        EXPECT_TRUE(std::equal(rects.begin(), rects.end(), decoded.begin() + 1)) << "round " << round;
    }
}

TEST(RectlistByteForm, RefusesWhatItCannotHold)
{
    MemoryAtomList out;
    EXPECT_EQ((Rectlist{Rect(0, 0, 40000, 10)}.serialize(out)), hx::hx_WrongParameter);
    EXPECT_TRUE(out.empty());

    Rectlist rects{Rect(5, 6, 7, 8), Rect(100, 100, 200, 300)};
    ASSERT_EQ(rects.serialize(out), hx::NoError);
    const std::string whole = contents(out);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        MemoryAtomList truncated = listOf(whole.substr(0, cut));
        Rectlist decoded;
        EXPECT_EQ(decoded.deserialize(truncated), hx::sl_DataContentError) << cut;
        EXPECT_EQ(truncated.length(), cut);
        EXPECT_TRUE(decoded.empty());
    }
    MemoryAtomList badCount = listOf(std::string("\x00\xE0", 2));
    Rectlist decoded;
    EXPECT_EQ(decoded.deserialize(badCount), hx::sl_DataContentError);
}
