// The values of remote processes: process URLs and their lists, start options and attach
// options, each written and read back through the JSON and the XML message; the finish-mode
// names; and that a start account's password never travels nor reaches the log.
#include "domainmodel/resource/AttachOptions.h"
#include "domainmodel/resource/ExecutableOptionsEx.h"
#include "domainmodel/resource/PsUrl.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "startup/ProductEnums.h"
#include "support/ConsoleLog.h"
#include "support/DistributedFixture.h"
#include "support/SessionResourceDouble.h"

#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace application::dm;
using ::service::PsFinishMode;

namespace {

enum class Encoding { Json, Xml };
constexpr Encoding cEncodings[] = {Encoding::Json, Encoding::Xml};

SmartPtr<sl::Message> messageOf(Encoding encoding)
{
    if (encoding == Encoding::Json)
        return SmartPtr<sl::Message>(new sl::JsonMessage);
    return SmartPtr<sl::Message>(new sl::XmlMessage);
}

const char* nameOf(Encoding encoding)
{
    return encoding == Encoding::Json ? "JSON" : "XML";
}

std::string textOf(sl::Message& message, Encoding encoding)
{
    if (encoding == Encoding::Json)
        return static_cast<sl::JsonMessage&>(message).asCompactString();
    std::string text;
    message.GetBinaryPackage()->textPart().peek(text);
    return text;
}

template <class T> std::string written(const T& value, Encoding encoding)
{
    SmartPtr<sl::Message> message = messageOf(encoding);
    value.serialize(*message);
    return textOf(*message, encoding);
}

template <class T> void readInto(T& value, const std::string& text, Encoding encoding)
{
    SmartPtr<sl::Message> message = messageOf(encoding);
    message->reset(text);
    value.deserialize(*message);
}

// The text with its first version "1.0" replaced, as a writer of another version sends it.
std::string withVersion(std::string text, const std::string& version)
{
    const size_t at = text.find("\"1.0\"");
    return at == std::string::npos ? text : text.replace(at + 1, 3, version);
}

// The value written in the encoding (and compared with the exact JSON text where one is
// given), its version text replaced, read into the target; what was read writes the same record.
template <class T>
T readBack(const T& value, const std::string& version, T target, Encoding encoding, const std::string& json)
{
    const std::string text = written(value, encoding);
    if (encoding == Encoding::Json && !json.empty()) {
        EXPECT_EQ(text, json);
    }
    readInto(target, withVersion(text, version), encoding);
    EXPECT_EQ(written(target, encoding), text);
    return target;
}

std::string pairsText(const TextPairs& pairs)
{
    std::string text;
    for (const auto& [name, value] : pairs)
        text += "(" + name + "=" + value + ")";
    return text;
}

std::string described(const PsUrl& url)
{
    return url.local().toEscapedString() + " " + url.remote().toEscapedString() + " " + url.psUid() + " " +
           url.creator() + " " + pairsText(url.userDefined());
}

std::string described(const ExecutableOptions& options)
{
    return options.executable + "|" + options.commandLine + "|" + options.workingDir + "|" +
           std::to_string(options.elevationType) + "|" + options.account.user + options.account.domain +
           options.account.password + "|" + std::to_string(options.consoleSession) + "|" +
           std::to_string(options.applicationFlags);
}

std::string described(const AttachOptions& options)
{
    return options.companyId + " " + pairsText(options.custom) + " " + std::to_string(options.finish);
}

const sl::Url cLocal("http://127.0.0.1:4711/ps");
const sl::Url cRemote("http://relay.example.org:40001/ps");
const TextPairs cPairs = {{"case", "7"}, {"Straße \"quoted\"", "a,b#quot;c\\d"}};

TEST(ProcessUrlRecord, EveryRowReadsBackThroughJsonAndXml)
{
    const PsUrl full(cLocal, cRemote, "4f1c-9e", CompanyAccountIdentity("acme"), cPairs);
    const PsUrl onePair(cLocal, cRemote, "u", CompanyAccountIdentity(), {{"only", "one"}});
    const PsUrl notForwarded(cLocal, sl::Url(), "u", CompanyAccountIdentity("acme"), {});
    const PsUrl withCredentials(sl::Url("http://127.0.0.1:4711/ps", "ann", "secret", "CORP"), cRemote, "u",
                                CompanyAccountIdentity(), {});
    const PsUrl holdingPairs(sl::Url(), sl::Url(), "old", CompanyAccountIdentity("old"), {{"a", "1"}, {"b", "2"}});
    const struct {
        const char* name;
        PsUrl value;
        std::string version;
        PsUrl target;
        // What reads back: the written value unless given.
        std::optional<PsUrl> expected;
        bool valid;
        // The exact JSON text, where given.
        std::string json;
    } rows[] = {
        {"all fields", full, "1.0", PsUrl(), std::nullopt, true,
         R"([["1.0","http://127.0.0.1:4711/ps","http://relay.example.org:40001/ps","4f1c-9e",["CompanyAccount~acme"],)"
         R"([[["case","7"]],[["Straße \"quoted\"","a,b#quot;c\\d"]]]]])"},
        {"another version reads alike", full, "2.7", PsUrl(), std::nullopt, true, ""},
        {"the record's pairs replace those held", onePair, "1.0", holdingPairs, std::nullopt, true, ""},
        {"no pairs replace those held", notForwarded, "1.0", holdingPairs, std::nullopt, false, ""},
        {"credentials of an address stay behind", withCredentials, "1.0", PsUrl(),
         PsUrl(cLocal, cRemote, "u", CompanyAccountIdentity(), {}), true, ""},
    };
    for (const auto& row : rows)
        for (Encoding encoding : cEncodings) {
            SCOPED_TRACE(std::string(row.name) + " in " + nameOf(encoding));
            const PsUrl read = readBack(row.value, row.version, row.target, encoding, row.json);
            EXPECT_EQ(described(read), described(row.expected ? *row.expected : row.value));
            EXPECT_EQ(read.isValidAddress(), row.valid);
        }
}

