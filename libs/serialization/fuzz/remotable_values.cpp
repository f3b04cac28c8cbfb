// Remote calls from a peer's XML text into registered remotable objects: remotable values,
// references and "Copy". The text is dispatched from channel 1 into a fresh server whose
// objects live in "fuzz/", among them a proxy that subscribes to its home over channel 1.
// Whatever the text holds: nothing crashes, every object registered afterwards lives inside
// "fuzz/", a call answers only the tabled codes, and a value refused for its type answers
// sl_WrongType and leaves nothing behind.
#include "support/RemotableTestClasses.h"

#include <cstdint>
#include <set>
#include <string>

namespace {

constexpr int cPeerChannel = 1;

bool isTabledResult(hx::ErrorID result)
{
    switch (result) {
    case hx::NoError:
    case hx::sl_WrongType:
    case hx::sl_InsufficientRights:
    case hx::sl_UnknownMethod:
    case hx::sl_UnknownObject:
        return true;
    default:
        return false;
    }
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "remotable_values: %s\n", what);
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmartPtr<sl::RPC_Server> server(new sl::RPC_Server("fuzzed"));
    const std::set<std::string> systemObjects{"NULL", "NameResolution", "RpcServerBios", "IntrospectorRMI"};
    SmartPtr<demo::FolderServer> folder(new demo::FolderServer("fuzz/folder"));
    SmartPtr<demo::CounterServer> sibling(new demo::CounterServer("fuzz/sibling"));
    SmartPtr<demo::GaugeServer> gauge(new demo::GaugeServer("fuzz/gauge"));
    SmartPtr<demo::CounterProxy> proxy(new demo::CounterProxy("fuzz/proxy"));
    for (sl::IExternizable* object :
         std::initializer_list<sl::IExternizable*>{folder.get(), sibling.get(), gauge.get(), proxy.get()})
        server->assignObject(object);
    proxy->setSubscribtionState(sl::IExternizable::Subscribing | sl::IExternizable::RootSubscription, cPeerChannel,
                                false, hx::NoError);

    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const test_support::DispatchedCommand& call : test_support::dispatch(server, text, cPeerChannel)) {
        check(isTabledResult(call.result.first), "a call answered an untabled code");
        if (call.method == "setFirst" && call.result.first == hx::sl_WrongType)
            check(!folder->mFirst, "a refused value was kept");
    }

    std::set<std::string> paths;
    server->getObjectRepository()->getObjects(paths);
    for (const std::string& path : paths)
        check(systemObjects.count(path) || path.rfind("fuzz/", 0) == 0,
              "an object registered outside the reader's directory");
    sl::RPC_Server::Destroy(server.get());
    return 0;
}
