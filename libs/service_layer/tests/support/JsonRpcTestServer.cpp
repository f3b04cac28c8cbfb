#include "support/JsonRpcTestServer.h"

#include "presentation/JsonMessage.h"

#include <cstdlib>
#include <fstream>

namespace test_support {

JsonRpcTestServer::JsonRpcTestServer(const std::vector<std::string>& options)
    : mProcess(command(mFolder / "calls.log", options), PeerProcess::Output::Piped), port(announcedPort(mProcess))
{
}

std::vector<std::string> JsonRpcTestServer::command(const std::string& log, const std::vector<std::string>& options)
{
    std::vector<std::string> argv{"python3", MELKO_JSONRPC_SERVER, "--listen", "127.0.0.1:0", "--log", log};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

unsigned short JsonRpcTestServer::announcedPort(PeerProcess& process)
{
    const std::string line = process.firstLine(15000);
    char* end = nullptr;
    const unsigned long port = std::strtoul(line.c_str(), &end, 10);
    return !line.empty() && *end == '\0' && port <= 65535 ? static_cast<unsigned short>(port) : 0;
}

std::vector<std::string> JsonRpcTestServer::logged(const std::string& event) const
{
    std::vector<std::string> texts;
    std::ifstream log(mFolder / "calls.log");
    SmartPtr<sl::JsonMessage> entry(new sl::JsonMessage);
    for (std::string line; std::getline(log, line);) {
        entry->reset(line);
        std::string kind, text;
        entry->ReadStringFromObj("event", kind);
        entry->ReadStringFromObj("text", text);
        if (kind == event)
            texts.push_back(text);
    }
    return texts;
}

} // namespace test_support
