#include "tools/OsRandom.h"
#include "tools/RandomPatterns.h"
#include "tools/SonicRand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

const std::string kIdentifierAlphabet = "012345678abcdefghijklmnopqrstuvwxy";
const std::string kUuidPattern = "~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~";

hx::sonic_rand generatorAtState(unsigned long state)
{
    hx::sonic_rand generator(0);
    generator.slongrand(state);
    return generator;
}

// Every "~" became a character of the alphabet, everything else stayed.
void expectFilled(const std::string& pattern, const std::string& result, const std::string& alphabet)
{
    ASSERT_EQ(result.size(), pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '~')
            EXPECT_NE(alphabet.find(result[i]), std::string::npos) << result;
        else
            EXPECT_EQ(result[i], pattern[i]) << result;
    }
}

std::string specialAlphabet()
{
    std::string alphabet;
    for (int c = 33; c <= 124; ++c)
        alphabet.push_back(static_cast<char>(c));
    return alphabet;
}

// The characters that replaced "~" in many fills of a long pattern.
template <class Fill> std::set<char> drawnCharacters(Fill fill)
{
    std::set<char> seen;
    for (int round = 0; round < 20; ++round)
        for (char c : fill(std::string(200, '~')))
            seen.insert(c);
    return seen;
}

} // namespace

TEST(SonicRand, MinimalStandardSequence)
{
    hx::sonic_rand generator = generatorAtState(1);
    EXPECT_EQ(generator.getRand(), 16807u);
    EXPECT_EQ(generator.getRand(), 282475249u);
    for (int i = 2; i < 10000; ++i)
        generator.getRand();
    EXPECT_EQ(generator.state(), 1043618065u);
}

TEST(SonicRand, SeedingFoldsAndStepsOnce)
{
    EXPECT_EQ(hx::sonic_rand::createWithSeed(12345).state(), 207482415u);
    EXPECT_EQ(hx::sonic_rand::createWithSeed(12345).getRand(), 1790989824u);
    EXPECT_EQ(hx::sonic_rand::createWithSeed(0).state(), 16807u);
    EXPECT_EQ(hx::sonic_rand::createWithSeed(1).getRand(), 282475249u);
    EXPECT_EQ(hx::sonic_rand::createPtrWithSeed(12345)->state(), 207482415u);

    const unsigned long wide = 0x0123456789ABCDEFul;
    const uint64_t expected = (((wide >> 23) ^ wide) & 0x7FFFFF) ^ (wide >> 46);
    EXPECT_EQ(hx::sonic_rand::createValidSeed(wide), static_cast<float>(expected));
    EXPECT_LT(hx::sonic_rand::createValidSeed(~0ul), 8388608.0f);
}

TEST(SonicRand, SameSeedSameSequenceAndSuccessorLeavesState)
{
    hx::sonic_rand a = hx::sonic_rand::createWithSeed(777);
    hx::sonic_rand b = hx::sonic_rand::createWithSeed(777);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.getRand(), b.getRand());

    const uint64_t before = a.state();
    EXPECT_EQ(hx::sonic_rand::nextlongrand(static_cast<long>(before)), static_cast<long>(b.longrand()));
    EXPECT_EQ(a.state(), before);
}

TEST(SonicRand, SetStateKeepsItInRange)
{
    hx::sonic_rand generator(0);
    for (unsigned long zeroLike : {0ul, 0x80000000ul}) {
        generator.slongrand(zeroLike);
        EXPECT_EQ(generator.state(), 1u);
    }
    generator.slongrand(5);
    EXPECT_EQ(generator.state(), 5u);
}

TEST(SonicRand, SelfTestPrintsTheKnownState)
{
    hx::sonic_rand generator(99);
    testing::internal::CaptureStdout();
    EXPECT_EQ(generator.chkrnd(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "seed 1 for 10000 reps...\n1043618065\n");
    EXPECT_EQ(generator.state(), 1043618065u);
}

TEST(SonicRand, GaussianDeviatesComeInPairs)
{
    hx::sonic_rand generator = hx::sonic_rand::createWithSeed(4242);
    generator.getGasDev();
    const uint64_t afterFirst = generator.state();
    generator.getGasDev();
    EXPECT_EQ(generator.state(), afterFirst); // the spare was answered

    double sum = 0;
    double squares = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double v = generator.getGasDev();
        sum += v;
        squares += v * v;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.05);
    EXPECT_NEAR(squares / n, 1.0, 0.05);
}

