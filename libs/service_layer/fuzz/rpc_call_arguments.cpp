// The params of an incoming call decoded for a typed handler (text, count, map of texts):
// every input either reaches the handler, which answers once, or is dropped unanswered.
#include "middleware/common/RpcReceiver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

void onCall(const std::string&, unsigned int, const std::map<std::string, std::string>&,
            const sl::ArgDecoder::SuccessCallback& onSuccess, const sl::ArgDecoder::FailureCallback&)
{
    onSuccess("[]");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string params(reinterpret_cast<const char*>(data), size);
    service::middleware::RpcReceiver receiver;
    hx::delegate::signal<void(const std::string&, unsigned int, const std::map<std::string, std::string>&,
                              const sl::ArgDecoder::SuccessCallback&, const sl::ArgDecoder::FailureCallback&)>
        handler;
    handler.connect(&onCall);
    receiver.registerReceiver("a::b", handler);
    int answers = 0;
    receiver.invoke(
        "a::b", params, [&answers](const std::string&) { ++answers; }, [&answers](hx::ErrorID) { ++answers; });
    if (answers > 1)
        std::abort();
    return 0;
}
