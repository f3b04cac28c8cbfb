#include "remote_process/ManagedProcess.h"

#include <fcntl.h>
#include <unistd.h>

namespace service {

void ManagedProcess::setupChildProcess()
{
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, cPipeBytes);
    ::fcntl(STDERR_FILENO, F_SETPIPE_SZ, cPipeBytes);
    // Qt hands on every descriptor opened without close-on-exec. Marked rather than closed:
    // Qt's own pipe that tells the parent of a failed exec must stay open until the exec.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
}

} // namespace service