TEST(SonicRand, StandardDeviationFromSignalToNoise)
{
    hx::sonic_rand generator(1);
    generator.setStandardDerivation(10.0f, 2.0f);
    EXPECT_NEAR(generator.getStandardDerivation(), std::sqrt(0.5 / (2.0 * 10.0)), 1e-6);
}

TEST(SonicRand, MachineSeedGivesAValidState)
{
    const uint64_t state = hx::sonic_rand::create().state();
    EXPECT_GE(state, 1u);
    EXPECT_LE(state, 0x7FFFFFFEu);
}

TEST(RandomPatterns, GeneratorFormsReproduceTheirSequence)
{
    hx::sonic_rand generator = hx::sonic_rand::createWithSeed(2024);
    hx::sonic_rand reference = hx::sonic_rand::createWithSeed(2024);
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        if (reference.getRand() % 2 == 1)
            expected.push_back(static_cast<char>('a' + reference.getRand() % 25));
        else
            expected.push_back(static_cast<char>('0' + reference.getRand() % 9));
    }
    EXPECT_EQ(std::createUID("~-~~", generator), expected.substr(0, 1) + "-" + expected.substr(1));

    hx::sonic_rand numbers = hx::sonic_rand::createWithSeed(2024);
    hx::sonic_rand numbersReference = hx::sonic_rand::createWithSeed(2024);
    const std::string digits = std::createUniqueNumber("#~~", numbers);
    EXPECT_EQ(digits[1], static_cast<char>('0' + numbersReference.getRand() % 9));
    EXPECT_EQ(digits[2], static_cast<char>('0' + numbersReference.getRand() % 9));
}

TEST(RandomPatterns, PatternShapeAndAlphabets)
{
    EXPECT_EQ(std::createUID("no placeholder"), "no placeholder");
    expectFilled(kUuidPattern, std::createUID(kUuidPattern), kIdentifierAlphabet);
    expectFilled(kUuidPattern, std::createUniqueNumber(kUuidPattern), "012345678");
    expectFilled(kUuidPattern, std::createUniqueWithSpecialChars(kUuidPattern), specialAlphabet());
    hx::sonic_rand generator = hx::sonic_rand::createWithSeed(5);
    expectFilled(kUuidPattern, std::createUID(kUuidPattern, generator), kIdentifierAlphabet);
}

TEST(RandomPatterns, OsSourceReachesTheWholeAlphabet)
{
    const auto uid = drawnCharacters([](const std::string& p) { return std::createUID(p); });
    EXPECT_EQ(std::string(uid.begin(), uid.end()), "012345678abcdefghijklmnopqrstuvwxy");
    const auto special = drawnCharacters([](const std::string& p) { return std::createUniqueWithSpecialChars(p); });
    EXPECT_EQ(std::string(special.begin(), special.end()), specialAlphabet());
    EXPECT_NE(std::createUID(std::string(32, '~')), std::createUID(std::string(32, '~')));
}

TEST(OsRandom, BelowStaysInRange)
{
    EXPECT_EQ(hx::OsRandom::below(1), 0u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(hx::OsRandom::below(7), 7u);
}

TEST(SonicRand, RandomRectangleInside)
{
    hx::sonic_rand generator(12345);
    const uint64_t before = generator.state();
    const hx::Rect inverted(5, 5, 2, 9);
    EXPECT_EQ(generator(inverted), inverted); // no draw for an empty or inverted rectangle
    EXPECT_EQ(generator.state(), before);

    const hx::Rect pixel(3, 4, 4, 5);
    EXPECT_EQ(generator(pixel), hx::Rect(3, 4, 3, 4)); // 0 x 0 at its corner, after four draws
    EXPECT_NE(generator.state(), before);

    const hx::Rect outer(-100, 20, 300, 80);
    for (int i = 0; i < 200; ++i) {
        const hx::Rect inner = generator(outer);
        EXPECT_TRUE(inner.left >= outer.left && inner.right <= outer.right && inner.left <= inner.right);
        EXPECT_TRUE(inner.top >= outer.top && inner.bottom <= outer.bottom && inner.top <= inner.bottom);
    }
}
