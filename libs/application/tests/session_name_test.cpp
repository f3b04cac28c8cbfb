// The name record of a session: the identity rule of its number, the expiring key "Inquiry"
// that leads to the support case, and its row among the type words.

#include "doubles/IdentityOnlyInquiry.h"

#include "domainmodel/session/SessionName.h"
#include "service/TypeWordTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using application::dm::ServerDO;
using application::dm::SessionName;
using application::dm::SessionNameIdentity;

namespace {

SmartPtr<application::dm::Inquiry> supportCase(const std::string& identity)
{
    return SmartPtr<application::dm::Inquiry>(new test_support::IdentityOnlyInquiry(identity));
}

SmartPtr<SessionName> record()
{
    SmartPtr<SessionName> name(new SessionName);
    // The null arguments bind the record without services or object repository, so these tests see
    // only what the record itself holds.
    name->bind(nullptr, nullptr, "SessionName~12345678");
    return name;
}

TEST(SessionNameIdentity, ASessionNumberGetsTheTypeWordAndACompleteIdentityStays)
{
    // A word before the tilde marks a complete identity, even that of another type, so
    // "Inquiry~12345678" stays. A leading tilde has no word before it, so "~12345678" is prefixed
    // and ends up with two tildes. Empty text stays empty and does not become a bare
    // "SessionName~".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"12345678", "SessionName~12345678"},
        {"SessionName~12345678", "SessionName~12345678"},
        {"Inquiry~12345678", "Inquiry~12345678"},
        {"~12345678", "SessionName~~12345678"},
        {"", ""},
    };
    for (const auto& [text, identity] : cases) {
        EXPECT_EQ(SessionNameIdentity(text), identity) << text;
        EXPECT_EQ(SessionNameIdentity(text.c_str()), identity) << text;
    }
}

TEST(SessionName, LeadsToTheLaterSupportCaseThroughAnExpiringKey)
{
    const SmartPtr<SessionName> name = record();
    EXPECT_FALSE(name->hasInquiryName());
    EXPECT_EQ(name->inquiryIdentity(), "");
    EXPECT_EQ(name->sessionNameIdentity(), "SessionName~12345678");

    name->set(supportCase("Inquiry~first"));
    // The second case replaces the first, and the two calls still leave a single pending entry for
    // the key.
    name->set(supportCase("Inquiry~second"));
    EXPECT_TRUE(name->hasInquiryName());
    EXPECT_EQ(name->inquiryIdentity(), "Inquiry~second");
    EXPECT_EQ(name->lifecycles().at(application::dm::Key_Inquiry), ServerDO::cExpiring);
    EXPECT_EQ(name->pendingSetKeys().count("Inquiry"), 1u) << "the key waits to be pushed";
}

TEST(SessionName, AKeyWithAnEmptyCaseStillCountsAsAName)
{
    const SmartPtr<SessionName> name = record();
    // The presence of the key decides hasInquiryName, not its value, so callers must not take true
    // to mean that inquiryIdentity is filled.
    name->combine({{"Inquiry", ""}}, "1.0");
    EXPECT_TRUE(name->hasInquiryName());
    EXPECT_EQ(name->inquiryIdentity(), "");
    // This content lacks the key "Inquiry", and the one from before is gone: combine replaces the
    // earlier content here. The value under "Other" is ignored although it looks like a case's
    // identity.
    name->combine({{"Other", "Inquiry~7"}}, "1.0");
    EXPECT_FALSE(name->hasInquiryName());
}

TEST(SessionName, MatchesItsTypeWordRow)
{
    const auto* row = application::service::typeWordRow("SessionName");
    ASSERT_TRUE(row);
    const SmartPtr<SessionName> name = record();
    EXPECT_EQ(name->getType(), row->typeWord);
    EXPECT_EQ(name->getVersion(), row->version);
    EXPECT_EQ(static_cast<uint32_t>(name->getBehaviour()), row->behaviour);
}

} // namespace
