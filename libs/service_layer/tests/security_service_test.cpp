// Password pairs: the stored (hash, salt) form read by settings and the server's company
// defaults, salts from the OS random source, and the checks that must never pass.
#include "security/SecurityService.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using service::SecurityService;
using Pair = SecurityService::Pair;

namespace {

// The accepted range is codes 33 to 124, 92 characters in all. A space, '}', '~', control
// characters and bytes outside ASCII fail the check. It applies to drawn salts only: the fixed
// salt "Ab!|xY9~" in the table below ends in '~' and is still hashed and verified as given.
bool isSaltCharacter(char c)
{
    return c >= '!' && c <= '|';
}

// A wrong length ends this helper at the ASSERT, but the calling test goes on, because a fatal
// failure returns only from the function it is in.
void expectFreshSalt(const std::string& salt)
{
    ASSERT_EQ(salt.size(), 8u);
    for (char c : salt)
        EXPECT_TRUE(isSaltCharacter(c)) << "salt character " << int(c);
}

} // namespace

TEST(SecurityService, HashesAreLowerCaseMd5OfPasswordThenSalt)
{
    struct Case {
        std::string password, salt, hash;
    };
    // Each row is checked both ways: hashing must give exactly this pair, with the salt handed
    // back unchanged, and the pair must verify. The third row has an empty password, so its digest
    // covers the salt alone.
    const Case cases[] = {
        {"", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "", "900150983cd24fb0d6963f7d28e17f72"},
        {"", "!#$%&()*", "376dd5624e9b735a56f7285ad8c57597"},
        {"secret", "Ab!|xY9~", "8ab5e5faf17856ddb3b54282fca4cbf6"},
        {"gr\xc3\xbcn", "", "7b934a60ddc07b8f5b1134c03430bba6"},
        // an invalid UTF-8 byte is hashed as the replacement character
        {"a\xff", "b", "ff6405018d5ab2642e35fdba389b7c51"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecurityService::encryptPswd(c.password, c.salt), Pair(c.hash, c.salt)) << c.password;
        EXPECT_TRUE(SecurityService::verifyPswd({c.hash, c.salt}, c.password)) << c.password;
    }
}

TEST(SecurityService, OneArgumentFormDrawsANewSaltEachTime)
{
    std::set<std::string> salts;
    for (int i = 0; i < 50; ++i) {
        const Pair pair = SecurityService::encryptPswd("same");
        expectFreshSalt(pair.second);
        EXPECT_TRUE(SecurityService::verifyPswd(pair, "same"));
        EXPECT_FALSE(SecurityService::verifyPswd(pair, "Same"));
        salts.insert(pair.second);
    }
    // The set drops duplicates, so a single repeated salt among the 50 leaves fewer than 50
    // entries.
    EXPECT_EQ(salts.size(), 50u);
}

TEST(SecurityService, SettingAgainWithTheStoredPairKeepsIt)
{
    const Pair stored = SecurityService::encryptPswd("");
    EXPECT_TRUE(SecurityService::verifyPswd(stored, ""));
    // Given a pair instead of a salt text, the call reuses the pair's salt, so the same password
    // gives an equal pair. Here the salt is a drawn one and the password is empty.
    EXPECT_EQ(SecurityService::encryptPswd("", stored), stored);

    const Pair changed = SecurityService::encryptPswd("new one", stored);
    EXPECT_EQ(changed.second, stored.second);
    EXPECT_TRUE(SecurityService::verifyPswd(changed, "new one"));

    // an unsalted stored pair gets a salt when the password is set
    const Pair unsalted = SecurityService::encryptPswd("abc", std::string());
    // An empty salt counts as none to keep, so one is drawn here, unlike in the call above that
    // keeps the stored salt.
    const Pair salted = SecurityService::encryptPswd("abc", unsalted);
    expectFreshSalt(salted.second);
    EXPECT_TRUE(SecurityService::verifyPswd(salted, "abc"));
}

TEST(SecurityService, ChecksThatNeverPass)
{
    for (int i = 0; i < 20; ++i) {
        const Pair random = SecurityService::randomPswd();
        expectFreshSalt(random.second);
        EXPECT_EQ(random.first.size(), 32u);
        EXPECT_FALSE(SecurityService::verifyPswd(random, ""));
    }
    // This is the digest of "abc" from the table above in upper case: the comparison is
    // case-sensitive.
    const Pair upper = {"900150983CD24FB0D6963F7D28E17F72", ""};
    EXPECT_FALSE(SecurityService::verifyPswd(upper, "abc"));
    // The same digest without its last digit, 31 characters instead of 32: a matching prefix is
    // not enough.
    EXPECT_FALSE(SecurityService::verifyPswd({"900150983cd24fb0d6963f7d28e17f7", ""}, "abc"));
    // A blank pair does not match the empty password, whose unsalted digest is d41d8cd9... and not
    // an empty text.
    EXPECT_FALSE(SecurityService::verifyPswd({"", ""}, ""));
}
