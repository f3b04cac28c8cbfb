#include "threading/linux/PrivilegedLauncher.h"
#include "log/FullLog.h"

#include "threading/unix/ProcessTools_unix.h"
#include "threading/unix/Process_unix.h"

#include <mutex>

namespace hx::threading {

const char* const plistLabel = "de.quvenal.melko.privileged";

namespace {

std::mutex gLauncherLock;

std::shared_ptr<PrivilegedLauncher>& launcherSlot()
{
    static std::shared_ptr<PrivilegedLauncher> launcher = std::make_shared<PkexecLauncher>();
    return launcher;
}

} // namespace

std::vector<std::string> PkexecLauncher::commandFor(const std::string& program,
                                                    const std::vector<std::string>& arguments) const
{
    std::vector<std::string> words{mPkexec, program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

ErrorID PkexecLauncher::launch(const std::string& label, const std::string& program,
                               const std::vector<std::string>& arguments)
{
    long processId = -1;
    const ErrorID error = launchTelling(label, program, arguments, &processId);
    if (error == NoError)
        collectInBackground(processId);
    return error;
}

ErrorID PkexecLauncher::launchTelling(const std::string&, const std::string& program,
                                      const std::vector<std::string>& arguments, long* processId)
{
    *processId = -1;
    ProcessOptions options;
    options.setArgumentVector(commandFor(program, arguments));
    Process process;
    if (process.executeProcess(options) != NoError)
        return hx_CouldNotExecuteProcess;
    *processId = process.getProcessId();
    return NoError;
}

std::shared_ptr<PrivilegedLauncher> privilegedLauncher()
{
    std::lock_guard<std::mutex> guard(gLauncherLock);
    return launcherSlot();
}

void setPrivilegedLauncher(std::shared_ptr<PrivilegedLauncher> launcher)
{
    std::lock_guard<std::mutex> guard(gLauncherLock);
    launcherSlot() = std::move(launcher);
}

// The program and the words after the child's own name; the password field stays behind.
ErrorID Process::executeAsAdmin(const ProcessOptions& options)
{
    const std::string program = options.programToRun();
    const auto launcher = privilegedLauncher();
    if (program.empty() || !launcher)
        return hx_CouldNotExecuteProcess;
    std::vector<std::string> words = options.argumentVector();
    if (!words.empty())
        words.erase(words.begin());
    if (launcher->launch(plistLabel, program, words) == NoError)
        return NoError;
    FullLog{LogError}.site("libs/manager/src/threading/linux/PrivilegedLauncher", __LINE__)
        << "Execute as admin failed due to " << hx_CouldNotExecuteProcess << std::endl;
    return hx_CouldNotExecuteProcess;
}

} // namespace hx::threading
