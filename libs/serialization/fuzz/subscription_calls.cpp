// Subscription and missing-destination calls in any order: the input is a sequence of
// packages separated by a NUL byte, the first byte of each choosing the channel it arrives on
// (two network channels and one local). Whatever arrives: nothing crashes, no peer makes an
// object of a type outside the server's repository, once the channels are gone no object
// keeps a subscription row of them, and once the server is gone no object keeps itself alive:
// every keep-alive an object took for its subscribers was given back.
#include "presentation/SerializableTypeInfo.h"
#include "support/RemotableTestClasses.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        __builtin_trap();
    }
}

// Made by the server itself, not by a peer.
bool isServerOwn(const sl::IExternizable* object)
{
    const std::string& type = object->getTypeInfo()->GetCppName();
    return sl::isIntrospectionRecord(object) || type == "sl::NameResolution" || type == "sl::RPCServerBios"
           || type == "sl::presentation::IntrospectorRMI";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmartPtr<sl::RPC_Server> server(sl::RPC_Server::Create("node", false, false, false, demo::testTypes(),
                                                           sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "node", {}}));
    std::vector<SmartPtr<test_support::RecordingChannel>> channels;
    for (auto behaviour : {sl::NETWORK_CHANNEL_CONNECTOR, sl::NETWORK_CHANNEL_CONNECTOR, sl::RPC_SERVER_CONNECTOR}) {
        channels.emplace_back(new test_support::RecordingChannel(behaviour));
        sl::SourceSinkConnector::connect(*server, *channels.back());
    }
    SmartPtr<demo::CounterServer> home(new demo::CounterServer(hx::Empty()));
    home->setZozPathElements("home");
    server->assignObject(home.get());

    const std::string input(reinterpret_cast<const char*>(data), size);
    for (size_t begin = 0; begin < input.size();) {
        size_t end = input.find('\0', begin);
        if (end == std::string::npos)
            end = input.size();
        if (end > begin)
            test_support::deliver(*channels[static_cast<unsigned char>(input[begin]) % channels.size()],
                                  input.substr(begin + 1, end - begin - 1));
        begin = end + 1;
    }

    const sl::ObjectRepository& table = *server->getObjectRepository();
    std::vector<SmartPtr<sl::IExternizable>> made;
    {
        hx::delegate::comfort::ReadHold hold(table);
        for (const auto& entry : table)
            if (entry.second && !isServerOwn(entry.second) && entry.second != home.get()) {
                check(entry.second->getTypeInfo()->GetCppName().rfind("demo::", 0) == 0,
                      "an object of a type outside the repository");
                made.emplace_back(entry.second);
            }
    }
    for (auto& channel : channels)
        sl::SourceSinkConnector::disconnect(*server, *channel);
    check(home->getNumberSubscribers() == 0 && home->getNumberAtLeastWeakRootSubscribers() == 0
              && !home->hasClientRootSubscriber(),
          "a subscription row outlived its channel");
    sl::RPC_Server::Destroy(server.get());
    for (const auto& object : made)
        check(object->refCount() == 1, "an object made for a peer keeps itself alive after its server");
    return 0;
}
