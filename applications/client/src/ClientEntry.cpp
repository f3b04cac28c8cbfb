#include "ClientEntry.h"

#include "QuitOnSignal.h"

#include "log/FullLog.h"
#include "private/MelkoApplication.h"
#include "startup/Controller/ApplicationStartupController.h"

#include <memory>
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
              const application::controller::StartupModel::TemplateFactory& factory, std::ostream& out)
{
    hx::MelkoApplication* application = hx::MelkoApplication::GetDynamicSingletonPtr(std::string(cApplicationName));
    SmartPtr<application::controller::StartupModel> model(new application::controller::StartupModel(
        arguments, factory, melko::MelkoStartModeConfig::cStartModeFromCommandLine));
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
