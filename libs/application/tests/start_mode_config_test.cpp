#include "startup/MelkoStartModeConfig.h"

#include "presentation/ZozXmlValue.h"
#include "remote_process/ProcessOptions.h"
#include "support/ConsoleLog.h"
#include "tools/Scrambler.h"

#include <gtest/gtest.h>

#include <algorithm>

using melko::MelkoStartModeConfig;
using quvenal::MelkoStartMode;

namespace {

const MelkoStartMode kFromCommandLine = MelkoStartModeConfig::cStartModeFromCommandLine;

struct Fields {
    MelkoStartMode startMode;
    int32_t usageMode;
    std::string company;
    std::string product;
    std::string updateInfo;
    int32_t console;
    quvenal::PrivilegeOfProcess privilege;
    std::vector<std::string> remaining; // names of the remaining options, in order
};

Fields fieldsOf(const MelkoStartModeConfig& config)
{
    Fields fields{config.startMode(),   config.usageMode(), config.companyName(), config.productName(),
                  config.updateInfoLocation(), config.consoleRequest(), config.privilege(), {}};
    for (const auto& command : config.remainingOptions().commands)
        fields.remaining.push_back(command.first);
    return fields;
}

void expectFields(const Fields& actual, const Fields& expected)
{
    EXPECT_EQ(actual.startMode, expected.startMode);
    EXPECT_EQ(actual.usageMode, expected.usageMode);
    EXPECT_EQ(actual.company, expected.company);
    EXPECT_EQ(actual.product, expected.product);
    EXPECT_EQ(actual.updateInfo, expected.updateInfo);
    EXPECT_EQ(actual.console, expected.console);
    EXPECT_EQ(actual.privilege, expected.privilege);
    EXPECT_EQ(actual.remaining, expected.remaining);
}

SmartPtr<MelkoStartModeConfig> read(const std::string& commandLine, MelkoStartMode mode = kFromCommandLine)
{
    hx::commandLineInterface cli(commandLine, nullptr, false);
    SmartPtr<MelkoStartModeConfig> config(new MelkoStartModeConfig);
    config->init(cli, mode);
    return config;
}

hx::threading::ProcessOptions sampleOptions()
{
    return hx::threading::ProcessOptions("/usr/bin/printf", "\"a \"quoted\" word\" 'x'", 1, hx::threading::SessionId2,
                                         "Desk\"top", "/tmp/work dir", "anna", "HOME\"NET", "pass\"word", 3, 0, 0, 0);
}

void expectSameOptions(const hx::threading::ProcessOptions& actual, const hx::threading::ProcessOptions& expected)
{
    EXPECT_EQ(actual.mExecutable, expected.mExecutable);
    EXPECT_EQ(actual.mCommandLine, expected.mCommandLine);
    EXPECT_EQ(actual.mConsoleSession, expected.mConsoleSession);
    EXPECT_EQ(actual.mDesktop, expected.mDesktop);
    EXPECT_EQ(actual.mWorkingDir, expected.mWorkingDir);
    EXPECT_EQ(actual.mUser, expected.mUser);
    EXPECT_EQ(actual.mDomain, expected.mDomain);
    EXPECT_EQ(actual.mElevationType, expected.mElevationType);
    EXPECT_EQ(actual.mApplicationFlags, expected.mApplicationFlags);
}

// A child's view of an argument vector: its command line and the configuration read from it.
struct ReadInChild {
    explicit ReadInChild(const std::vector<std::string>& words) : cli(withProgram(words), nullptr, false)
    {
        config.init(cli, kFromCommandLine);
    }
    static std::vector<std::string> withProgram(const std::vector<std::string>& words)
    {
        std::vector<std::string> argv{"melko"};
        argv.insert(argv.end(), words.begin(), words.end());
        return argv;
    }
    hx::commandLineInterface cli;
    MelkoStartModeConfig config;
};

} // namespace

