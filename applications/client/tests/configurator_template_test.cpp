// The Rareri-Doza set-up mode through the process entry: each option and its edges (the
// gateway is always offered, enable wins over disable, enable only with a settings password,
// secrets only from standard input or a private file, a bad company ID changes nothing, an
// unreachable server still stores the company after its bounded wait), the run phase
// reporting exactly once, and the outcome line.
#include "ClientEntry.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "service/DO_Repository.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "support/TempFolder.h"
#include "support/UserSettingsFolder.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

namespace {

using application::controller::AsRemoteHostConfigurator;
using application::controller::OnResult;

const char* const cTypedAccessPassword = "p\xc3\xa4ssw\xc3\xb6rt \xf0\x9f\x94\x91";

struct ConfiguratorSeen {
    std::string preferredCompany;
    bool settingsPasswordRequested = false;
    std::string serverAddress;
    bool accessPasswordSet = false;
    bool settingsPasswordSet = false;
    std::vector<hx::ErrorID> reports; // of the run phase
    hx::ErrorID registration = hx::NoError;
};

// The set-up template, with what its run phase leaves in the configuration recorded.
class ObservedConfigurator : public AsRemoteHostConfigurator {
public:
    ObservedConfigurator(ConfiguratorSeen& seen, std::istream& secrets, std::ostream& errors, hx::ErrorID given)
        : AsRemoteHostConfigurator(secrets, errors), mSeen(seen), mGiven(given)
    {
    }

    void onAppRun(hx::ErrorID code, const OnResult& onResult) override
    {
        hx::merge(&code, mGiven);
        AsRemoteHostConfigurator::onAppRun(code, [this, onResult](hx::ErrorID result) {
            mSeen.reports.push_back(result);
            record();
            onResult(result);
        });
    }

private:
    void record()
    {
        mSeen.registration = registrationResult();
        SmartPtr<application::dm::Configuration> config = configuration();
        if (!config)
            return;
        mSeen.preferredCompany = config->getPreferedCompanyAccount();
        mSeen.settingsPasswordRequested = config->passwordForSettingsDialogRequested();
        mSeen.accessPasswordSet = config->getComputerAccessPassword() != application::dm::Configuration::PasswordPair();
        mSeen.settingsPasswordSet = config->getSettingsAccessPassword() != application::dm::Configuration::PasswordPair();
        const auto server = config->getServerAddress().url();
        mSeen.serverAddress = server.isValidAddress() ? server.toString() : "";
        // As the person types it at the prompt, one beyond ASCII too.
        if (mSeen.accessPasswordSet)
            mSeen.accessPasswordSet = config->isComputerAccessPassword("geheim") ||
                                      config->isComputerAccessPassword(cTypedAccessPassword);
        if (mSeen.settingsPasswordSet)
            mSeen.settingsPasswordSet = config->isSettingsAccessPassword("einstellungen");
    }

