// The parameters a peer sends to the eight "QProcess::" methods of a managed process's wrapper:
// the input's first line names the method, the rest is its parameter text. No call gets more
// than one answer, every refusal is a clear one, and the wrapper keeps serving. Never a crash.
#include "process/IPC_ServerService.h"
#include "remote_process/QProcessRMI.h"

#include <QProcess>

#include <boost/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

bool isClearRefusal(hx::ErrorID code)
{
    switch (code) {
    case hx::hx_WrongParameter:
    case hx::hx_NotSupportedFormat:
    case hx::hx_CanceldSubscription:
    case hx::hx_DoesNotExists:
    case hx::sl_UnknownMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string method = "QProcess::" + input.substr(0, lineEnd);
    const std::string params = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);

    // A wrapper whose server does not listen: its methods are reached through the receiver.
    const SmartPtr<service::IPC_ServerService> server(new service::IPC_ServerService);
    const boost::shared_ptr<QProcess> process = boost::make_shared<QProcess>();
    service::QProcessRMI wrapper(server, process, service::PsInfo::create("fuzz"), 5000);
    // Answers may also come later, posted (the codec's): the count outlives this input.
    const auto answers = std::make_shared<int>(0);
    for (int round = 0; round < 2; ++round) {
        server->rcv().invoke(
            method, params, [answers](const std::string&) { ++*answers; },
            [answers](hx::ErrorID code) {
                ++*answers;
                if (!isClearRefusal(code))
                    std::abort();
            });
        // Never more than one answer per call, and a replaced subscription's earlier call.
        if (*answers > 2 * round + 1)
            std::abort();
    }
    return 0;
}