TEST(StartModeConfigTest, ReadsRendersAndReadsAgainTheSameFields)
{
    test_support::ConsoleLog log;
    struct Case {
        const char* commandLine;
        Fields expected;
    } cases[] = {
        {"", {quvenal::AsApplication, 0, "quvenal", "melko", "", 0, quvenal::STARTED_BY_USER_AS_INTERACTIVE, {}}},
        {"--StartMode AsPsExec --ProductID alpha beta --updateInfo http://127.0.0.1:8080/update/description.xml "
         "--UsageMode USB --startPrivilege STARTED_AS_SERVICE --displayName \"Anna B\" --FlashDllPath /opt/flash",
         {quvenal::AsPsExec, 1, "alpha", "beta", "http://127.0.0.1:8080/update/description.xml", 0,
          quvenal::STARTED_AS_SERVICE, {"displayName", "FlashDllPath"}}},
        {"--startPrivilege UNDEFINED_PRIVILEGE_MODE --StartMode AsServiceRestarter",
         {quvenal::AsServiceRestarter, 0, "quvenal", "melko", "", 0, quvenal::STARTED_BY_USER_AS_INTERACTIVE, {}}},
        {"--ProductID \"my company\" \"pro duct\" --StartMode 8 --startPrivilege 2 --UsageMode 0",
         {quvenal::AsClient, 0, "my company", "pro duct", "", 0, quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, {}}},
        {"--updateInfo \"/var/tmp/u d.xml\" --StartMode AsRemoteHostConfigurator --gateway gw.example",
         {quvenal::AsRemoteHostConfigurator, 0, "quvenal", "melko", "/var/tmp/u d.xml", 0,
          quvenal::STARTED_BY_USER_AS_INTERACTIVE, {"gateway"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        SmartPtr<MelkoStartModeConfig> first = read(c.commandLine);
        expectFields(fieldsOf(*first), c.expected);
        const std::string rendered = first->getAsCmdLine_Excluding(0, {});
        SCOPED_TRACE(rendered);
        SmartPtr<MelkoStartModeConfig> second = read(rendered);
        expectFields(fieldsOf(*second), c.expected);
        EXPECT_EQ(second->getAsCmdLine(), rendered);
    }
}

TEST(StartModeConfigTest, RendersTheFieldsInTheirOrder)
{
    SmartPtr<MelkoStartModeConfig> config = read("--ProductID alpha beta --displayName x");
    EXPECT_EQ(config->getAsCmdLine(), " --StartMode AsApplication  --UsageMode 0 --ProductID \"alpha\" \"beta\" "
                                      "--startPrivilege STARTED_BY_USER_AS_INTERACTIVE --displayName x");
    EXPECT_EQ(config->getAsCmdLine_Excluding(MelkoStartModeConfig::OmitPrivilege | MelkoStartModeConfig::OmitRemainingOptions,
                                             {}),
              " --StartMode AsApplication  --UsageMode 0 --ProductID \"alpha\" \"beta\"");
    EXPECT_EQ(config->getAsCmdLine_Excluding(0, {"displayName"}),
              " --StartMode AsApplication  --UsageMode 0 --ProductID \"alpha\" \"beta\" "
              "--startPrivilege STARTED_BY_USER_AS_INTERACTIVE ");
    EXPECT_EQ(config->getApplicationName(), "alpha.beta");

    // A console request travels once as a field and once among the remaining options.
    SmartPtr<MelkoStartModeConfig> console = read("--showConsole 3");
    const std::string rendered = console->getAsCmdLine();
    EXPECT_EQ(rendered, " --StartMode AsApplication  --UsageMode 0 --ProductID \"quvenal\" \"melko\" "
                        "--startPrivilege STARTED_BY_USER_AS_INTERACTIVE --showConsole 3 --showConsole 3");
    EXPECT_EQ(read(rendered)->consoleRequest(), 3);
}

TEST(StartModeConfigTest, ExplicitModeWinsButRunAsOptionsAreStillRead)
{
    MelkoStartModeConfig launcher;
    launcher.init(sampleOptions());
    const std::string rendered = launcher.getAsCmdLine();
    EXPECT_EQ(rendered.rfind(" --StartMode AsRunAs \"~", 0), 0u) << rendered;
    EXPECT_NE(rendered.find("--ProductID \"\" \"\""), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("--startPrivilege UNDEFINED_PRIVILEGE_MODE"), std::string::npos) << rendered;

    SmartPtr<MelkoStartModeConfig> trampoline = read(rendered, quvenal::AsClient);
    EXPECT_EQ(trampoline->startMode(), quvenal::AsClient);
    expectSameOptions(trampoline->getProcessOptions(), sampleOptions());
    SmartPtr<MelkoStartModeConfig> plain = read(rendered);
    EXPECT_EQ(plain->startMode(), quvenal::AsRunAs);
    expectSameOptions(plain->getProcessOptions(), sampleOptions());
}

TEST(StartModeConfigTest, CodedOptionsRoundTripWithoutThePassword)
{
    test_support::ConsoleLog log;
    MelkoStartModeConfig source;
    source.copyProcessOptions(sampleOptions());
    const std::string coded = source.processOptionsAsBase64String();
    ASSERT_GE(coded.size(), 2u);
    EXPECT_EQ(coded.front(), '"');
    EXPECT_EQ(coded.back(), '"');
    EXPECT_EQ(std::count(coded.begin(), coded.end(), '"'), 2);
    EXPECT_EQ(melko::processOptionsAsString(sampleOptions()).find('"'), std::string::npos);
    EXPECT_EQ(melko::processOptionsAsString(sampleOptions()).find("pass"), std::string::npos);

    MelkoStartModeConfig target;
    EXPECT_EQ(target.initProcessOptions(coded), hx::NoError);
    expectSameOptions(target.getProcessOptions(), sampleOptions());
    EXPECT_EQ(target.getProcessOptions().mPassword, "");
    EXPECT_EQ(log.take().find("pass"), std::string::npos);
}

TEST(StartModeConfigTest, OlderCodedTextsWithAPasswordStillRead)
{
    // Coded the way earlier versions did: the password inside the record.
    std::string text;
    sl::asZozXml(service::remote_process::ProcessOptions(sampleOptions()))->textPart().peek(text);
    std::replace(text.begin(), text.end(), '"', '\b');
    MelkoStartModeConfig target;
    EXPECT_EQ(target.initProcessOptions(hx::encrypt(text, int32_t(7))), hx::NoError);
    expectSameOptions(target.getProcessOptions(), sampleOptions());
    EXPECT_EQ(target.getProcessOptions().mPassword, "pass\"word");
}

TEST(StartModeConfigTest, BadCodedTextsGiveAnErrorAndTheDefaultOptions)
{
    test_support::ConsoleLog log;
    for (const std::string& coded : {std::string(""), std::string("\"\""), std::string("plain text"),
                                    std::string("~@@@@"), hx::encrypt("<Msg><Val val=\"1\"/></Msg>", int32_t(3)),
                                    hx::encrypt("not xml at all", int32_t(3))}) {
        SCOPED_TRACE(coded);
        MelkoStartModeConfig config;
        config.copyProcessOptions(sampleOptions());
        EXPECT_EQ(config.initProcessOptions(coded), hx::hx_WrongFormat);
        const hx::threading::ProcessOptions& options = config.getProcessOptions();
        EXPECT_EQ(options.mDesktop, "WinSta0\\Default");
        EXPECT_EQ(options.mConsoleSession, hx::threading::CurrentSessionId);
        EXPECT_EQ(options.mExecutable, "");
        EXPECT_EQ(options.mElevationType, 1);
        EXPECT_EQ(options.mApplicationFlags, 1);
    }
}

TEST(StartModeConfigTest, ValuesWithADoubleQuoteAreNotRendered)
{
    SmartPtr<MelkoStartModeConfig> config = read("--ProductID \"alpha\" beta --displayName ok");
    ASSERT_FALSE(config->getAsCmdLine().empty());
    for (const char* commandLine : {"--ProductID alp\"ha beta", "--updateInfo u\"pdate", "--displayName a\"b"}) {
        SCOPED_TRACE(commandLine);
        SmartPtr<MelkoStartModeConfig> quoted = read(commandLine);
        EXPECT_EQ(quoted->getAsCmdLine(), "");
        EXPECT_TRUE(quoted->getAsArgumentVector_Excluding(0, {}).empty());
    }
}

TEST(StartModeConfigTest, ArgumentVectorCarriesTheSameFields)
{
    SmartPtr<MelkoStartModeConfig> config =
        read("--StartMode AsPsExec --ProductID \"my company\" beta --updateInfo \"/a b/u.xml\" --displayName \"A B\"");
    const std::vector<std::string> words = config->getAsArgumentVector_Excluding(0, {});
    EXPECT_EQ(words, (std::vector<std::string>{"--StartMode", "AsPsExec", "--UsageMode", "0", "--updateInfo",
                                               "/a b/u.xml", "--ProductID", "my company", "beta", "--startPrivilege",
                                               "STARTED_BY_USER_AS_INTERACTIVE", "--displayName", "A B"}));
    ReadInChild child(words);
    MelkoStartModeConfig& again = child.config;
    expectFields(fieldsOf(again), fieldsOf(*config));
}

// A value that reads as options (given in quotation marks) stays a value in the child: bare in
// the vector, "-H" asked the child for its help and "--x" named an option.
TEST(StartModeConfigTest, ArgumentVectorKeepsValuesThatReadAsOptions)
{
    SmartPtr<MelkoStartModeConfig> config = read("--ProductID \"-co\" \"--pro\" --displayName \"-H\"");
    const std::vector<std::string> words = config->getAsArgumentVector_Excluding(0, {});
    ReadInChild child(words);
    MelkoStartModeConfig& again = child.config;
    expectFields(fieldsOf(again), fieldsOf(*config));
    EXPECT_EQ(again.companyName(), "-co");
    EXPECT_EQ(hx::getFirstOptionString(child.cli, "displayName", ""), "-H");
}

TEST(StartModeConfigTest, PrivilegesOfThisPlatform)
{
    EXPECT_EQ(MelkoStartModeConfig::currentPrivileges(), quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    MelkoStartModeConfig fresh;
    EXPECT_EQ(fresh.startMode(), kFromCommandLine);
    EXPECT_EQ(fresh.privilege(), quvenal::UNDEFINED_PRIVILEGE_MODE);
    EXPECT_EQ(fresh.getProcessOptions().mDesktop, "WinSta0\\Default");
    EXPECT_EQ(fresh.getProcessOptions().mConsoleSession, hx::threading::CurrentSessionId);
}
