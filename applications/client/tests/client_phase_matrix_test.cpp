// The process entry with scripted start templates: which phases run with which codes, what the
// result callback, the exit phase, standard output and the exit status see, and stop's two
// bounded waits on the test clock.
#include "ClientEntry.h"
#include "LibraryLifetime.h"
#include "log/FullLog.h"
#include "log/LogCleaner.h"
#include "private/MelkoApplication.h"
#include "private/PerformSleep.h"
#include "startup/Controller/ApplicationStartupController.h"
#include "startup/Controller/StartupTemplateBase.h"
#include "support/TempFolder.h"
#include "threading/Posting.h"
#include "time/TestClock.h"
#include "tools/Fonts.h"

#include <QFile>
#include <QRawFont>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

namespace {

using application::controller::OnResult;
using application::controller::StartupModel;
using application::controller::StartupTemplateBase;

constexpr hx::ErrorID kNever = static_cast<hx::ErrorID>(0xFFFFFFFF);

struct Script {
    hx::ErrorID preInit = hx::NoError;
    hx::ErrorID init = hx::NoError;
    hx::ErrorID run = hx::NoError;
    hx::ErrorID exitAnswer = hx::NoError; // kNever: no answer
};

struct Seen {
    std::vector<std::string> phases;
    hx::ErrorID runIncoming = hx::NoError;
    hx::ErrorID exitIncoming = hx::NoError;
    OnResult lateExitAnswer;
    // What the run phase finds of the shared bundle and the interface's typefaces.
    bool bundleInRun = false;
    QString lightFamilyInRun;
    QString bundledLightFamily;
};

class ScriptedTemplate : public StartupTemplateBase {
public:
    ScriptedTemplate(const Script& script, Seen& seen) : mScript(script), mSeen(seen) {}