TEST(ProcessUrlRecord, BrokenPeerTextsFailWholeAndAnUnparsableAddressIsNoAddress)
{
    const PsUrl held(cLocal, cRemote, "held", CompanyAccountIdentity("acme"), cPairs);
    for (const char* text : {R"([["1.0","http://a:1/","http://b:2/","u"]])",
                             R"([["1.0","http://a:1/","http://b:2/","u",["c"],[["x"]]]])",
                             R"([["1.0",7,"http://b:2/","u",["c"],[]]])", R"([])", "not json"}) {
        PsUrl read = held;
        EXPECT_ANY_THROW(readInto(read, text, Encoding::Json)) << text;
        EXPECT_EQ(described(read), described(held)) << text;
    }
    PsUrl read;
    readInto(read, R"([["1.0","foo://a:1/","http://b:2/","u",["c"],[]]])", Encoding::Json);
    EXPECT_NE(read.local().getError(), hx::NoError);
    EXPECT_FALSE(read.isValidAddress());
    EXPECT_EQ(read.psUid(), "u");
}

TEST(ProcessUrlRecord, EqualityIgnoresCreatorAndPairsAndValidityNeedsBothAddresses)
{
    const PsUrl base(cLocal, cRemote, "u", CompanyAccountIdentity("acme"), cPairs);
    const struct {
        const char* name;
        PsUrl other;
        bool equal;
    } comparisons[] = {
        {"another creator", PsUrl(cLocal, cRemote, "u", CompanyAccountIdentity("other"), cPairs), true},
        {"other pairs", PsUrl(cLocal, cRemote, "u", CompanyAccountIdentity("acme"), {}), true},
        {"another uid", PsUrl(cLocal, cRemote, "U", CompanyAccountIdentity("acme"), cPairs), false},
        {"another local port", PsUrl(sl::Url("http://127.0.0.1:4712/ps"), cRemote, "u", {}, {}), false},
        {"no remote yet", PsUrl(cLocal, sl::Url(), "u", CompanyAccountIdentity("acme"), cPairs), false},
    };
    for (const auto& c : comparisons) {
        EXPECT_EQ(base.equals(c.other), c.equal) << c.name;
        EXPECT_EQ(c.other.equals(base), c.equal) << c.name;
    }

    const struct {
        const char* name;
        sl::Url local, remote;
        bool valid;
    } addresses[] = {
        {"both", cLocal, cRemote, true},
        {"local without port", sl::Url("127.0.0.1", 0), cRemote, false},
        {"local without port, no remote", sl::Url("127.0.0.1", 0), sl::Url(), false},
        {"remote empty", cLocal, sl::Url(), false},
        {"remote without server", cLocal, sl::Url("", 40001), false},
    };
    for (const auto& a : addresses)
        EXPECT_EQ(PsUrl(a.local, a.remote, "u", {}, {}).isValidAddress(), a.valid) << a.name;
    EXPECT_EQ(PsUrl().getType(), "PsUrl");
    EXPECT_EQ(PsUrl().getVersion(), "1.0");
}

TEST(ProcessUrlList, EveryRowReadsBackThroughJsonAndXml)
{
    const PsUrl first(cLocal, cRemote, "one", CompanyAccountIdentity("acme"), {{"k", "v"}});
    const PsUrl second(sl::Url("http://127.0.0.1:4712/ps"), sl::Url(), "two", CompanyAccountIdentity(), {});
    const PsUrls holding = {PsUrl(cLocal, cRemote, "old", {}, {}), first, second};
    const struct {
        const char* name;
        PsUrls value;
        std::string version;
        PsUrls target;
        std::string json;
    } rows[] = {
        {"empty", {}, "1.0", {}, R"([["1.0",[]]])"},
        {"empty replaces a held list", {}, "1.0", holding, ""},
        {"two replace three", {second, first}, "1.0", holding, ""},
        {"a repeated uid stays in order", {first, first}, "1.0", {}, ""},
        {"another version reads alike", {first, second}, "0.9", {}, ""},
    };
    for (const auto& row : rows)
        for (Encoding encoding : cEncodings) {
            SCOPED_TRACE(std::string(row.name) + " in " + nameOf(encoding));
            const PsUrls read = readBack(row.value, row.version, row.target, encoding, row.json);
            ASSERT_EQ(read.size(), row.value.size());
            for (size_t i = 0; i < read.size(); ++i)
                EXPECT_EQ(described(read[i]), described(row.value[i])) << i;
        }
    EXPECT_EQ(written(PsUrls(), Encoding::Xml), "<Msg>\n\t<Val type=\"PsUrls\" isComplex=\"true\">\n"
                                                "\t\t<Val type=\"xs:string\" val=\"1.0\"/>\n"
                                                "\t\t<Val type=\"sl:array[anonymous]\" arraySize=\"0\" isComplex=\"true\"/>\n"
                                                "\t</Val>\n</Msg>\n\n");
    EXPECT_EQ(PsUrls().getType(), "PsUrls");
    EXPECT_EQ(PsUrls().getVersion(), "1.0");
}

ExecutableOptions optionsWithAccount()
{
    ExecutableOptions options("/opt/Straße/tool", "--name \"a b\" -x", hx::threading::SessionId3);
    options.workingDir = "/tmp/w d";
    options.elevationType = INT32_MIN;
    options.applicationFlags = INT32_MAX;
    options.account = {"ann", "hunter2", "CORP"};
    return options;
}

TEST(ExecutableOptionsRecord, EveryRowReadsBackThroughJsonAndXmlWithoutTheAccount)
{
    const ExecutableOptions full = optionsWithAccount();
    ExecutableOptionsEx fullEx;
    static_cast<ExecutableOptions&>(fullEx) = full;
    ExecutableOptions held("/bin/held", "held", hx::threading::SessionId1);
    held.account.user = "held";

    const ExecutableOptions bareDefault;
    const ExecutableOptionsEx typedDefault;
    const struct {
        const char* name;
        const ExecutableOptions* value;
        std::string version;
        std::string json;
    } rows[] = {
        {"default", &bareDefault, "", R"(["","","",1,"","","",-2,1])"},
        {"default, typed", &typedDefault, "1.0", R"([["1.0","","","",1,"","","",-2,1]])"},
        {"every field", &full, "",
         R"(["/opt/Straße/tool","--name \"a b\" -x","/tmp/w d",-2147483648,"","","",3,2147483647])"},
        {"every field, typed", &fullEx, "1.0", ""},
        {"another version reads alike", &fullEx, "3.1", ""},
    };
    for (const auto& row : rows)
        for (Encoding encoding : cEncodings) {
            SCOPED_TRACE(std::string(row.name) + " in " + nameOf(encoding));
            const std::string text = written(*row.value, encoding);
            if (encoding == Encoding::Json && !row.json.empty()) {
                EXPECT_EQ(text, row.json);
            }
            EXPECT_EQ(text.find("hunter2"), std::string::npos);
            const bool typed = dynamic_cast<const ExecutableOptionsEx*>(row.value) != nullptr;
            ExecutableOptionsEx typedRead;
            ExecutableOptions bareRead;
            ExecutableOptions& read = typed ? static_cast<ExecutableOptions&>(typedRead) : bareRead;
            read = held;
            readInto(read, withVersion(text, row.version), encoding);
            ExecutableOptions expected = *row.value;
            expected.account = {};
            EXPECT_EQ(described(read), described(expected));
        }
}

TEST(ExecutableOptionsRecord, TheDefaultOptionsAreNineBareValues)
{
    const std::string empty = "\t<Val type=\"xs:string\" val=\"\"/>\n";
    EXPECT_EQ(written(ExecutableOptions(), Encoding::Xml), "<Msg>\n" + empty + empty + empty + "\t<Val val=\"1\"/>\n" +
                                                               empty + empty + empty +
                                                               "\t<Val val=\"-2\"/>\n\t<Val val=\"1\"/>\n</Msg>\n\n");
}

// What an older peer writes: the account's three texts, the password in plain text.
void writeWithAccount(sl::Message& message, bool typed)
{
    std::optional<sl::Message::WriteComplexType> complex;
    if (typed) {
        complex.emplace(message, "ExecutableOptionsEx");
        message.WriteString("1.0");
    }
    for (const char* text : {"/bin/tool", "-v", ""})
        message.WriteString(text);
    message.WriteSignedInt(1);
    for (const char* text : {"ann", "CORP", "hunter2"})
        message.WriteString(text);
    message.WriteSignedInt(2);
    message.WriteSignedInt(1);
}

TEST(ExecutableOptionsRecord, AccountTextsOfAPeerAreAcceptedAndDropped)
{
    for (Encoding encoding : cEncodings)
        for (bool typed : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(encoding)) + (typed ? " typed" : " bare"));
            SmartPtr<sl::Message> message = messageOf(encoding);
            writeWithAccount(*message, typed);
            ExecutableOptionsEx typedRead;
            ExecutableOptions bareRead;
            ExecutableOptions& read = typed ? static_cast<ExecutableOptions&>(typedRead) : bareRead;
            read.account = {"held", "held", "held"};
            readInto(read, textOf(*message, encoding), encoding);
            EXPECT_EQ(described(read), "/bin/tool|-v||1||2|1");
        }
}

