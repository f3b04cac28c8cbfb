// Any error output of the ssh client: classified without a crash, into one of the table's codes.
#include "unix/SSHError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string output(reinterpret_cast<const char*>(data), size);
    const hx::ErrorID code = sl::classifySshErrorOutput(output);
    switch (code) {
    case hx::NoError:
        if (!output.empty())
            std::abort();
        break;
    case hx::sl_ServerNotFound: case hx::sl_ConnectionRefused: case hx::sl_WrongSSHTunnelCredentials:
    case hx::sl_DisconnectByServer: case hx::sl_TimeOut: case hx::sl_ServerCertificateCorrupted:
    case hx::hx_UnknownOsNetworkError:
        break;
    default:
        std::abort();
    }
    return 0;
}
