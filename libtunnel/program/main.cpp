// The tunnel client as a program of its own: the options come from the command line (or, with
// --cstdin, from the first line of standard input). Once it listens it prints
// "Listening on <address>:<port>" on standard output; SIGINT and SIGTERM stop it (SIGINT not when
// it was started with it ignored). The exit value says why it stopped.
#include "io/unix/InheritedCodePaths.h"
#include "io/unix/StandardStreams.h"
#include "io/unix/TlsKeyLogFile.h"
#include "io/unix/WriteFailureSignals.h"
#include "log/PrintableText.h"
#include "tunnel/TunnelClientApp.h"

#include <boost/asio/signal_set.hpp>
#include <boost/system/system_error.hpp>
#include <csignal>
#include <pthread.h>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// A terminal's Ctrl-C is not for a program started with SIGINT ignored (nohup, or a shell's
// background job without job control).
bool startedIgnoring(int number)
{
    struct sigaction current {};
    return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// A mask is inherited through exec: a starter whose thread had them blocked would leave the stop
// signals pending for the whole run. Unblocked once their handler is in place, so that a stop
// already pending at the start ends the program as a later one does, and before any thread
// starts, which takes the mask of this one.
void unblockStopSignals(bool withInterrupt)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    if (withInterrupt)
        sigaddset(&stops, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

// The options read, the stop signals watched, and the tunnel run until it stops.
int runProgram(int argc, char** argv)
{
    const std::optional<std::string> keyLogFile = hx::io::dropTlsKeyLogFile();
    // OpenSSL loads the modules its configuration names as libcurl starts it.
    const std::vector<std::string> codePathsDropped = hx::io::dropCodePathsOfOthers();
    const bool interruptible = !startedIgnoring(SIGINT);
    tx::TunnelClientApp app;
    app.initConfiguration(argc, argv);
    boost::asio::signal_set signals(app.context().ioService(), SIGTERM);
    if (interruptible)
        signals.add(SIGINT);
    unblockStopSignals(interruptible);
    signals.async_wait([&app](const boost::system::error_code& error, int) {
        if (!error)
            app.stop(tx::TunnelClientApp::ExitStoppedByUser);
    });
    return app.run([&app, &keyLogFile, &codePathsDropped] {
        // The log is open by now.
        if (keyLogFile)
            TX_LOG(tx::Warn, "SSLKEYLOGFILE is not used: it would get the secrets of the tunnel's TLS sessions, ",
                   hx::printableText(*keyLogFile));
        for (const std::string& line : codePathsDropped)
            TX_LOG(tx::Warn, line);
        std::cout << "Listening on " << app.server().address() << ":" << app.server().port() << std::endl;
    });
}

} // namespace

int main(int argc, char** argv)
{
    // "Listening on" goes to the standard output, which must not be a tunnel's connection.
    hx::io::openClosedStandardStreams();
    // A reader of "Listening on" that went away, or a tunnel's peer, is a failed write.
    hx::io::ignoreWriteFailureSignals();
    // The event loop and the stop signals' watch take descriptors of their own, which a process
    // short of them cannot have: the program then says so and ends as a failed setup.
    try {
        return runProgram(argc, argv);
    } catch (const boost::system::system_error& failure) {
        std::cerr << "tunnelclient: cannot run: " << failure.what() << std::endl;
        return tx::TunnelClientApp::ExitSetupFailed;
    }
}
