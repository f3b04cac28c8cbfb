// Where the forwarder gets the destination connection for each accepted local connection.
#pragma once

#include "tunnel/ErrorMessage.h"
#include "tunnel/Socket.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace tx {

class ConnectionBackend {
public:
    // Either an error with an empty socket, or NoError with a connected socket.
    using ConnectCallback = boost::function<void(const ErrorMessage&, const boost::shared_ptr<Socket>&)>;

    virtual ~ConnectionBackend() = default;
    // Starts one connection; the callback runs once, later, on the event loop.
    virtual void connect(const ConnectCallback& callback) = 0;
};

} // namespace tx
