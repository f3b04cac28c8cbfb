#include "support/JsonRpcTestServer.h"

#include "presentation/JsonMessage.h"

#include <fstream>

namespace test_support {

JsonRpcTestServer::JsonRpcTestServer(const std::vector<std::string>& options)
    : port(freeLoopbackPort()), mProcess(command(port, mFolder / "calls.log", options))
{
}

std::vector<std::string> JsonRpcTestServer::command(unsigned short port, const std::string& log,
                                                    const std::vector<std::string>& options)
{
    std::vector<std::string> argv{"python3", MELKO_JSONRPC_SERVER, "--listen", "127.0.0.1:" + std::to_string(port),
                                  "--log", log};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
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
