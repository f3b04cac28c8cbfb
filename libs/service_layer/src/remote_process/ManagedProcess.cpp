#include "remote_process/ManagedProcess.h"

#include <fcntl.h>
#include <unistd.h>

namespace service {

void ManagedProcess::setupChildProcess()
{
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, cPipeBytes);
    ::fcntl(STDERR_FILENO, F_SETPIPE_SZ, cPipeBytes);
}

} // namespace service
