// A node in a process of its own for the name-resolution tests: an RPC server that joins the
// test's node over a framed TCP channel on loopback, waits until it has learnt its route to
// the root, optionally calls `add(7)` on an object of the test's node, and writes what it
// became into the result file. It serves until the test ends it.
//
//   rpc_node_peer <name> <port> <result file> [<path of the object to call>]
//
// Result: "address=<network address> root=<root network address> state=<channel state>".

#include "rpc/RPC_Server.h"
#include "support/RemotableTestClasses.h"
#include "support/Worker.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace {

using AdapterHandle = sl::SourceSinkChannelFactory::AdapterHandle;

bool writeResult(const std::string& file, const std::string& text)
{
    const std::string partial = file + ".partial";
    {
        std::ofstream out(partial);
        out << text << '\n';
        if (!out)
            return false;
    }
    return std::rename(partial.c_str(), file.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 64;
    const std::string name = argv[1];
    const auto port = static_cast<unsigned>(std::atoi(argv[2]));
    const std::string resultFile = argv[3];
    const std::string target = argc > 4 ? argv[4] : "";

    test_support::Worker owner("owner");
    SmartPtr<sl::SourceSinkChannelFactory> factory;
    owner.run([&factory] { factory = new sl::SourceSinkChannelFactory; });
    SmartPtr<sl::RPC_Server> server(sl::RPC_Server::Create(
        name, false, false, false, demo::testTypes(), sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, name, {}}));

    std::promise<AdapterHandle> opened;
    owner.run([&] {
        factory->connect(
            sl::Url("127.0.0.1", port), &sl::SourceSinkChannelFactory::createTcpIpStack,
            [&opened](const AdapterHandle& adapter) { opened.set_value(adapter); },
            [&opened](hx::ErrorID) { opened.set_value(AdapterHandle()); });
    });
    auto future = opened.get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return 2;
    const AdapterHandle adapter = future.get();
    if (!adapter)
        return 3;
    sl::SourceSinkConnector::connect(*server, *adapter);
    const int channel = adapter->getChannelId();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server->getRootRpcServerNetworkAddress().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    SmartPtr<demo::CounterServer> caller;
    if (!target.empty()) {
        caller = new demo::CounterServer(hx::Empty());
        caller->setZozPathElements("app/caller");
        server->assignObject(caller.get());
        caller->remoteInvoke(sl::AddressLabel(channel, target), &demo::CounterServer::add, 7);
    }
    if (!writeResult(resultFile, "address=" + server->getNetworkAddress() +
                                     " root=" + server->getRootRpcServerNetworkAddress() +
                                     " state=" + std::to_string(server->channelState(channel))))
        return 4;
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