TEST(AttachOptionsRecord, EveryRowReadsBackThroughJsonAndXml)
{
    const AttachOptions held(::service::IfCmdFinishes, CompanyAccountIdentity("held"), {{"a", "1"}, {"b", "2"}});
    const struct {
        const char* name;
        AttachOptions value;
        std::string version;
        // The finish word replaced by this text, where given.
        std::string finishWord;
        // The finish mode read, or none when the read fails.
        std::optional<PsFinishMode> finish;
    } rows[] = {
        {"default", AttachOptions(), "1.0", "", ::service::ByRequest},
        {"when the parent ends", AttachOptions(::service::IfParentFinishes, CompanyAccountIdentity("acme"), cPairs),
         "1.0", "", ::service::IfParentFinishes},
        {"when both end", AttachOptions(::service::IfParentAndCmdFinishes, CompanyAccountIdentity("acme"), {}), "1.0",
         "", ::service::IfParentAndCmdFinishes},
        {"another version reads alike", AttachOptions(::service::IfCmdFinishes, CompanyAccountIdentity(), cPairs),
         "5.0", "", ::service::IfCmdFinishes},
        {"the record's pairs replace those held",
         AttachOptions(::service::ByRequest, CompanyAccountIdentity(), {{"only", "one"}}), "1.0", "",
         ::service::ByRequest},
        {"blanks before the word", AttachOptions(), "1.0", "   IfCmdFinishes", ::service::IfCmdFinishes},
        {"the word ends at a blank", AttachOptions(), "1.0", "IfCmdFinishes and more", ::service::IfCmdFinishes},
        {"a finish word of no mode", AttachOptions(), "1.0", "ifcmdfinishes", std::nullopt},
        {"an empty finish word", AttachOptions(), "1.0", " ", std::nullopt},
        {"a mode outside the table", AttachOptions(PsFinishMode(7), CompanyAccountIdentity(), {}), "1.0", "",
         std::nullopt},
    };
    for (const auto& row : rows)
        for (Encoding encoding : cEncodings) {
            SCOPED_TRACE(std::string(row.name) + " in " + nameOf(encoding));
            std::string text = withVersion(written(row.value, encoding), row.version);
            if (!row.finishWord.empty()) {
                const std::string name = hx::toString(row.value.finish);
                text.replace(text.find(name), name.size(), row.finishWord);
            }
            AttachOptions read = held;
            if (!row.finish) {
                EXPECT_THROW(readInto(read, text, encoding), std::runtime_error);
                EXPECT_EQ(described(read), described(held));
                continue;
            }
            readInto(read, text, encoding);
            AttachOptions expected = row.value;
            expected.finish = *row.finish;
            EXPECT_EQ(described(read), described(expected));
        }
}

