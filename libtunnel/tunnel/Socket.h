// The byte-stream interface of the tunnel client: the forwarder copies bytes between two sockets
// without knowing whether TCP or the HTTP tunnel carries them.
#pragma once

#include "tunnel/ByteArray.h"
#include "tunnel/ErrorMessage.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <ostream>

namespace tx {

// Every callback runs later from the event loop, never inside the call that started it, and
// exactly once. At most one read and one write are outstanding at a time.
class Socket {
public:
    using ReadCallback = boost::function<void(const ErrorMessage&, const boost::shared_ptr<ByteArray>&)>;
    using WriteCallback = boost::function<void(const ErrorMessage&, std::uint64_t bytesWritten)>;
    using CloseCallback = boost::function<void(const ErrorMessage&)>;

    virtual ~Socket() = default;

    // The next bytes of the stream, at most maximum of them; a negative maximum lets the socket choose.
    virtual void read(int maximum, const ReadCallback& callback) = 0;
    // Sends every byte; the socket keeps the data alive until the callback.
    virtual void write(const boost::shared_ptr<ByteArray>& data, const WriteCallback& callback) = 0;
    // Ends the sending direction (or the whole connection where one direction cannot end alone).
    virtual void writeEof() = 0;
    // Ends the connection; the callback, when set, gets NoError.
    virtual void close(const CloseCallback& callback) = 0;
    // One status line without line end, for the forwarder's connection table.
    virtual void dumpDebug(std::ostream& out) const = 0;
};

} // namespace tx
