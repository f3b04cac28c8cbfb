// The start model and the choice of the start template: which template a start mode gets, the
// argument list and its default, the one-time initialisation, and the base phases' deferred
// reports.
#include "io/Path.h"
#include "log/LogCleaner.h"
#include "startup/Controller/CommandLineCheck.h"
#include "startup/Controller/StartupModel.h"
#include "startup/Controller/StartupStrategies.h"
#include "startup/Controller/StartupTemplateBase.h"
#include "startup/SecretOption.h"
#include "startup/Templates/AsClient.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsServiceRestarter.h"
#include "support/OpenWatch.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

using application::controller::AsClient;
using application::controller::AsRemoteHostConfigurator;
using application::controller::AsServiceRestarter;
using application::controller::IStartupTemplate;
using application::controller::StartupModel;
using application::controller::StartupTemplateBase;

namespace {

SmartPtr<StartupModel> modelOf(const std::vector<std::string>& arguments,
                               quvenal::MelkoStartMode mode = melko::MelkoStartModeConfig::cStartModeFromCommandLine)
{
    return SmartPtr<StartupModel>(new StartupModel(arguments, &application::controller::createStartupTemplate, mode));
}

TEST(StartupStrategiesTest, TheFirstTemplateWhoseBitsMeetTheModeIsMade)
{
    const auto kindOf = [](int mode) -> std::string {
        SmartPtr<IStartupTemplate> made =
            application::controller::createStartupTemplate(static_cast<quvenal::MelkoStartMode>(mode));
        if (dynamic_cast<AsClient*>(made.get()))
            return "client";
        if (dynamic_cast<AsRemoteHostConfigurator*>(made.get()))
            return "configurator";
        if (dynamic_cast<AsServiceRestarter*>(made.get()))
            return "restarter";
        return "other";
    };
    const std::vector<std::pair<int, std::string>> rows = {
        {quvenal::AsClient, "client"},
        {quvenal::AsServiceRestarter, "restarter"},
        {quvenal::AsRemoteHostConfigurator, "configurator"},
        {quvenal::AsClient | quvenal::AsServiceRestarter, "client"}, // the client comes first
        {quvenal::AsRemoteHostConfigurator | quvenal::AsServiceRestarter, "configurator"}, // before the restarter
        {0, "client"},
        {0x10000, "client"}, // a mode no template claims
    };
    for (const auto& [mode, kind] : rows)
        EXPECT_EQ(kindOf(mode), kind) << std::hex << mode;
}

TEST(StartupStrategiesTest, OnlyTheClientTemplateWithAnInteractivePrivilegeShowsAUserInterface)
{
    struct Row {
        int mode;
        quvenal::PrivilegeOfProcess privilege;
        bool shows;
    };
    const Row rows[] = {
        {quvenal::AsClient, quvenal::STARTED_BY_USER_AS_INTERACTIVE, true},
        {quvenal::AsClient, quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, true},
        {quvenal::AsClient, quvenal::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, false},
        {quvenal::AsClient, quvenal::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, false},
        {quvenal::AsServiceRestarter, quvenal::STARTED_BY_USER_AS_INTERACTIVE, false},
        {quvenal::AsRemoteHostConfigurator, quvenal::STARTED_BY_USER_AS_INTERACTIVE, false},
        {0, quvenal::STARTED_BY_USER_AS_INTERACTIVE, true}, // no template's bits: the client's
    };
    for (const Row& row : rows)
        EXPECT_EQ(application::controller::showsUserInterface(static_cast<quvenal::MelkoStartMode>(row.mode),
                                                              row.privilege),
                  row.shows)
            << row.mode << " " << row.privilege;
}

// The lenient parser takes every token; the check names what the client would ignore.
TEST(CommandLineCheckTest, UnknownOptionsAndRefusedValuesAreNamedAndHelpIsAskedFor)
{
    using Check = application::controller::CommandLineCheck;
    struct Row {
        std::vector<std::string> arguments;
        Check::Outcome outcome;
        std::string errors;
    };
    const std::vector<Row> rows = {
        {{}, Check::Run, ""},
        {{"--StartMode", "AsClient", "--startPrivilege", "STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE", "--enableLog",
          "2", "31", "--sessionLogPath", "/tmp", "--gateway", "127.0.0.1", "--displayName", "Ann", "--UsageMode", "USB",
          "--CustomSessionComment3", "1", "name", "text", "preset", "0", "0", "--delayedStart", "1", "2",
          "--SessionId", "5", "--enableFlowLog", "1", "--restartProgram", "/bin/true", "--preferedCompanyAccount", "c",
          "--enableUsePasswordForSettingsDialog", "--setAccessPassword", "-", "--suppressAssert", "--debugRecording"},
         Check::Run, ""},
        {{"stray"}, Check::Run, ""}, // a free argument is no option
        // words an option does not take: a session number with blanks, a value for a switch
        {{"--SessionId", "123", "456", "78", "--startPrivilege", "STARTED_BY_USER_AS_INTERACTIVE"},
         Check::Refuse,
         "option --SessionId takes 1 value, not 3: \"123 456 78\" (a value with blanks is given in quotation marks)\n"},
        {{"--debugRecording", "yes"}, Check::Refuse,
         "option --debugRecording takes no value: \"yes\"\n--help lists the options\n"},
        // refused for its surplus word alone, not again for a file that is none
        {{"-I", "/dev/null", "extra"}, Check::Refuse,
         "option -I takes 1 value, not 2: \"/dev/null extra\" (a value with blanks is given in quotation marks)\n"
         "--help lists the options\n"},
        {{"--bogus"}, Check::Refuse, "unknown option --bogus\n--help lists the options\n"},
        {{"-x", "--StartMode", "AsClient"}, Check::Refuse, "unknown option -x\n"},
        {{"--StartMode", "Bogus"}, Check::Refuse, "bad value for option --StartMode: \"Bogus\"\n"},
        {{"--StartMode", "asClient"}, Check::Refuse, "bad value for option --StartMode: \"asClient\"\n"},
        {{"--startPrivilege", "ROOT"}, Check::Refuse, "bad value for option --startPrivilege: \"ROOT\"\n"},
        // by number: a mode, a set of modes and a privilege of their tables, and numbers that name none
        {{"--StartMode", "8", "--startPrivilege", "2"}, Check::Run, ""},
        {{"--StartMode", "0x400009"}, Check::Run, ""},
        {{"--startPrivilege", "9"}, Check::Refuse, "bad value for option --startPrivilege: \"9\"\n"},
        {{"--StartMode", "0x200"}, Check::Refuse, "bad value for option --StartMode: \"0x200\"\n"},
        {{"--StartMode", "0"}, Check::Refuse, "bad value for option --StartMode: \"0\"\n"},
        {{"--UsageMode", "usb"}, Check::Refuse, "bad value for option --UsageMode: \"usb\"\n"},
        {{"--enableLog", "2"}, Check::Refuse, "bad value for option --enableLog: \"2\"\n"},
        {{"--enableLog", "two", "31"}, Check::Refuse, "bad value for option --enableLog: \"two 31\"\n"},
        {{"--enableLog", "2O", "31"}, Check::Refuse, "bad value for option --enableLog: \"2O 31\"\n"},
        {{"--enableLog", "4294967300", "31"}, Check::Refuse, "bad value for option --enableLog: \"4294967300 31\"\n"},
        {{"--help"}, Check::ShowHelp, ""},
        {{"--StartMode", "AsClient", "-H"}, Check::ShowHelp, ""},
    };
    for (const Row& row : rows) {
        std::vector<std::string> tokens{"client"};
        tokens.insert(tokens.end(), row.arguments.begin(), row.arguments.end());
        hx::commandLineInterface commandLine(tokens, nullptr, false);
        std::ostringstream errors;
        EXPECT_EQ(Check(commandLine).check(errors), row.outcome) << ::testing::PrintToString(row.arguments);
        EXPECT_THAT(errors.str(), ::testing::StartsWith(row.errors)) << ::testing::PrintToString(row.arguments);
        if (row.errors.empty()) {
            EXPECT_EQ(errors.str(), "") << ::testing::PrintToString(row.arguments);
        }
    }
}

// A value that reads as options is given in quotation marks in an option file. The check takes
// it as the value it is, as the start does: split again, "-H" read as the help and "--ProductID"
// as an option lacking its names, and the start was refused.
TEST(CommandLineCheckTest, AQuotedValueThatReadsAsOptionsIsAValue)
{
    test_support::TempFolder folder;
    test_support::writeFile(folder / "options.txt",
                            "--displayName \"-H\" --ProductID \"--ProductID\" \"-I\" --sessionLogPath \"-logs\"\n");
    hx::commandLineInterface commandLine(std::vector<std::string>{"client", "-I", folder / "options.txt"}, nullptr,
                                         false);
    std::ostringstream errors;
    EXPECT_EQ(application::controller::CommandLineCheck(commandLine).check(errors),
              application::controller::CommandLineCheck::Run);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(hx::getFirstOptionString(commandLine, "displayName", ""), "-H");
}

// An option file the user names that is not read (missing, a folder, executable, a FIFO, none
// named, or one named inside another) is named and ends the start: the parser skips it without a
// word, and the client started without its options. The file a start without arguments looks for
// beside the executable may be missing; one there that is not read is named, and the start goes
// on with its defaults as it did before (every file of a volume without Unix modes shows as
// executable, and such a start is often an unattended autostart). What is
// named is looked at, not opened: opening a FIFO lets its waiting writer go on, and a device may
// act on an open.
TEST(CommandLineCheckTest, AnOptionFileThatIsNotReadIsNamed)
{
    test_support::TempFolder folder;
    test_support::writeFile(folder / "options.txt", "--displayName Ann\n");
    test_support::writeFile(folder / "program", "--displayName Ann\n");
    ASSERT_EQ(::chmod((folder / "program").c_str(), 0744), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    test_support::OpenWatch fifoOpens(folder / "fifo");
    test_support::writeFile(folder / "outer.txt", "-I \"" + folder / "missing.txt" + "\"\n");
    const std::string refusal = "\" is no option file: it takes an existing, readable regular file that nobody may "
                                "execute\n--help lists the options\n";
    const auto notRead = [](const std::string& file) {
        return "the option file \"" + file +
               "\" beside the program is not read (it takes a readable regular file that nobody may execute): the "
               "client starts without it\n";
    };
    using Check = application::controller::CommandLineCheck;
    struct Row {
        std::vector<std::string> arguments;
        std::string defaultFile; // the one a start without arguments names
        std::string errors;
        Check::Outcome outcome = Check::Refuse;
    };
    const std::string missingDefault = folder / "CommandLine.txt";
    const std::vector<Row> rows = {
        {{"-I", folder / "options.txt"}, missingDefault, "", Check::Run},
        {{"-I", missingDefault}, missingDefault, "", Check::Run},
        {{"-I", folder / "program"}, folder / "program", notRead(folder / "program"), Check::Run},
        {{"-I", folder.path()}, folder.path(), notRead(folder.path()), Check::Run},
        {{"-I", folder / "missing.txt"}, missingDefault, "option -I refused: \"" + folder / "missing.txt" + refusal},
        {{"-I", folder.path()}, missingDefault, "option -I refused: \"" + folder.path() + refusal},
        {{"-I", folder / "program"}, missingDefault, "option -I refused: \"" + folder / "program" + refusal},
        {{"-I", folder / "fifo"}, missingDefault, "option -I refused: \"" + folder / "fifo" + refusal},
        {{"--StartMode", "AsClient", "-I"}, missingDefault, "option -I refused: \"" + refusal},
        {{"-I", folder / "outer.txt"}, missingDefault, "option -I refused: \"" + folder / "missing.txt" + refusal},
    };
    for (const Row& row : rows) {
        std::vector<std::string> tokens{"client"};
        tokens.insert(tokens.end(), row.arguments.begin(), row.arguments.end());
        hx::commandLineInterface commandLine(tokens, nullptr, false);
        std::ostringstream errors;
        EXPECT_EQ(Check(commandLine, row.defaultFile).check(errors), row.outcome)
            << ::testing::PrintToString(row.arguments) << " beside " << row.defaultFile;
        EXPECT_EQ(errors.str(), row.errors) << ::testing::PrintToString(row.arguments) << " beside " << row.defaultFile;
    }
    EXPECT_FALSE(fifoOpens.opened()) << "the FIFO was opened";

    const std::string besideThisProgram = StartupModel::defaultOptionFile(hx::io::getProcessPathWithName());
    ASSERT_FALSE(test_support::existsNoFollow(besideThisProgram));
    hx::commandLineInterface commandLine(std::vector<std::string>{"client", "-I", besideThisProgram}, nullptr, false);
    std::ostringstream errors;
    EXPECT_EQ(Check(commandLine).check(errors), Check::Run) << errors.str();
}

// An operator root the start names that the certificate store would not take (missing, a folder,
// without a certificate) is named and ends the start: the client ran without it, and every HTTPS
// connection to the operator's servers then failed with nothing but a log line to tell why. An
// empty name stands for none, also over a stored one.
TEST(CommandLineCheckTest, AnOperatorRootThatIsNotReadIsNamed)
{
    test_support::TempFolder folder;
    test_support::writeFile(folder / "root.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    test_support::writeFile(folder / "notes.txt", "no certificate\n");
    const auto refusal = [](const std::string& file) {
        return "option --operatorRootCertificate refused: \"" + file +
               "\" is no certificate file: it takes a readable regular file of at most 256 KiB holding a PEM "
               "certificate\n--help lists the options\n";
    };
    using Check = application::controller::CommandLineCheck;
    struct Row {
        std::string file;
        std::string errors;
    };
    const std::vector<Row> rows = {
        {folder / "root.pem", ""},
        {"", ""},
        {folder / "missing.pem", refusal(folder / "missing.pem")},
        {folder.path(), refusal(folder.path())},
        {folder / "notes.txt", refusal(folder / "notes.txt")},
    };
    for (const Row& row : rows) {
        hx::commandLineInterface commandLine(
            std::vector<std::string>{"client", "--operatorRootCertificate", row.file}, nullptr, false);
        std::ostringstream errors;
        EXPECT_EQ(Check(commandLine).check(errors), row.errors.empty() ? Check::Run : Check::Refuse) << row.file;
        EXPECT_EQ(errors.str(), row.errors) << row.file;
    }

    // The start reads the last one given alone.
    const std::string missing = folder / "missing.pem";
    const std::string root = folder / "root.pem";
    for (const auto& [first, last] : {std::pair{missing, root}, std::pair{root, missing}}) {
        hx::commandLineInterface commandLine(
            std::vector<std::string>{"client", "--operatorRootCertificate", first, "--operatorRootCertificate", last},
            nullptr, false);
        std::ostringstream errors;
        EXPECT_EQ(Check(commandLine).check(errors), last == root ? Check::Run : Check::Refuse) << last;
        EXPECT_EQ(errors.str(), last == root ? "" : refusal(missing)) << last;
    }
}

// A refused value is named, the password among the log options' arguments never.
TEST(CommandLineCheckTest, ARefusedValueNamesNoPassword)
{
    hx::commandLineInterface commandLine(
        std::vector<std::string>{"client", "--enableLog", "two", "31", "log.txt", "ann", "pass word", "home"}, nullptr,
        false);
    std::ostringstream errors;
    EXPECT_EQ(application::controller::CommandLineCheck(commandLine).check(errors),
              application::controller::CommandLineCheck::Refuse);
    EXPECT_EQ(errors.str(), "bad value for option --enableLog: \"two 31 log.txt ann " + std::string(hx::cReplacement) +
                                " home\"\n--help lists the options\n");

    // Unquoted, the password's second word and what follows may be the rest of it.
    commandLine.init(std::vector<std::string>{"client", "--enableLog", "2", "31", "log.txt", "ann", "pass", "word",
                                              "home"});
    errors.str("");
    EXPECT_EQ(application::controller::CommandLineCheck(commandLine).check(errors),
              application::controller::CommandLineCheck::Refuse);
    EXPECT_EQ(errors.str(), "option --enableLog takes 6 values, not 7: \"2 31 log.txt ann " +
                                std::string(hx::cReplacement) +
                                "\" (a value with blanks is given in quotation marks)\n--help lists the options\n");

    // A secret given in two words is refused without repeating either.
    for (const char* secret : {"setAccessPassword", "setSettingsDialogPassword"}) {
        commandLine.init(std::vector<std::string>{"client", std::string("--") + secret, "my", "secret"});
        errors.str("");
        EXPECT_EQ(application::controller::CommandLineCheck(commandLine).check(errors),
                  application::controller::CommandLineCheck::Refuse)
            << secret;
        EXPECT_EQ(errors.str(), application::controller::SecretOption::refusal(secret) + "\n--help lists the options\n");
    }
}

TEST(CommandLineCheckTest, TheHelpListsTheClientsOptions)
{
    hx::commandLineInterface commandLine(std::vector<std::string>{"client", "--help"}, nullptr, false);
    application::controller::CommandLineCheck check(commandLine);
    std::ostringstream out;
    check.printHelp(out);
    for (const char* option : {"--StartMode", "--startPrivilege", "--enableLog", "--sessionLogPath", "--gateway",
                               "--restartProgram", "--preferedCompanyAccount", "-I"})
        EXPECT_THAT(out.str(), ::testing::HasSubstr(std::string("\n") + option + " ")) << option;
    for (const char* name : {"\n    AsServiceRestarter\n", "\n    STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE\n"})
        EXPECT_THAT(out.str(), ::testing::HasSubstr(name)) << name;
}

TEST(StartupModelTest, TheStartModeOptionPicksTheTemplate)
{
    auto model = modelOf({"--StartMode", "AsServiceRestarter"});
    EXPECT_TRUE(dynamic_cast<AsServiceRestarter*>(model->startupTemplate().get()));
    EXPECT_TRUE(model->runAs(quvenal::AsServiceRestarter));
    EXPECT_FALSE(model->runAs(0));
    EXPECT_TRUE(dynamic_cast<AsClient*>(modelOf({"--StartMode", "AsClient"})->startupTemplate().get()));
}

TEST(StartupModelTest, ArgumentsStayAListAndWithoutThemTheOptionFileBesideTheExecutableIsRead)
{
    EXPECT_EQ(StartupModel::getDefaultCommandLine({"--displayName", "Anna B"}, "/opt/x/client"),
              (std::vector<std::string>{"--displayName", "Anna B"}));
    for (const auto& none : {std::vector<std::string>{}, std::vector<std::string>{"", "  "}})
        EXPECT_EQ(StartupModel::getDefaultCommandLine(none, "/opt/my app/client"),
                  (std::vector<std::string>{"-I", "/opt/my app/CommandLine.txt"}));

    // An argument with blanks arrives whole.
    auto model = modelOf({"--displayName", "Anna B"});
    EXPECT_EQ(hx::getFirstOptionString(model->commandLine(), "displayName", ""), "Anna B");
}

// An empty or blank argument beside others keeps its place: left out, the word after it took
// its option's place ("--ProductID '' Ware" named the company "Ware").
TEST(StartupModelTest, AnEmptyOrBlankArgumentKeepsItsPlace)
{
    EXPECT_EQ(StartupModel::getDefaultCommandLine({"--ProductID", "", "Ware", " "}, "/opt/x/client"),
              (std::vector<std::string>{"--ProductID", "", "Ware", " "}));
    auto model = modelOf({"--ProductID", "", "Ware", "--displayName", " "});
    EXPECT_EQ(model->configuration()->companyName(), "");
    EXPECT_EQ(model->configuration()->productName(), "Ware");
    EXPECT_EQ(hx::getFirstOptionString(model->commandLine(), "displayName", "none"), " ");
}

TEST(StartupModelTest, InitialisesOnceAnnouncingConfigurationAndProductInformation)
{
    struct Counter : hx::delegate::CallBack {
        void onChange() { ++changes; }
        int changes = 0;
    } counter;
    auto model = modelOf({"--startPrivilege", "STARTED_BY_SERVICE_AS_INTERACTIVE"});
    model->changeSignal().connect(&counter, &Counter::onChange);
    model->lazyInit();
    model->lazyInit();
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(model->privilege(), quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE);
}

TEST(StartupModelTest, AnEmptyFactoryIsAnError)
{
    SmartPtr<StartupModel> model(new StartupModel({}, {}, quvenal::AsClient));
    EXPECT_THROW(model->lazyInit(), std::bad_function_call);
}

TEST(StartupTemplateBaseTest, PhasesReportTheirCodeOnTheNextTurnAndSkipAnEmptyCallback)
{
    test_support::Worker worker;
    std::vector<hx::ErrorID> reports;
    SmartPtr<StartupTemplateBase> base;
    worker.run([&] {
        base = SmartPtr<StartupTemplateBase>(new StartupTemplateBase);
        base->onAppInit(hx::hx_CouldNotStartService, [&](hx::ErrorID code) { reports.push_back(code); });
        EXPECT_TRUE(reports.empty()) << "reported inside the call";
        base->onAppRun(hx::hx_Quit, {});
    });
    worker.run([&] {
        EXPECT_EQ(reports, (std::vector<hx::ErrorID>{hx::hx_CouldNotStartService}));
        base.reset();
    });
}

} // namespace