TEST(AttachOptionsRecord, BothEndingWritesItsNameAndReadsBackAsThree)
{
    const AttachOptions options(::service::IfParentAndCmdFinishes, CompanyAccountIdentity("acme"), {{"case", "7"}});
    const std::string json = written(options, Encoding::Json);
    EXPECT_EQ(json, R"([["1.0",["CompanyAccount~acme"],[[["case","7"]]],"IfParentAndCmdFinishes"]])");
    const std::string xml = written(options, Encoding::Xml);
    EXPECT_EQ(xml, "<Msg>\n\t<Val type=\"AttachOptions\" isComplex=\"true\">\n"
                   "\t\t<Val type=\"xs:string\" val=\"1.0\"/>\n"
                   "\t\t<Val type=\"Identity\" isComplex=\"true\">\n"
                   "\t\t\t<Val type=\"xs:string\" val=\"CompanyAccount~acme\"/>\n\t\t</Val>\n"
                   "\t\t<Val type=\"sl:array[sl:pair[xs:string,xs:string]]\" isComplex=\"true\">\n"
                   "\t\t\t<Val type=\"sl:pair[xs:string,xs:string]\" isComplex=\"true\">\n"
                   "\t\t\t\t<Val type=\"xs:string\" val=\"case\"/>\n"
                   "\t\t\t\t<Val type=\"xs:string\" val=\"7\"/>\n\t\t\t</Val>\n\t\t</Val>\n"
                   "\t\t<Val type=\"xs:string\" val=\"IfParentAndCmdFinishes\"/>\n\t</Val>\n</Msg>\n\n");
    for (Encoding encoding : cEncodings) {
        AttachOptions read;
        readInto(read, encoding == Encoding::Json ? json : xml, encoding);
        EXPECT_EQ(uint32_t(read.finish), 3u) << nameOf(encoding);
    }
}

