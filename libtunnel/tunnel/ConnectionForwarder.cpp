#include "tunnel/ConnectionForwarder.h"

#include <sstream>

namespace tx {

const ConnectionForwarder::Direction ConnectionForwarder::fromToDest{
    &Connection::from, &Connection::dest, &Connection::fromEof, "'from'", "'dest'"};
const ConnectionForwarder::Direction ConnectionForwarder::destToFrom{
    &Connection::dest, &Connection::from, &Connection::destEof, "'dest'", "'from'"};

ConnectionForwarder::ConnectionForwarder(Context& context) : CallableBase(context) {}

ConnectionForwarder::~ConnectionForwarder()
{
    // Sockets released without close would leave their peers' connections open.
    for (const auto& [id, connection] : connections_) {
        connection->from->close({});
        if (connection->dest)
            connection->dest->close({});
    }
}

ConnectionForwarder::Connection* ConnectionForwarder::find(int id)
{
    const auto found = connections_.find(id);
    return found == connections_.end() ? nullptr : found->second.get();
}

void ConnectionForwarder::add(const boost::shared_ptr<Socket>& socket)
{
    auto connection = std::make_unique<Connection>();
    connection->from = socket;
    const int id = connection->id = nextId_++;
    connections_[id] = std::move(connection);
    TX_LOG(Notice, "Added connection", id);
    backend_->connect(CheckCall(*this, [this, id](const ErrorMessage& error, const boost::shared_ptr<Socket>& dest) {
        onConnect(error, dest, id);
    }));
}

void ConnectionForwarder::onConnect(const ErrorMessage& error, const boost::shared_ptr<Socket>& socket, int id)
{
    Connection* connection = find(id);
    if (connection == nullptr) {
        if (socket)
            socket->close({}); // the local side is gone already
        return;
    }
    if (error.code != error::NoError) {
        TX_LOG(Notice, "Connect to destination failed for", id, error);
        finishConnection(id, error);
        if (connectErrorCallback)
            connectErrorCallback(error);
        return;
    }
    TX_LOG(Notice, "Connect to destination for", id, "successfull");
    connection->dest = socket;
    forward(*connection, fromToDest);
    forward(*connection, destToFrom);
}

void ConnectionForwarder::forward(Connection& connection, const Direction& direction)
{
    const int id = connection.id;
    (connection.*direction.reader)
        ->read(-1, CheckCall(*this, [this, id, &direction](const ErrorMessage& e, const boost::shared_ptr<ByteArray>& d) {
                   onRead(e, d, id, direction);
               }));
}

void ConnectionForwarder::onRead(const ErrorMessage& error, const boost::shared_ptr<ByteArray>& data, int id,
                                 const Direction& direction)
{
    Connection* connection = find(id);
    if (connection == nullptr)
        return;
    if (error.code == error::EndOfFile) {
        TX_LOG(Info, std::string("EOF on read on ") + direction.readerName + " of", id);
        connection->*direction.readerEof = true;
        (connection->*direction.writer)->writeEof();
        checkFinishedConnection(*connection);
        return;
    }
    if (error.code != error::NoError) {
        TX_LOG(Info, std::string("Cannot read on ") + direction.readerName + " of", id, error);
        finishConnection(id, error);
        return;
    }
    TX_LOG(Debug, "Read", data->size(), std::string("bytes from ") + direction.readerName + " of connection", id);
    (connection->*direction.writer)
        ->write(data, CheckCall(*this, [this, id, &direction](const ErrorMessage& e, std::uint64_t) {
                    onWrite(e, id, direction);
                }));
}

void ConnectionForwarder::onWrite(const ErrorMessage& error, int id, const Direction& direction)
{
    Connection* connection = find(id);
    if (connection == nullptr)
        return;
    if (error.code != error::NoError) {
        TX_LOG(Info, std::string("Cannot write to ") + direction.writerName + " of ", id, error);
        finishConnection(id, error);
        return;
    }
    forward(*connection, direction);
}

void ConnectionForwarder::checkFinishedConnection(Connection& connection)
{
    if (!connection.fromEof || !connection.destEof)
        return;
    TX_LOG(Debug, "Finishing", connection.id, "as both ends quit their connection");
    finishConnection(connection.id, ErrorMessage());
}

void ConnectionForwarder::finishConnection(int id, const ErrorMessage& cause)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    const std::unique_ptr<Connection> connection = std::move(found->second);
    connections_.erase(found);
    closeSocket(connection->from);
    if (connection->dest)
        closeSocket(connection->dest);
    TX_LOG(Notice, "Finished connection", id, "caused by", cause);
}

void ConnectionForwarder::closeSocket(const boost::shared_ptr<Socket>& socket)
{
    // The forwarder, not the socket's own callback, keeps the socket alive until its close has
    // completed: a callback holding its socket would be a cycle whenever the close never ends.
    Socket* key = socket.get();
    closing_[key] = socket;
    socket->close(CheckCall(*this, [this, key](const ErrorMessage&) { closing_.erase(key); }));
}

void ConnectionForwarder::shutdown()
{
    TX_LOG(Notice, "Shutting down all connections");
    while (!connections_.empty())
        finishConnection(connections_.begin()->first, ErrorMessage(error::Aborted, "Aborted by user"));
}

void ConnectionForwarder::dump(int level) const
{
    const LogLevel logLevel = level >= Debug && level <= Error ? static_cast<LogLevel>(level) : Debug;
    if (connections_.empty()) {
        TX_LOG(logLevel, "No forwarded connections");
        return;
    }
    std::ostringstream table;
    table << "\n\tConnection Table\n";
    for (const auto& [id, connection] : connections_) {
        table << "\t" << id << " fromEof: " << (connection->fromEof ? 1 : 0)
              << " destEof: " << (connection->destEof ? 1 : 0) << "\n\t  from: ";
        connection->from->dumpDebug(table);
        table << "\n\t  dest: ";
        if (connection->dest)
            connection->dest->dumpDebug(table);
        else
            table << "no destination yet";
        table << "\n";
    }
    TX_LOG(logLevel, table.str());
}

} // namespace tx
