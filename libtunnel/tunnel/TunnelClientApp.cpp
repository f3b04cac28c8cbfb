#include "tunnel/TunnelClientApp.h"

#include "tunnel/AsioTcpSocketWrapper.h"
#include "tunnel/Log.h"
#include "tunnel/QuvTunnelPostBackend.h"
#include "tunnel/TcpBackend.h"

#include "log/PrintableText.h"

#include <boost/make_shared.hpp>

namespace tx {

TunnelClientApp::TunnelClientApp()
    : httpContext_(boost::make_shared<HttpContext>(context_)), forwarder_(context_), server_(context_)
{
}

TunnelClientApp::~TunnelClientApp() = default;

ErrorMessage TunnelClientApp::initConfiguration(int argc, char** argv, std::istream& input)
{
    configurationInvalid_ = false;
    ConfigurationParser parser(&configuration_);
    if (parser.parse(argc, argv))
        return finishConfiguration(true);
    if (configuration_.cstdin) {
        std::string line;
        std::getline(input, line);
        // A bad escape in the line is a configuration error like any other.
        return finishConfiguration(parser.parseLine(line));
    }
    return finishConfiguration(false);
}

ErrorMessage TunnelClientApp::initConfiguration(const std::vector<std::string>& args)
{
    configurationInvalid_ = false;
    return finishConfiguration(ConfigurationParser(&configuration_).parse(args));
}

ErrorMessage TunnelClientApp::finishConfiguration(bool failed)
{
    if (failed) {
        configurationInvalid_ = true;
        return ErrorMessage(error::ConfigurationError, "Invalid configuration");
    }
    if (configuration_.help)
        ConfigurationParser(&configuration_).printHelp();
    return ErrorMessage();
}

int TunnelClientApp::run(const boost::function<void()>& onListening)
{
    if (configurationInvalid_)
        return ExitSetupFailed;
    if (configuration_.help)
        return ExitOk;
    setMinLogLevel(configuration_.logLevel);
    // The name comes from the command line or the standard input.
    if (!configuration_.logFile.empty() && !setLogfile(configuration_.logFile)) {
        TX_LOG(Error, "Could not set log file", hx::printableLine(configuration_.logFile));
        return ExitSetupFailed;
    }
    httpContext_->curlDebug = configuration_.curlDebug;
    httpContext_->proxySettings = configuration_.proxySettings;
    httpContext_->userAgent = configuration_.userAgent;
    httpContext_->httpTimeout = configuration_.httpTimeout;
    httpContext_->caFile = configuration_.caFile;
    TX_LOG(Debug, "Proxy settings: ", configuration_.proxySettings.toLogString());
    if (const int result = initBackend())
        return result;
    initForwarder();
    if (const int result = initAndStartTcpServer())
        return result;
    onDumpConnectionTimeout();
    if (onListening)
        onListening();
    context_.run();
    return returnValue_;
}

void TunnelClientApp::stop(ReturnValues value)
{
    if (returnValue_ == ExitOk)
        returnValue_ = value;
    context_.ioService().stop();
}

int TunnelClientApp::initBackend()
{
    const Configuration& c = configuration_;
    if (c.backend == Configuration::QuvPost) {
        auto backend = boost::make_shared<QuvTunnelPostBackend>(context_, *httpContext_);
        backend->setDestination(c.destHost, c.destPort);
        backend->setTunnelServer(c.gateway);
        backend->setMinimalPollInterval(c.minPoll);
        backend->setMaximalPollInterval(c.maxPoll);
        backend->setFastSendInterval(c.fastSend);
        backend_ = backend;
    } else if (c.backend == Configuration::Tcp) {
        backend_ = boost::make_shared<TcpBackend>(context_, c.destHost, c.destPort);
    } else {
        TX_LOG(Error, "Invalid backend");
        return ExitSetupFailed;
    }
    return ExitOk;
}

int TunnelClientApp::initForwarder()
{
    forwarder_.setBackend(backend_.get());
    forwarder_.connectErrorCallback = [this](const ErrorMessage& error) { onTunnelConnectError(error); };
    return ExitOk;
}

int TunnelClientApp::initAndStartTcpServer()
{
    server_.setEnableReuse(configuration_.portReuse);
    const ErrorMessage result = server_.listen(configuration_.listenAddress, configuration_.listenPort,
                                               [this](const ErrorMessage& e) { addNewConnectionToTunnelForwarder(e); });
    if (result.code != error::NoError) {
        TX_LOG(listenFailureLevel_, "Could not listen on address/port ", result);
        return ExitListenFailed;
    }
    TX_LOG(Notice, "Listening on", server_.address(), server_.port());
    return ExitOk;
}

void TunnelClientApp::addNewConnectionToTunnelForwarder(const ErrorMessage& error)
{
    if (error.code != error::NoError) {
        TX_LOG(Error, "Error on new connection", error);
        return;
    }
    if (auto connection = server_.nextPendingConnection())
        forwarder_.add(boost::make_shared<AsioTcpSocketWrapper>(std::move(connection)));
}

void TunnelClientApp::onTunnelConnectError(const ErrorMessage& error)
{
    int value = ExitOk;
    if (configuration_.dtuncon && error.code == error::TunnelHttpError)
        value = ExitTunnelConnectFailed;
    if (configuration_.dtuncon && error.code == error::ProxyAuthRequired)
        value = ExitProxyAuthFailed;
    if (configuration_.dtundestcon && error.code == error::DestinationUnreachable)
        value = ExitDestinationUnreachable;
    if (value == ExitOk)
        return;
    TX_LOG(Error, "Could not connect, will exit now");
    stop(static_cast<ReturnValues>(value));
}

void TunnelClientApp::onDumpConnectionTimeout()
{
    forwarder_.dump(Info);
    context_.postTimed([this] { onDumpConnectionTimeout(); }, 10000);
}

} // namespace tx
