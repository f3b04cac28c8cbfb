// check.json answers as the handshake reads them: whatever the text, the verdict is one of the
// handshake's codes and reading the retry pause never breaks.
#include "network/ServerHandshakeAnswers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const char* module : {"15.0.1.0", "*"}) {
        const hx::ErrorID verdict = service::handshake::interpretServerInfo(body, melko::VersionInfo::createMinVersion(module));
        if (verdict != hx::NoError && verdict != hx::sl_ServerOverload && verdict != hx::hx_CouldNotReadFile
            && verdict != hx::sl_ProtocollVersionToOld && verdict != hx::sl_ProtocollVersionToNew)
            std::abort();
    }
    service::handshake::retrySeconds(body);
    return 0;
}
