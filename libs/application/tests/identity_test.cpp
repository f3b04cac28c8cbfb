// Identities: how type word and name combine, the two parts, the format checks and the
// serialized form.
#include "domainmodel/values/Identity.h"
#include "domainmodel/values/TypedIdentities.h"

#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

using application::dm::Identity;

namespace {

TEST(Identity, TypeWordAndNameCombine)
{
    const struct {
        Identity identity;
        std::string text, type, name;
        bool valid, typeAndName;
    } cases[] = {
        {Identity("Inquiry", "4711"), "Inquiry~4711", "Inquiry", "4711", true, true},
        {Identity("Inquiry", "Session~x"), "Session~x", "Session", "x", true, true},
        {Identity("Inquiry", ""), "", "", "", true, false},
        {Identity("Inquiry", "~x"), "Inquiry~~x", "Inquiry", "~x", false, true},
        {Identity("abc"), "abc", "", "abc", true, false},
        {Identity("a~b~c"), "a~b~c", "a", "b~c", false, true},
        {Identity("Inquiry~"), "Inquiry~", "Inquiry", "", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(c.identity), c.text);
        EXPECT_EQ(c.identity.type(), c.type) << c.text;
        EXPECT_EQ(c.identity.name(), c.name) << c.text;
        EXPECT_EQ(c.identity.hasValidFormat(), c.valid) << c.text;
        EXPECT_EQ(c.identity.hasTypeAndName(), c.typeAndName) << c.text;
    }
    EXPECT_EQ(Identity::createIdentifier("T", ""), "");
}

TEST(Identity, AComputerIdentityPrefixesANameAndKeepsACompleteIdentity)
{
    using application::dm::ComputerIdentity;
    EXPECT_EQ(ComputerIdentity("5b1e-77"), "Computer~5b1e-77");
    EXPECT_EQ(ComputerIdentity(std::string("Computer~5b1e-77")), "Computer~5b1e-77");
    EXPECT_EQ(ComputerIdentity(""), "");
    EXPECT_EQ(ComputerIdentity("5b1e-77").name(), "5b1e-77");
}

TEST(Identity, SerializedFormReadsBack)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    Identity("Inquiry", "a\"b").serialize(*message);
    const std::string text = message->asCompactString();
    EXPECT_EQ(text, R"([["Inquiry~a\"b"]])");
    SmartPtr<sl::JsonMessage> reading(new sl::JsonMessage);
    reading->reset(text);
    Identity read;
    read.deserialize(*reading);
    EXPECT_EQ(read, Identity("Inquiry~a\"b"));
}

} // namespace