    void onAppPreInit(hx::ErrorID code, const SmartPtr<StartupModel>& model, const OnResult& onResult) override
    {
        mSeen.phases.push_back("preInit");
        StartupTemplateBase::onAppPreInit(mScript.preInit, model, onResult);
    }
    void onAppInit(hx::ErrorID, const OnResult& onResult) override
    {
        mSeen.phases.push_back("init");
        postResult(mScript.init, onResult);
    }
    void onAppRun(hx::ErrorID code, const OnResult& onResult) override
    {
        mSeen.phases.push_back("run");
        mSeen.runIncoming = code;
        mSeen.bundleInRun = QFile::exists(":/shared_app_elements/res/label_info.png");
        mSeen.lightFamilyInRun = tools::interfaceFontFamilies().light;
        QFile light(":/fonts/Interstate-Light2.ttf");
        if (light.open(QIODevice::ReadOnly))
            mSeen.bundledLightFamily = QRawFont(light.readAll(), 12).familyName();
        postResult(mScript.run, onResult);
        if (mScript.run == hx::NoError) // the loop goes on until something else ends it
            hx::threading::post2current(hx::delegate::makeFunctorBox(
                [] { hx::MelkoApplicationBase::instance()->exit(hx::hx_Quit); }));
    }
    void onAppExit(hx::ErrorID code, const OnResult& onResult) override
    {
        mSeen.phases.push_back("exit");
        mSeen.exitIncoming = code;
        if (mScript.exitAnswer != kNever) {
            postResult(mScript.exitAnswer, onResult);
            return;
        }
        mSeen.lateExitAnswer = onResult;
        // Nobody answers: a minute passes on the process clock while stop waits.
        hx::threading::post2current(hx::delegate::makeFunctorBox([] { hx::time::test_clock::advance(61000000); }));
    }

private:
    Script mScript;
    Seen& mSeen;
};

StartupModel::TemplateFactory scripted(const Script& script, Seen& seen)
{
    return [script, &seen](quvenal::MelkoStartMode) {
        return SmartPtr<application::controller::IStartupTemplate>(new ScriptedTemplate(script, seen));
    };
}

struct Outcome {
    int status;
    std::string out;
};

Outcome run(const Script& script, Seen& seen, std::vector<std::string> arguments = {"--StartMode", "AsClient"})
{
    std::ostringstream out;
    const int status = client::runClient(arguments, scripted(script, seen), out);
    return {status, out.str()};
}

const std::vector<std::string> kAllPhases{"preInit", "init", "run", "exit"};

TEST(ClientPhaseMatrix, CodesOfThePhasesDecideOutputExitPhaseAndStatus)
{
    struct Row {
        const char* name;
        Script script;
        std::vector<std::string> phases;
        hx::ErrorID runIncoming;
        hx::ErrorID exitIncoming;
        std::string out;
        int status;
    };
    const std::string error = "Error: Unexpected error in client.exe (";
    const std::vector<Row> rows = {
        {"pre-init fails", {hx::hx_CouldNotExecuteProcess}, {"preInit", "exit"}, hx::NoError,
         hx::hx_CouldNotExecuteProcess, error + "hx_CouldNotExecuteProcess)\n", 1},
        {"init cancels", {hx::NoError, hx::hx_UserCanceldAction}, kAllPhases, hx::hx_UserCanceldAction, hx::NoError,
         "", 0},
        {"init fails, run quits", {hx::NoError, hx::hx_CouldNotStartService, hx::hx_Quit}, kAllPhases,
         hx::hx_CouldNotStartService, hx::NoError, "", 0},
        {"run fails", {hx::NoError, hx::NoError, hx::sl_GeneralException}, kAllPhases, hx::NoError,
         hx::sl_GeneralException, error + "sl_GeneralException)\n", 1},
        {"run gives way", {hx::NoError, hx::NoError, hx::hx_ApplicationAlreadyRunning}, kAllPhases, hx::NoError,
         hx::NoError, "", 0},
        {"run succeeds", {}, kAllPhases, hx::NoError, hx::NoError, "", 0},
        {"unnamed code", {hx::NoError, hx::NoError, static_cast<hx::ErrorID>(123456)}, kAllPhases, hx::NoError,
         static_cast<hx::ErrorID>(123456), error + "unknown ErrorID id (123456))\n", 1},
    };
    for (const Row& row : rows) {
        Seen seen;
        const Outcome outcome = run(row.script, seen);
        EXPECT_EQ(seen.phases, row.phases) << row.name;
        EXPECT_EQ(seen.runIncoming, row.runIncoming) << row.name;
        EXPECT_EQ(seen.exitIncoming, row.exitIncoming) << row.name;
        EXPECT_EQ(outcome.out, row.out) << row.name;
        EXPECT_EQ(outcome.status, row.status) << row.name;
        EXPECT_FALSE(hx::IsManagerInitialized()) << row.name;
    }
}

TEST(ClientPhaseMatrix, TheSharedBundleAndItsTypefacesAreThereOnlyWhileTheApplicationRuns)
{
    EXPECT_FALSE(QFile::exists(":/shared_app_elements/res/label_info.png"));
    Seen seen;
    run({hx::NoError, hx::NoError, hx::hx_Quit}, seen);
    ASSERT_EQ(seen.phases, kAllPhases);
    EXPECT_TRUE(seen.bundleInRun);
    // the family the font database reports for the bundled file, and one the database holds
    ASSERT_FALSE(seen.bundledLightFamily.isEmpty());
    EXPECT_EQ(seen.lightFamilyInRun, seen.bundledLightFamily);
    EXPECT_FALSE(QFile::exists(":/shared_app_elements/res/label_info.png"));

    // a second run in the same process registers and adds them again
    Seen again;
    run({hx::NoError, hx::NoError, hx::hx_Quit}, again);
    EXPECT_TRUE(again.bundleInRun);
    EXPECT_EQ(again.lightFamilyInRun, seen.bundledLightFamily);
}

TEST(ClientPhaseMatrix, AnErrorIsLoggedAsTheResultThatEndsTheLoop)
{
    static std::vector<std::string> lines;
    struct Hook {
        static void onLine(int, const std::string& line) { lines.push_back(line); }
    };
    hx::FullLog::GetLogEvent().connect(&Hook::onLine);
    Seen seen;
    run({hx::NoError, hx::NoError, hx::hx_Quit}, seen, {"--enableLog", "16", "63"});
    hx::FullLog::GetLogEvent().disconnect(&Hook::onLine);
    std::string all;
    for (const std::string& line : lines)
        all += line;
    EXPECT_NE(all.find("got an error (hx_Quit) , leave application ... "), std::string::npos) << all;
}

TEST(ClientPhaseMatrix, TheBannerShowsTheArgumentsWithoutTheirSecrets)
{
    static std::string all;
    struct Hook {
        static void onLine(int, const std::string& line) { all += line; }
    };
    // The option takes only "-" or a private file; the file's path is its value here.
    const test_support::TempFolder files;
    const std::string secretFile = files / "Geheim-4711";
    test_support::writeFile(secretFile, "password\n");
    ::chmod(secretFile.c_str(), 0600);
    hx::FullLog::GetLogEvent().connect(&Hook::onLine);
    Seen seen;
    run({hx::NoError, hx::NoError, hx::hx_Quit}, seen,
        {"--enableLog", "16", "63", "--setAccessPassword", secretFile, "--displayName", "Anna B"});
    hx::FullLog::GetLogEvent().disconnect(&Hook::onLine);
    EXPECT_NE(all.find("args: "), std::string::npos) << all;
    EXPECT_NE(all.find("Anna B"), std::string::npos) << all;
    EXPECT_EQ(all.find("Geheim-4711"), std::string::npos) << all;
}

// The banner's lines as the log's hook receives them, for a run with these arguments.
std::string bannerOf(const std::vector<std::string>& arguments)
{
    static std::string all;
    struct Hook {
        static void onLine(int, const std::string& line) { all += line; }
    };
    all.clear();
    hx::FullLog::GetLogEvent().connect(&Hook::onLine);
    Seen seen;
    run({hx::NoError, hx::NoError, hx::hx_Quit}, seen, arguments);
    hx::FullLog::GetLogEvent().disconnect(&Hook::onLine);
    const size_t start = all.find("args: ");
    return start == std::string::npos ? all : all.substr(start, all.find("\n", all.find("elevated", start)) - start);
}

// Whatever follows the log option on the command line, the banner's later lines stay whole (a
// line break in a word starts no line of its own) and no word of the password is shown, also
// one with blanks in it.
TEST(ClientPhaseMatrix, TheBannerHidesTheLogPasswordAndKeepsItsOtherLines)
{
    const std::string hidden = hx::cReplacement;
    struct Row {
        std::vector<std::string> tail;
        std::string shownArguments;
    };
    const std::vector<Row> rows = {
        {{}, "--enableLog 16 63"},
        {{"f.txt"}, "--enableLog 16 63 f.txt"},
        {{"f.txt", "user"}, "--enableLog 16 63 f.txt user"},
        {{"f.txt", "user", "Qx7pa"}, "--enableLog 16 63 f.txt user " + hidden},
        {{"f.txt", "user", "Qx7pa Zr9ss Wv4word"}, "--enableLog 16 63 f.txt user " + hidden},
        {{"f.txt", "user", "Qx7pa,Zr9ss", "domain"}, "--enableLog 16 63 f.txt user " + hidden + " domain"},
        {{"f.txt", "user", "Qx7pa", "dom\nrunning as service"},
         "--enableLog 16 63 f.txt user " + hidden + " \"dom\\nrunning as service\""},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = {"--enableLog", "16", "63"};
        arguments.insert(arguments.end(), row.tail.begin(), row.tail.end());
        const std::string banner = bannerOf(arguments);
        EXPECT_EQ(banner.find("args: " + row.shownArguments + "\n"), 0u) << banner;
        for (const char* word : {"Qx7", "Zr9", "Wv4"})
            EXPECT_EQ(banner.find(word), std::string::npos) << banner;
        const bool service = banner.find("\nrunning as service\n") != std::string::npos;
        EXPECT_TRUE(service || banner.find("\nrunning NOT as service\n") != std::string::npos) << banner;
        const bool elevated = banner.find("\nrunning elevated") != std::string::npos;
        EXPECT_TRUE(elevated || banner.find("\nrunning NOT elevated") != std::string::npos) << banner;
    }
}

// The password of a server's address on the command line is not shown, also one that holds an
// '@'; the rest of the address is, so that the log still tells which server was named.
TEST(ClientPhaseMatrix, TheBannerHidesThePasswordOfAnAddress)
{
    const std::string hidden = hx::cReplacement;
    const std::pair<std::string, std::string> rows[] = {
        {"https://deploy:Qx7pa@server.example", "https://deploy:" + hidden + "@server.example"},
        {"https://u:Zr9@ss@server.example:2222/", "https://u:" + hidden + "@server.example:2222/"},
    };
    for (const auto& [gateway, shown] : rows) {
        const std::string banner = bannerOf({"--enableLog", "16", "63", "--gateway", gateway});
        EXPECT_EQ(banner.find("args: --enableLog 16 63 --gateway " + shown + "\n"), 0u) << banner;
        for (const char* word : {"Qx7", "Zr9"})
            EXPECT_EQ(banner.find(word), std::string::npos) << banner;
    }
}

TEST(ClientPhaseMatrix, TheResultMessageTellsErrorsFromRegularEnds)
{
    for (hx::ErrorID regular : {hx::NoError, hx::hx_UserCanceldAction, hx::hx_Quit, hx::hx_AccountRestriction,
                                hx::hx_ApplicationAlreadyRunning}) {
        bool isError = true;
        client::translateResultIntoMessage(regular, &isError);
        EXPECT_FALSE(isError) << regular;
    }
    bool isError = false;
    EXPECT_EQ(client::translateResultIntoMessage(hx::hx_CouldNotStartService, &isError),
              "Unexpected error in client.exe (hx_CouldNotStartService)");
    EXPECT_TRUE(isError);
    EXPECT_EQ(client::translateResultIntoMessage(hx::hx_Quit), "Unexpected error in client.exe (hx_Quit)");
}

// stop directly: the exit phase's answer replaces the code, a missing answer is waited for on
// the process clock, and a late answer reaches nothing.
class StopTest : public ::testing::Test {
protected:
    StopTest() { hx::MelkoApplication::GetDynamicSingletonPtr(std::string(client::cApplicationName)); }
    ~StopTest() override { hx::MelkoApplication::ReleaseSingleton(); }

