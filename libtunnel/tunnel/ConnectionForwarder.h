// Pairs every accepted local connection ("from") with a destination connection from the backend
// ("dest") and copies bytes both ways, one read or write outstanding per direction, until both
// ends have ended their streams or one fails.
#pragma once

#include "tunnel/ConnectionBackend.h"
#include "tunnel/Context.h"
#include "tunnel/Log.h"

#include <boost/function.hpp>
#include <map>
#include <memory>

namespace tx {

class ConnectionForwarder : public CallableBase {
public:
    explicit ConnectionForwarder(Context& context);
    // Closes the sockets of the connections still open.
    ~ConnectionForwarder();

    // Not owned; set before the first add.
    void setBackend(ConnectionBackend* backend) { backend_ = backend; }
    // Takes over an accepted connection and asks the backend for its destination.
    void add(const boost::shared_ptr<Socket>& socket);
    // Finishes every connection with Aborted "Aborted by user".
    void shutdown();
    // Logs the connection table; a level outside Debug..Error logs at Debug.
    void dump(int level) const;

    // Called once for every failed backend connect, after its connection was finished.
    boost::function<void(const ErrorMessage&)> connectErrorCallback;

private:
    struct Connection {
        int id = 0;
        boost::shared_ptr<Socket> from;
        boost::shared_ptr<Socket> dest;
        bool fromEof = false;
        bool destEof = false;
    };
    // One copying direction of a connection.
    struct Direction {
        boost::shared_ptr<Socket> Connection::*reader;
        boost::shared_ptr<Socket> Connection::*writer;
        bool Connection::*readerEof;
        const char* readerName;
        const char* writerName;
    };
    static const Direction fromToDest;
    static const Direction destToFrom;

    void onConnect(const ErrorMessage& error, const boost::shared_ptr<Socket>& socket, int id);
    void forward(Connection& connection, const Direction& direction);
    void onRead(const ErrorMessage& error, const boost::shared_ptr<ByteArray>& data, int id, const Direction& direction);
    void onWrite(const ErrorMessage& error, int id, const Direction& direction);
    void checkFinishedConnection(Connection& connection);
    void finishConnection(int id, const ErrorMessage& cause);
    void closeSocket(const boost::shared_ptr<Socket>& socket);
    Connection* find(int id);

    int nextId_ = 1;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::map<Socket*, boost::shared_ptr<Socket>> closing_; // closed, waiting for the close to complete
    ConnectionBackend* backend_ = nullptr;
};

} // namespace tx