    ConfiguratorSeen& mSeen;
    hx::ErrorID mGiven;
};

// Lets the process clock run fast while a run waits, so its 20000 ms bounds pass in moments.
class FastClock {
public:
    FastClock()
    {
        hx::time::test_clock::freeze(true);
        mThread = std::thread([this] {
            while (!mStop) {
                hx::time::test_clock::advance(250ull * 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~FastClock()
    {
        mStop = true;
        mThread.join();
        hx::time::test_clock::freeze(false);
    }

private:
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

class ConfiguratorTemplateTest : public ::testing::Test {
protected:
    ConfiguratorTemplateTest()
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::unsetenv("MELKO_TEST_SERVER");
    }

    // One process life with these options; standard input holds stdinText.
    int runWith(std::vector<std::string> options, const std::string& stdinText = "",
                hx::ErrorID given = hx::NoError)
    {
        test_support::TempFolder shared; // each run starts from empty stores
        ::setenv("MELKO_SHARED_ROOT", shared.path().c_str(), 1);
        seen = ConfiguratorSeen();
        std::istringstream secrets(stdinText);
        options.insert(options.begin(), {"--StartMode", "AsRemoteHostConfigurator"});
        std::ostringstream out;
        errors.str("");
        const FastClock fast;
        return client::runClient(
            options,
            [&](quvenal::MelkoStartMode) {
                return SmartPtr<application::controller::IStartupTemplate>(
                    new ObservedConfigurator(seen, secrets, errors, given));
            },
            out, errors);
    }

    test_support::EnvGuard runtimeVariable{"XDG_RUNTIME_DIR"};
    test_support::EnvGuard sharedRootVariable{"MELKO_SHARED_ROOT"};
    test_support::EnvGuard serverVariable{"MELKO_TEST_SERVER"};
    test_support::TempFolder runtime, config, files;
    const test_support::UserSettingsFolder userSettings{config.path()};
    ConfiguratorSeen seen;
    std::ostringstream errors; // of the last run
};

TEST_F(ConfiguratorTemplateTest, EachOptionChangesItsSettingAndTheProcessEndsWithAQuit)
{
    const std::string settingsFile = files / "settings-password";
    test_support::writeFile(settingsFile, "einstellungen\n");
    ::chmod(settingsFile.c_str(), 0600);
    struct Row {
        std::vector<std::string> options;
        std::string stdinText;
        std::string server; // empty: the configuration's own, as without options
        int settingsDialog; // -1: left as it was
        bool accessPassword;
        bool settingsPassword;
        std::string preferred;
    };
    const std::vector<Row> rows = {
        {{}, "", "", -1, false, false, ""},
        {{"--gateway", "127.0.0.1"}, "", "https://127.0.0.1:443/", -1, false, false, ""},
        {{"--enableUsePasswordForSettingsDialog", "--disableUsePasswordForSettingsDialog", "--setSettingsDialogPassword",
          settingsFile},
         "", "", 1, false, true, ""},
        {{"--disableUsePasswordForSettingsDialog"}, "", "", 0, false, false, ""},
        {{"--enableUsePasswordForSettingsDialog", "--setSettingsDialogPassword", "-"}, "einstellungen\n", "", 1, false,
         true, ""},
        {{"--setAccessPassword", "-"}, "geheim\n", "", -1, true, false, ""},
        {{"--setAccessPassword", "-"}, cTypedAccessPassword + std::string("\n"), "", -1, true, false, ""},
        {{"--setSettingsDialogPassword", settingsFile}, "", "", -1, false, true, ""},
        {{"--preferedCompanyAccount", "F 987"}, "", "", -1, false, false, "F 987"},
        {{"--removeRemoteProcDll", "x"}, "", "", -1, false, false, ""},
    };
    bool baseline = false;
    std::string defaultServer;
    for (const Row& row : rows) {
        std::string trace;
        for (const std::string& option : row.options)
            trace += option + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(runWith(row.options, row.stdinText), 0);
        EXPECT_EQ(seen.reports, std::vector<hx::ErrorID>{hx::hx_Quit});
        if (row.options.empty()) {
            baseline = seen.settingsPasswordRequested;
            defaultServer = seen.serverAddress; // an empty gateway is no address and ignored
        }
        EXPECT_EQ(seen.serverAddress, row.server.empty() ? defaultServer : row.server);
        EXPECT_EQ(seen.settingsPasswordRequested, row.settingsDialog < 0 ? baseline : row.settingsDialog == 1);
        EXPECT_EQ(seen.accessPasswordSet, row.accessPassword);
        EXPECT_EQ(seen.settingsPasswordSet, row.settingsPassword);
        EXPECT_EQ(seen.preferredCompany, row.preferred);
        EXPECT_EQ(seen.registration, hx::NoError);
    }
}

// An installer must learn that a password was not set: the refusal names the option and what
// it takes, never the value, and the process ends with status 1 having written nothing.
TEST_F(ConfiguratorTemplateTest, APasswordThatCannotBeReadIsNamedOnStandardErrorAndEndsWithStatusOne)
{
    const std::string openFile = files / "readable-by-all";
    test_support::writeFile(openFile, "geheim\n");
    ::chmod(openFile.c_str(), 0644);
    const std::string emptyFile = files / "empty";
    test_support::writeFile(emptyFile, "");
    ::chmod(emptyFile.c_str(), 0600);

    struct Row {
        std::vector<std::string> options;
        std::string stdinText;
        bool started; // "-" is read only by the run itself
    };
    const std::vector<Row> rows = {
        {{"--setAccessPassword", "geheim"}, "geheim\n", false},
        {{"--setAccessPassword", openFile}, "", false},
        {{"--setAccessPassword", files / "missing"}, "", false},
        {{"--setAccessPassword", emptyFile}, "", false},
        {{"--setAccessPassword"}, "geheim\n", false},
        {{"--setSettingsDialogPassword", "geheim"}, "", false},
        {{"--setAccessPassword", "-"}, "", true},
        // Written in Latin-1 under a UTF-8 locale, or with a zero byte: stored, the password would
        // hold characters nobody can type, or lose its end.
        {{"--setAccessPassword", "-"}, "p\xe4ssw\xf6rt\n", true},
        {{"--setAccessPassword", "-"}, std::string("gehe\0im\n", 8), true},
        // The settings password is read first; the access password's failure still keeps it out.
        {{"--setSettingsDialogPassword", "-", "--setAccessPassword", "-"}, "einstellungen\n", true},
    };
    for (const Row& row : rows) {
        std::string trace;
        for (const std::string& option : row.options)
            trace += option + " ";
        SCOPED_TRACE(trace);
        std::vector<std::string> options = row.options;
        options.insert(options.end(), {"--preferedCompanyAccount", "ACME"});
        EXPECT_EQ(runWith(options, row.stdinText), 1);
        const std::string option = row.options.size() > 2 ? row.options[2] : row.options[0];
        EXPECT_NE(errors.str().find("option " + option + " refused: it takes \"-\""), std::string::npos)
            << errors.str();
        EXPECT_EQ(errors.str().find("geheim"), std::string::npos) << "the value is never repeated";
        EXPECT_EQ(seen.reports, row.started ? std::vector<hx::ErrorID>{hx::melko_InvalidParameter}
                                            : std::vector<hx::ErrorID>{});
        EXPECT_FALSE(seen.accessPasswordSet);
        EXPECT_FALSE(seen.settingsPasswordSet);
        EXPECT_EQ(seen.preferredCompany, "");
    }
}

// Switched on with no settings password, the settings could never be opened again.
TEST_F(ConfiguratorTemplateTest, TheSettingsPasswordSwitchedOnWithoutOneIsRefusedWithStatusOne)
{
    const std::vector<std::vector<std::string>> rows = {
        {"--enableUsePasswordForSettingsDialog"},
        {"--enableUsePasswordForSettingsDialog", "--setSettingsDialogPassword", "-"}, // an empty line
    };
    for (std::vector<std::string> options : rows) {
        SCOPED_TRACE(options.size());
        options.insert(options.end(), {"--preferedCompanyAccount", "ACME"});
        EXPECT_EQ(runWith(options, "\n"), 1);
        EXPECT_NE(errors.str().find("option --enableUsePasswordForSettingsDialog refused"), std::string::npos)
            << errors.str();
        EXPECT_EQ(seen.reports, std::vector<hx::ErrorID>{hx::melko_InvalidParameter});
        EXPECT_FALSE(seen.settingsPasswordRequested);
        EXPECT_EQ(seen.preferredCompany, "") << "nothing is written";
    }
}

TEST_F(ConfiguratorTemplateTest, ABadCompanyIdChangesNothingAndAnUnreachableServerStillStoresTheCompany)
{
    struct Row {
        std::vector<std::string> options;
        bool fails; // any code but 0
        hx::ErrorID registration;
        std::string preferred;
    };
    const std::vector<Row> rows = {
        {{"--preferedCompanyAccount", "ACME", "--registerAtCompanyAccount", "hello"}, true, hx::melko_InvalidParameter,
         "ACME"},
        {{"--registerAtCompanyAccount", "F"}, true, hx::melko_InvalidParameter, ""},
        // No server: the online wait ends with the connection's error or sl_GeneralException.
        {{"--registerAtCompanyAccount", "F 123 456 789"}, true, hx::NoError, "123456789"},
        {{"--preferedCompanyAccount", "ACME", "--registerAtCompanyAccount", "123456789"}, true, hx::NoError,
         "123456789"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options.back());
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(runWith(row.options), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << "the waits are bounded";
        EXPECT_EQ(seen.reports, std::vector<hx::ErrorID>{hx::hx_Quit});
        EXPECT_NE(seen.registration, hx::NoError);
        if (row.registration != hx::NoError)
            EXPECT_EQ(seen.registration, row.registration);
        else
            EXPECT_NE(seen.registration, hx::melko_InvalidParameter);
        EXPECT_EQ(seen.preferredCompany, row.preferred);
    }
}

TEST_F(ConfiguratorTemplateTest, TheRunPhaseReportsOnceAndAGivenCodeWinsOverTheQuit)
{
    EXPECT_EQ(runWith({"--preferedCompanyAccount", "ACME"}, "", hx::sl_TimeOut), 1);
    EXPECT_EQ(seen.reports, std::vector<hx::ErrorID>{hx::sl_TimeOut});
    EXPECT_EQ(seen.preferredCompany, "ACME") << "the options are applied all the same";
}

TEST(ConfiguratorOutcome, TheLineNamesComputerCompanyOrTheCode)
{
    EXPECT_EQ(AsRemoteHostConfigurator::outcomeLine(hx::NoError, "Computer~pc1", "CompanyAccountName~123456789"),
              "added 'Computer~pc1' sucessfully to the remote hosts of 'CompanyAccountName~123456789'");
    EXPECT_EQ(AsRemoteHostConfigurator::outcomeLine(hx::melko_InvalidParameter, "", ""),
              "failed to add this computer to the remote hosts of '' due to: melko_InvalidParameter");
}

} // namespace
