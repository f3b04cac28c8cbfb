// The company and supporter descriptions in their encoded forms: role names from bits and
// back, the version read but never written, and reads that fail leave the value unchanged.
#include "auth/CompanyProperties.h"

#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using service::CompanyProperties;
using service::SupporterDescriptionValue;

namespace {

// The value's JSON text: the one element of the message's top-level array.
template <class T> std::string json(const T& value)
{
    sl::JsonMessage message;
    value.serialize(message);
    const std::string text = message.asCompactString();
    return text.substr(1, text.size() - 2);
}

template <class T> SmartPtr<T> fromJson(const std::string& text)
{
    sl::JsonMessage message;
    message.reset("[" + text + "]");
    SmartPtr<T> value(new T);
    value->deserialize(message);
    return value;
}

} // namespace

TEST(SupporterDescription, RolesTravelAsNamesFromTheLowestBit)
{
    struct Case {
        uint32_t roles;
        std::string names;
    };
    const Case cases[] = {
        {0, "[]"},
        {1, R"(["localAdmin"])"},
        {6, R"(["supporter","supporterAdmin"])"},
        {7, R"(["localAdmin","supporter","supporterAdmin"])"},
        {8 | 2, R"x(["supporter","unknown SupporterRole id (8)"])x"},
    };
    for (const Case& c : cases) {
        const SupporterDescriptionValue supporter("Ann Shown", "ann", "+41 1", c.roles);
        const std::string text = json(supporter);
        EXPECT_EQ(text, R"(["1.0","ann","Ann Shown","+41 1",)" + c.names + "]");
        EXPECT_EQ(fromJson<SupporterDescriptionValue>(text)->roles, c.roles & 7u) << text;
    }
}

TEST(SupporterDescription, ReadingKeepsTheVersionAndDropsUnknownRoles)
{
    const auto read = fromJson<SupporterDescriptionValue>(R"(["0.9","acc","Shown","",["supporterAdmin","owner"]])");
    EXPECT_EQ(read->roles, 4u);
    EXPECT_EQ(read->version, "0.9");
    EXPECT_EQ(read->accountName, "acc");
    EXPECT_EQ(read->displayName, "Shown");

    const SupporterDescriptionValue fresh;
    EXPECT_EQ(fresh.roles, 1u);
    EXPECT_TRUE(fresh.version.empty());
    EXPECT_EQ(fresh.getVersion(), "1.0");

    std::ostringstream names;
    names << service::supporterAdmin << " " << static_cast<service::SupporterRole>(16);
    EXPECT_EQ(names.str(), "supporterAdmin unknown SupporterRole id (16)");
    service::SupporterRole parsed = service::localAdmin;
    std::istringstream("supporter") >> parsed;
    EXPECT_EQ(parsed, service::supporter);
}

TEST(CompanyDescription, ReadsTheVersionButWritesItsOwn)
{
    const auto company = fromJson<CompanyProperties>(
        R"(["2.0","desk@example.org","Example Ltd",[["1.0","a","A","1",["supporter"]],["1.0","b","B","2",[]]]])");
    EXPECT_EQ(company->version, "2.0");
    EXPECT_EQ(company->email, "desk@example.org");
    EXPECT_EQ(company->userDefinedName, "Example Ltd");
    ASSERT_EQ(company->registeredSupporters.size(), 2u);
    EXPECT_EQ(company->registeredSupporters[0]->roles, 2u);
    EXPECT_EQ(company->registeredSupporters[1]->roles, 0u);
    EXPECT_EQ(json(*company),
              R"(["1.0","desk@example.org","Example Ltd",[["1.0","a","A","1",["supporter"]],["1.0","b","B","2",[]]]])");

    const CompanyProperties empty;
    EXPECT_EQ(json(empty), R"(["1.0","","",[]])");
}

TEST(CompanyDescription, XmlRoundTrip)
{
    CompanyProperties company;
    company.email = "a@b";
    company.userDefinedName = "Name, with \"quotes\" #";
    company.registeredSupporters.push_back(
        SmartPtr<SupporterDescriptionValue>(new SupporterDescriptionValue("D", "acc", "", 5)));
    sl::XmlMessage writer;
    company.serialize(writer);
    SmartPtr<sl::SerialScatterGather> package = writer.GetBinaryPackage();
    sl::XmlMessage reader;
    reader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    CompanyProperties read;
    read.deserialize(reader);
    EXPECT_EQ(read.version, "1.0");
    EXPECT_EQ(read.userDefinedName, company.userDefinedName);
    ASSERT_EQ(read.registeredSupporters.size(), 1u);
    EXPECT_EQ(read.registeredSupporters[0]->accountName, "acc");
    EXPECT_EQ(read.registeredSupporters[0]->roles, 5u);
}

TEST(CompanyDescription, AFailedReadLeavesTheValueUnchanged)
{
    const std::string broken[] = {
        R"(["1.0","e"])",
        R"(["1.0","e","n",[["1.0","a","A","1"]]])",
        R"(["1.0","e","n",[["1.0","a","A","1",[3]]]])",
        R"(["1.0",5,"n",[]])",
        R"(["1.0","e","n","no array"])",
        R"("text")",
    };
    for (const std::string& text : broken) {
        CompanyProperties company;
        company.email = "kept";
        sl::JsonMessage message;
        message.reset("[" + text + "]");
        EXPECT_ANY_THROW(company.deserialize(message)) << text;
        EXPECT_EQ(company.email, "kept") << text;
        EXPECT_TRUE(company.registeredSupporters.empty()) << text;
    }
}
