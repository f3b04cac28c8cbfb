#include "rpc/RPC_Server.h"

#include "log/FullLog.h"

namespace sl {

RPC_Server::RPC_Server() : SourceSinkConnector(ChannelAttributes{RPC_SERVER_CONNECTOR, cChannelName, {}}) {}

RPC_Server::~RPC_Server()
{
    hx::delegate::CallBack::disconnect_all();
}

unsigned RPC_Server::getPendingBytes(PriorityLevel) const
{
    return 0;
}

void RPC_Server::logProfile(PriorityLevel) {}

void RPC_Server::onAddedConnector(int) {}

void RPC_Server::onRemovedConnector(int, const std::string&) {}

void RPC_Server::onWriteEvent(PackagePtr& package)
{
    hx::FullLog(hx::LogError) << "RPC_Server: dispatch of received packages is not available; a package of channel "
                              << package->sourceChannel() << " is dropped";
}

} // namespace sl