TEST(PsFinishModeNames, NamesPrintAndReadByTheirFirstWord)
{
    const struct {
        uint32_t mode;
        const char* name;
    } printed[] = {{0, "ByRequest"},
                   {1, "IfParentFinishes"},
                   {2, "IfCmdFinishes"},
                   {3, "IfParentAndCmdFinishes"},
                   {7, "unknown PsFinishMode id (7)"},
                   {4294967295u, "unknown PsFinishMode id (4294967295)"}};
    for (const auto& p : printed)
        EXPECT_EQ(hx::toString(PsFinishMode(p.mode)), p.name);

    const struct {
        const char* text;
        std::optional<uint32_t> mode;
    } read[] = {{"IfParentAndCmdFinishes", 3u}, {"   IfCmdFinishes", 2u}, {"\nIfParentFinishes\tByRequest", 1u},
                {"ByRequest,", std::nullopt},   {"", std::nullopt},      {"unknown PsFinishMode id (7)", std::nullopt},
                {"3", std::nullopt}};
    for (const auto& r : read) {
        const std::optional<PsFinishMode> mode = hx::readValue<PsFinishMode>(r.text);
        ASSERT_EQ(mode.has_value(), r.mode.has_value()) << r.text;
        if (mode) {
            EXPECT_EQ(uint32_t(*mode), *r.mode) << r.text;
        }
    }
}

