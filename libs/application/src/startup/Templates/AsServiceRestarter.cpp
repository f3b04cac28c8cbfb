#include "startup/Templates/AsServiceRestarter.h"

#include "startup/Controller/StartupModel.h"
#include "startup/Templates/RestartProgram.h"

namespace application::controller {

void AsServiceRestarter::onAppInit(hx::ErrorID code, const OnResult& onResult)
{
    hx::merge(&mError, code);
    if (!onResult.empty())
        onResult(mError);
}

void AsServiceRestarter::onAppRun(hx::ErrorID code, const OnResult& onResult)
{
    // The first failure stays; a successful restart ends the run as a regular quit.
    hx::ErrorID reported = startInstalledRemoteHost();
    hx::merge(&reported, hx::hx_Quit);
    if (!onResult.empty())
        onResult(reported);
}

hx::ErrorID AsServiceRestarter::startInstalledRemoteHost()
{
    std::string program = cDefaultProgram;
    if (model())
        program = hx::getFirstOptionString(model()->commandLine(), cProgramOption, cDefaultProgram);
    return runRestartProgram(program, cWaitMs);
}

} // namespace application::controller
