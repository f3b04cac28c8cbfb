#include "tunnel/CloseOnExec.h"

#include <fcntl.h>

namespace tx {

void setCloseOnExec(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags != -1)
        ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace tx