    hx::ErrorID startAndStop(const Script& script, Seen& seen, hx::ErrorID code)
    {
        SmartPtr<StartupModel> model(new StartupModel({"--x"}, scripted(script, seen), quvenal::AsClient));
        application::controller::ApplicationStartupController controller;
        hx::ErrorID result = hx::NoError;
        controller.start(model, [&](hx::ErrorID reported) { result = reported; });
        for (int turns = 0; turns < 1000 && seen.phases.size() < 3; ++turns)
            hx::performSleepEx(1);
        return controller.stop(code);
    }
};

TEST_F(StopTest, TheExitPhaseAnswerReplacesTheCode)
{
    Seen seen;
    EXPECT_EQ(startAndStop({hx::NoError, hx::NoError, hx::sl_GeneralException, hx::NoError}, seen,
                           hx::sl_GeneralException),
              hx::NoError);
}

TEST_F(StopTest, WithoutAnswerStopReturnsItsCodeAfterTheWaitAndALateAnswerIsDropped)
{
    Seen seen;
    EXPECT_EQ(startAndStop({hx::NoError, hx::NoError, hx::sl_GeneralException, kNever}, seen, hx::sl_GeneralException),
              hx::sl_GeneralException);
    EXPECT_FALSE(hx::IsManagerInitialized());
    ASSERT_FALSE(seen.lateExitAnswer.empty());
    seen.lateExitAnswer(hx::NoError);
}

} // namespace
