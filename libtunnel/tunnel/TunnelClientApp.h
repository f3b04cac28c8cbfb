// One complete tunnel client inside the process: it listens on a local port and forwards every
// accepted connection through the configured backend until it is stopped.
#pragma once

#include "tunnel/Configuration.h"
#include "tunnel/ConnectionBackend.h"
#include "tunnel/ConnectionForwarder.h"
#include "tunnel/Context.h"
#include "tunnel/ErrorMessage.h"
#include "tunnel/HttpContext.h"
#include "tunnel/Log.h"
#include "tunnel/TcpServer.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <iostream>
#include <string>
#include <vector>

namespace tx {

class TunnelClientApp {
public:
    // Why run() returned; the non-zero values are single bits.
    enum ReturnValues : int {
        ExitOk = 0,
        ExitSetupFailed = 1,
        ExitListenFailed = 2,
        ExitTunnelConnectFailed = 3,
        ExitProxyAuthFailed = 4,
        ExitDestinationUnreachable = 8,
        ExitStoppedByUser = 16,
    };

    TunnelClientApp();
    ~TunnelClientApp();

    // With "--cstdin" the options are read from the first line of input. ConfigurationError
    // "Invalid configuration" when they are not valid; help is printed here.
    ErrorMessage initConfiguration(int argc, char** argv, std::istream& input = std::cin);
    ErrorMessage initConfiguration(const std::vector<std::string>& args);

    // Runs the client on the calling thread; onListening runs once the port is open.
    int run(const boost::function<void()>& onListening);
    // The first reason given wins. Other threads post this onto context().ioService().
    void stop(ReturnValues value);

    // The level of the line that says the port cannot be listened on (Error by default); an
    // owner that searches for a free port logs the further failures of its search itself.
    void setListenFailureLevel(LogLevel level) { listenFailureLevel_ = level; }

    Context& context() { return context_; }
    const TcpServer& server() const { return server_; }

private:
    ErrorMessage finishConfiguration(bool failed);
    int initBackend();
    int initForwarder();
    int initAndStartTcpServer();
    void onTunnelConnectError(const ErrorMessage& error);
    void addNewConnectionToTunnelForwarder(const ErrorMessage& error);
    void onDumpConnectionTimeout();

    bool configurationInvalid_ = false;
    Configuration configuration_;
    Context context_;
    boost::shared_ptr<HttpContext> httpContext_;
    // Created by run(). It outlives the forwarder, which closes its sockets on destruction, and
    // tunnel sockets reach their backend while they close.
    boost::shared_ptr<ConnectionBackend> backend_;
    ConnectionForwarder forwarder_;
    TcpServer server_;
    int returnValue_ = ExitOk;
    LogLevel listenFailureLevel_ = Error;
};

} // namespace tx
