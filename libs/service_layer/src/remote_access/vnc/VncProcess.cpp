/*
 * Builds the VNC server's command line and drives the running program through lines on its
 * standard input.
 */
#include "remote_access/vnc/VncProcess.h"

#include "io/Path.h"
#include "tools/RandomPatterns.h"

namespace service::app_sharing {

std::string VncProcess::executablePath()
{
    return hx::io::Path(hx::io::Path::mApplicationDirectory + "../Helpers/quvvncserver", true)
        .GetCanonicalPath_wo_Separator();
}

void VncProcess::generateServerPassword()
{
    mPassword = std::createUID("~~~~~~~~");
}

hx::ErrorID VncProcess::sendPassword()
{
    // Without generateServerPassword() before it, this sends an empty line.
    return writeToProcess(mPassword + "\n");
}

void VncProcess::stop()
{
    // Written before sendPassword(), this line would stand where the program expects its password.
    writeToProcess("stop\n");
}

hx::ErrorID VncProcess::constructCall(hx::threading::CommandLineConstructor& line)
{
    if (!interface().empty()) {
        line.mArguments.emplace_back("-listen");
        line.mArguments.push_back(interface());
    }
    // Port 0 adds nothing; 5901 adds two arguments, "-rfbport" and "5901".
    if (port() != 0) {
        line.mArguments.emplace_back("-rfbport");
        line.mArguments.push_back(std::to_string(port()));
    }
    line.mArguments.emplace_back("-interactive");
    return hx::NoError;
}

} // namespace service::app_sharing
