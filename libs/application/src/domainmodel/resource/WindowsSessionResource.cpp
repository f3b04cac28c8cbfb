#include "domainmodel/resource/WindowsSessionResource.h"

namespace application::dm {

void WindowsSessionResource::onCreationDone()
{
    DistributedDO::onCreationDone();
    const auto guarded = commandGuard();
    registerFunction("runAs", &WindowsSessionResource::runAs, guarded);
    registerFunction("runAsAttached", &WindowsSessionResource::runAsAttached, guarded);
    registerFunction("gatherSystemInformation", &WindowsSessionResource::gatherSystemInformation);
    registerFunction("reboot", &WindowsSessionResource::reboot, guarded);
    registerFunction("logoff", &WindowsSessionResource::logoff, guarded);
    registerFunction("ctrlAltDel", &WindowsSessionResource::ctrlAltDel, guarded);
    registerFunction("enableTLX_afterReboot", &WindowsSessionResource::enableTLX_afterReboot);
    registerFunction("enableTLX_forConsole", &WindowsSessionResource::enableTLX_forConsole);
    registerFunction("resolvePathToFTP_Conform", &WindowsSessionResource::resolvePathToFTP_Conform);
    registerFunction("resolvePath", &WindowsSessionResource::resolvePath);
}

// The session's own process answers these; a resource without one has nothing to run them.
void WindowsSessionResource::runAs(const ExecutableOptions&, const unsigned int&, const ResultCallback&,
                                   const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

void WindowsSessionResource::runAsAttached(const ExecutableOptionsEx&, const AttachOptions&, const ResultCallback&,
                                           const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

void WindowsSessionResource::gatherSystemInformation(const ResultCallback&, const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

void WindowsSessionResource::reboot(const std::string&, const unsigned int&, const ResultCallback&,
                                    const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

void WindowsSessionResource::logoff(const ResultCallback&, const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

void WindowsSessionResource::ctrlAltDel(const ResultCallback&, const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

void WindowsSessionResource::enableTLX_afterReboot(const ResultCallback&, const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

void WindowsSessionResource::enableTLX_forConsole(const ResultCallback&, const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

void WindowsSessionResource::resolvePathToFTP_Conform(const std::string&, const ResultCallback&,
                                                      const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

void WindowsSessionResource::resolvePath(const std::string&, const ResultCallback&, const FailureCallback& failure)
{
    postFailure(failure, hx::melko_NotImplemented);
}

} // namespace application::dm
