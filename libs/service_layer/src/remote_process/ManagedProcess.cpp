#include "remote_process/ManagedProcess.h"

#include "io/unix/OwnEnvironment.h"
#include "io/unix/WriteFailureSignals.h"

#include <QProcessEnvironment>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace service {

ManagedProcess::ManagedProcess()
{
    // Only the entries this process set for itself alone change: the others keep their bytes,
    // also those that are no text in the locale's encoding (a home folder's Latin-1 name), which
    // a round trip through QString would replace.
    const auto ownEntries = hx::io::inheritedOfOwnEntries();
    if (ownEntries.empty())
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, inherited] : ownEntries) {
        const QString key = QString::fromLocal8Bit(name.c_str());
        if (inherited)
            environment.insert(key, QString::fromLocal8Bit(inherited->c_str()));
        else
            environment.remove(key);
    }
    setProcessEnvironment(environment);
}

void ManagedProcess::setupChildProcess()
{
    // A killed or crashed starter takes its command with it: without it no one could list or
    // end the command any more. The death signal follows the thread that forked, and the
    // process object starts its command from the thread it lives on; a starter already gone
    // before the signal was set is seen through the parent id.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != mStarter)
        ::_exit(127);
    // The command gets the defaults of the signals this process ignores (Qt resets SIGPIPE only),
    // and none blocked: the forking thread's mask, which a starter's blocked SIGTERM may have
    // reached, would leave the command deaf to terminate().
    hx::io::restoreWriteFailureSignals();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, cPipeBytes);
    ::fcntl(STDERR_FILENO, F_SETPIPE_SZ, cPipeBytes);
    // Qt hands on every descriptor opened without close-on-exec. Marked rather than closed:
    // Qt's own pipe that tells the parent of a failed exec must stay open until the exec.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
}

} // namespace service
