#include "ClientEntry.h"

#include "AccessibilityBus.h"
#include "DisplayColourCheck.h"
#include "DisplayFailureExit.h"
#include "QuitOnSignal.h"

#include "io/Path.h"
#include "io/unix/InheritedFolders.h"
#include "io/unix/OwnEnvironment.h"
#include "log/FullLog.h"
#include "private/MelkoApplication.h"
#include "startup/Controller/ApplicationStartupController.h"
#include "startup/Controller/CommandLineCheck.h"
#include "startup/Controller/StartupStrategies.h"
#include "tools/Fonts.h"

#include <QGuiApplication>
#include <QLatin1String>

#include <csignal>
#include <cstdlib>

#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

namespace client {

namespace {

bool countsAsError(hx::ErrorID code)
{
    switch (code) {
    case hx::NoError:
    case hx::hx_UserCanceldAction:
    case hx::hx_Quit:
    case hx::hx_AccountRestriction:
    case hx::hx_ApplicationAlreadyRunning:
        return false;
    default:
        return true;
    }
}

// The result of the start sequence: anything but 0 ends the event loop.
void onAppResult(hx::ErrorID code, std::ostream& out)
{
    if (code == hx::NoError)
        return;
    hx::FullLog(hx::LogError) << "got an error (" << code << ") , leave application ... ";
    bool isError = false;
    const std::string message = translateResultIntoMessage(code, &isError);
    if (isError)
        out << "Error: " << message << std::endl;
    if (hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance())
        application->exit(code);
}

// The start mode and privilege the command line asks for decide whether a window is shown; a
// process without one draws off screen, so it needs no display. The programs it starts get the
// inherited platform back: a window of theirs belongs on the person's display.
void chooseQtPlatform(hx::commandLineInterface& commandLine)
{
    melko::MelkoStartModeConfig configuration;
    configuration.init(commandLine, melko::MelkoStartModeConfig::cStartModeFromCommandLine);
    if (!application::controller::showsUserInterface(configuration.startMode(), configuration.privilege()))
        hx::io::setForThisProcessOnly("QT_QPA_PLATFORM", "offscreen");
}

hx::MelkoApplication* createApplication(std::ostream& errors)
{
    DisplayFailureExit exitOnDisplayFailure(errors);
    return hx::MelkoApplication::GetDynamicSingletonPtr(std::string(cApplicationName));
}

// Keeps what is written to the standard output while it lives, for the holder to write later.
// Made while no other thread writes there, as the stream's buffer is swapped.
class HeldStandardOutput {
public:
    HeldStandardOutput() : mStandard(std::cout.rdbuf(&mHeld)) {}
    ~HeldStandardOutput() { std::cout.rdbuf(mStandard); }
    HeldStandardOutput(const HeldStandardOutput&) = delete;
    HeldStandardOutput& operator=(const HeldStandardOutput&) = delete;

    std::string text() const { return mHeld.str(); }

private:
    std::stringbuf mHeld;
    std::streambuf* mStandard;
};

// Judges the inherited environment and answers the log lines it made: they belong to a run, not
// before the help or a refused command line's faults. Qt's settings store takes its folder from
// HOME.
std::string judgeInheritedEnvironment()
{
    const HeldStandardOutput held;
    hx::io::exportHomeFolder();
    hx::io::dropInheritedTlsKeyLogFile();
    return held.text();
}

} // namespace

std::string translateResultIntoMessage(hx::ErrorID code, bool* isError)
{
    if (isError)
        *isError = countsAsError(code);
    std::ostringstream message;
    message << "Unexpected error in client.exe (" << code << ")";
    return message.str();
}

int runClient(const std::vector<std::string>& arguments,
              const application::controller::StartupModel::TemplateFactory& factory, std::ostream& out,
              std::ostream& errors)
{
    // The client waits for the programs it starts and reads how they ended: a SIGCHLD its starter
    // left ignored (which exec hands on) would have the kernel collect them first, and every end
    // would read as a failure. Set before any thread starts a program.
    ::signal(SIGCHLD, SIG_DFL);
    // The inherited environment is judged before anything reads it: the start-up model's first
    // look at the program's path converts text, for which ICU reads the data folders it names.
    const std::string judgement = judgeInheritedEnvironment();
    SmartPtr<application::controller::StartupModel> model(new application::controller::StartupModel(
        arguments, factory, melko::MelkoStartModeConfig::cStartModeFromCommandLine));
    // The check and the platform choice read a copy: the start-up gets the command line unparsed,
    // as a parsed one loses its commands when the global instance copies it.
    hx::commandLineInterface probe(model->commandLine());
    application::controller::CommandLineCheck check(probe);
    switch (check.check(errors)) {
    case application::controller::CommandLineCheck::Refuse:
        return 1;
    case application::controller::CommandLineCheck::ShowHelp:
        check.printHelp(out);
        return 0;
    case application::controller::CommandLineCheck::Run:
        break;
    }
    std::cout << judgement << std::flush;
    // The platform is chosen before the font configuration is read on its own thread: choosing
    // it may set the environment, which that thread reads, and the environment is not safe to
    // change while another thread reads it.
    chooseQtPlatform(probe);
    // Read while the application is made; its fonts are added only after that.
    tools::startReadingFontConfiguration();
    hx::MelkoApplication* application = createApplication(errors);
    exitUnlessTheDisplayCanBePainted(errors);
    // Before the first window, where the X back end's accessibility bridge opens its bus.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (const std::optional<std::string> refusal = openSessionAccessibilityBus())
            errors << "the accessibility bus is not used: " << *refusal << std::endl;
    auto quitOnSignal = std::make_unique<QuitOnSignal>();
    auto controller = std::make_unique<application::controller::ApplicationStartupController>();
    controller->start(model, [&out](hx::ErrorID code) { onAppResult(code, out); });

    const hx::ErrorID code = application->exec();
    bool isError = false;
    translateResultIntoMessage(code, &isError);
    controller->stop(isError ? code : hx::NoError);
    quitOnSignal.reset();

    hx::MelkoApplication::ReleaseSingleton();
    return isError ? 1 : 0;
}

} // namespace client
