// A call as it arrives on the IPC socket, its method name on the first line and its JSON
// parameters after it, handed to the IPC server's method registry with a typed method
// registered: any text is answered exactly once (parameters of the wrong JSON type with
// 100002, unknown names with sl_UnknownMethod), never a crash.
#include "FuzzFolder.h"

#include "process/IPC_ServerService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void ipcCallsShow(const std::string& text, unsigned int count, const sl::ArgDecoder::SuccessCallback& onSuccess,
                  const sl::ArgDecoder::FailureCallback&)
{
    onSuccess("[\"" + std::to_string(text.size() + count) + "\"]");
}

service::IPC_ServerService& ipcCallsServer()
{
    static service::IPC_ServerService* server = [] {
        static const FuzzFolder folder("ipc-calls");
        if (!folder.path().empty())
            ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
        auto* made = new service::IPC_ServerService;
        made->onCreationDone();
        static hx::delegate::signal<void(const std::string&, unsigned int, const sl::ArgDecoder::SuccessCallback&,
                                         const sl::ArgDecoder::FailureCallback&)>
            show;
        show.connect(&ipcCallsShow);
        made->rcv().registerReceiver("HandOver::show", show);
        return made;
    }();
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = text.find('\n');
    const std::string name = text.substr(0, lineEnd);
    const std::string params = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
    int answers = 0;
    ipcCallsServer().rcv().invoke(
        name, params, [&answers](const std::string&) { ++answers; }, [&answers](hx::ErrorID) { ++answers; });
    if (answers != 1)
        std::abort();
    return 0;
}
