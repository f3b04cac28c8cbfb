/*
 * Runs the listening side and its published address as two independent steps that may finish in
 * either order. onCreationDone builds the factory and the endpoint, and the factory reports the
 * bound address later; listen supplies the key and the wish to publish. Both paths end in
 * publishListeningAddrIfValid, which writes once key and address are present. If nothing could be
 * set up, the endpoint and factory stay null and the query methods answer with neutral values.
 */
#include "process/IPC_ServerService.h"

#include "log/FullLog.h"
#include "process/IPC_Addresses.h"
#include "process/IPC_Factories.h"
#include "service/LocalConnectionService.h"
#include "threading/Threads.h"

#include <boost/scoped_ptr.hpp>

namespace service {

IPC_ServerService::IPC_ServerService() = default;
IPC_ServerService::IPC_ServerService(const std::string& token) : mToken(token) {}
IPC_ServerService::~IPC_ServerService() = default;

void IPC_ServerService::onCreationDone()
{
    Service::onCreationDone();
    setupListen();
}

void IPC_ServerService::setupListen()
{
    const long processId = hx::threading::GetCurrentProcessID();
    const std::string path = mToken.empty() ? IPC_Addresses::socketPathOf(processId) : std::string();
    // In the token form an empty path is normal, so it means failure only without a token.
    if (mToken.empty() && path.empty()) {
        hx::FullLog(hx::LogError) << "the IPC server does not listen: no private runtime folder";
        return;
    }
    auto* factory = mToken.empty() ? new IPC_ServerFactory(path) : IPC_ServerFactory::loopback(mToken);
    // Set before the endpoint receives the factory, so that the first address report cannot be
    // missed.
    factory->observe([this] { onListenStarted(); });
    // The endpoint takes the factory over from the scoped pointer below; this plain pointer is
    // valid only as long as mEndpoint holds the endpoint.
    mFactory = factory;
    boost::scoped_ptr<middleware::JSON_ChannelFactory> owned(factory);
    mConnection = new LocalConnectionService;
    mEndpoint = new middleware::RpcEndpointOverTransportLayer(mConnection, owned, cCallTimeOutMs);
    mEndpoint->onCreationDone();
    mEndpoint->home("local_server_" + std::to_string(processId));
}

void IPC_ServerService::onShutdownBegin()
{
    disconnect_all();
    // The withdrawal comes after the publications still being written, and the process
    // ends with none of them left; a newer process's address under the key stays.
    if (mKey && isListening() && mPublish)
        IPC_Addresses::withdraw(mKey(), listenAddr());
    // Needed even when nothing was withdrawn: if the listener never reported an address, the
    // clearing write queued by listen may still be under way.
    IPC_Addresses::awaitBackgroundWrites();
    if (mEndpoint) {
        // Closes every client connection, fails what is still pending and waits for the
        // closes: a process that ends right after the shutdown, as the process-execution agent
        // does, still delivers what it answered last.
        mEndpoint->onShutdownBegin();
        mEndpoint->awaitCloses();
        mFactory->stopRetrying();
        // The observer captured this as a plain pointer, so it is removed before the service can
        // go away.
        mFactory->observe(IPC_ServerFactory::Changed());
    }
    Service::onShutdownBegin();
}

void IPC_ServerService::listen(const KeyFunction& key, bool publish)
{
    // Key and flag come first because the write below reads both. The empty address then clears
    // what an earlier process left under the key, and it has to precede the real address or it
    // would erase it.
    mKey = key;
    mPublish = publish;
    tryWriteToSettings(std::string());
    publishListeningAddrIfValid();
}

bool IPC_ServerService::isListening() const
{
    // The key is part of the condition: before listen is called this is false even if the socket
    // is bound, while listenAddr already returns the address.
    return mKey && mFactory && !mFactory->listeningAddress().empty();
}

std::string IPC_ServerService::listenAddr() const
{
    return mFactory ? mFactory->listeningAddress() : std::string();
}

void IPC_ServerService::publishListeningAddrIfValid()
{
    if (isListening())
        tryWriteToSettings(mFactory->listeningAddress());
}

void IPC_ServerService::onListenStarted()
{
    // Does nothing if listen has not been called yet; listen then publishes the address itself.
    publishListeningAddrIfValid();
}

void IPC_ServerService::tryWriteToSettings(const std::string& address)
{
    // The key function runs here on the calling thread, and the background write gets its result.
    if (mPublish && mKey)
        IPC_Addresses::publishInBackground(mKey(), address);
}

bool IPC_ServerService::hasClients() const
{
    return mEndpoint && mEndpoint->isConnected();
}

uint32_t IPC_ServerService::clients() const
{
    return mEndpoint ? mEndpoint->connections() : 0;
}

void IPC_ServerService::disconnectAllClients()
{
    if (mEndpoint)
        mEndpoint->resetConnections();
}

middleware::RpcReceiver& IPC_ServerService::rcv()
{
    // Registrations made before onCreationDone land in mUnreachable and are not carried over to
    // the endpoint's receiver, so register after creation.
    return mEndpoint ? mEndpoint->receiver() : mUnreachable;
}

hx::ErrorID IPC_ServerService::lastError() const
{
    // NoError also comes back when setupListen gave up, so it does not prove that the server
    // listens.
    return mEndpoint ? mEndpoint->lastError() : hx::NoError;
}

} // namespace service
