// Sockets that the programs this process starts do not inherit. asio opens and accepts without
// close-on-exec; a program holding a copy of a listener keeps its port bound, and one holding a
// copy of a connection keeps it open for the peer, after this process closed its own.
#pragma once

#include <boost/system/error_code.hpp>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tx {

// Opens the asio socket or acceptor for the protocol, close-on-exec from the start: a program
// that another thread starts meanwhile does not get it either.
template <typename AsioSocket, typename Protocol>
void openCloseOnExec(AsioSocket& socket, const Protocol& protocol, boost::system::error_code& error)
{
    const int descriptor = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
    if (descriptor < 0) {
        error.assign(errno, boost::system::system_category());
        return;
    }
    socket.assign(protocol, descriptor, error);
    if (error)
        ::close(descriptor);
}

// For a descriptor that came without the flag: an accepted connection.
void setCloseOnExec(int descriptor);

} // namespace tx
