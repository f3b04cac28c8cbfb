#pragma once
// The start template of the service-restarter mode: its run phase runs the installed remote
// host's start program with "-restart" and reports hx_Quit, or hx_CouldNotStartService when
// that failed. Sets up nothing else. Main thread.

#include "StartModes.h"
#include "startup/Controller/StartupTemplateBase.h"

#include <string>

namespace application::controller {

class AsServiceRestarter : public StartupTemplateBase {
public:
    // The option naming the start program, and its default: the installed remote host's.
    static constexpr const char* cProgramOption = "restartProgram";
    static constexpr const char* cDefaultProgram = "/Applications/Rareri-Doza 15.app/Contents/MacOS/startRemoteHost";
    static constexpr unsigned int cWaitMs = 30000;

    static unsigned int implements() { return quvenal::AsServiceRestarter; }
    static SmartPtr<IStartupTemplate> create() { return SmartPtr<IStartupTemplate>(new AsServiceRestarter); }

    void onAppInit(hx::ErrorID code, const OnResult& onResult) override;
    void onAppRun(hx::ErrorID code, const OnResult& onResult) override;

    hx::ErrorID startInstalledRemoteHost();

private:
    hx::ErrorID mError = hx::NoError;
};

} // namespace application::controller