// A session resource that keeps the account of every start it runs.
class AccountKeepingResource : public test_support::SessionResourceDouble {
public:
    void runAs(const ExecutableOptions& options, const unsigned int& waitTime, const ResultCallback& success,
               const FailureCallback& failure) override
    {
        accounts.push_back(options.account.user + options.account.domain + options.account.password);
        SessionResourceDouble::runAs(options, waitTime, success, failure);
    }
    std::vector<std::string> accounts;
};

class StartOptionsOverRpc : public ::testing::Test, public test_support::DistributedFixture {};

TEST_F(StartOptionsOverRpc, NoPasswordTravelsAndNoOptionsReachTheLog)
{
    test_support::ConsoleLog log;
    std::vector<std::string> answers;
    const auto answer = [&answers](const std::string& text) { answers.push_back(text); };
    const auto failed = [&answers](hx::ErrorID error) { answers.push_back(std::to_string(error)); };
    SmartPtr<AccountKeepingResource> owned, foreign;
    run([&] {
        repository().creator().registerType<AccountKeepingResource>();
        owned = objects->createDistributed<AccountKeepingResource>();
        foreign = new AccountKeepingResource;
        foreign->setAddress(::service::middleware::Addr("P", "WindowsSessionResource~7", ""), true);
        foreign->bind(services, objects, "WindowsSessionResource~7");
        foreign->onCreationDone();
        foreign->setStateWord(DistributedDO_Base::cInSync);
        foreign->invoke("runAs", &WindowsSessionResource::runAs, optionsWithAccount(), 500u,
                        boost::function<void()>(), boost::function<void(hx::ErrorID)>());
    });
    std::string sent;
    run([&] {
        ASSERT_EQ(rpc->clientCalls.size(), 1u);
        sent = rpc->clientCalls[0].params;
    });
    EXPECT_EQ(sent, R"(["/opt/Straße/tool","--name \"a b\" -x","/tmp/w d",-2147483648,"","","",3,2147483647,500])");

    // An older peer still sends the account; a damaged text is refused.
    const std::string fromPeer = R"(["/bin/tool","-v","",1,"ann","CORP","hunter2",2,1,500])";
    const std::string damaged = R"(["/bin/tool","-v","",1,"ann","CORP","hunter2",2])";
    run([&] {
        const std::string function = owned->getIdentity() + "::runAs";
        rpc->rcv().invoke(function, fromPeer, answer, failed);
        rpc->rcv().invoke(function, damaged, answer, failed);
    });
    settle();
    run([&] {
        EXPECT_EQ(owned->calls, std::vector<std::string>{"runAs /bin/tool -v 2 500"});
        EXPECT_EQ(owned->accounts, std::vector<std::string>{""});
        EXPECT_EQ(answers, (std::vector<std::string>{"[]", std::to_string(hx::sl_DataContentError)}));
        owned.reset();
        foreign.reset();
    });
    const std::string logged = log.stop();
    EXPECT_NE(logged.find("could not decode a text of " + std::to_string(damaged.size()) + " bytes"),
              std::string::npos)
        << logged;
    for (const char* secret : {"hunter2", "/bin/tool", "Straße"})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in " << logged;
}

} // namespace
