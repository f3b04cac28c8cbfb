// Package dispatch: a peer's XML text handed to an RPC server holding a test object of a
// registered type, from a network channel or from a local one (first byte). Whatever the text
// holds: nothing crashes, successes and failures together never exceed the commands of the
// package, and no method runs more often than the package names it.
#include "support/RemotableTestClasses.h"

#include <cstdint>
#include <string>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        __builtin_trap();
    }
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    test_support::RecordingServer server("fuzzed");
    server->getTypeRepository()->SetType(demo::CounterServer::getStaticTypeInfo());
    SmartPtr<test_support::RecordingChannel> local(new test_support::RecordingChannel(sl::RPC_SERVER_CONNECTOR));
    sl::SourceSinkConnector::connect(*server.server(), *local);
    SmartPtr<demo::CounterServer> counter(new demo::CounterServer(hx::Empty()));
    counter->setZozPathElements("app/counter");
    server->assignObject(counter.get());
    server->clearStatistic();

    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    test_support::deliver(data[0] & 1 ? *local : server.channel(), text);

    const size_t commands = occurrences(text, "<Cmd");
    const auto& statistics = server->statistics();
    check(statistics.callsDispatched + statistics.callsFailed <= commands, "more outcomes than commands");
    check(counter->mRuns.size() <= commands, "a command ran twice");
    sl::SourceSinkConnector::disconnect(*server.server(), *local);
    return 0;
}
