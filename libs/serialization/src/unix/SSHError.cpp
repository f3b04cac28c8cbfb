#include "unix/SSHError.h"

#include <utility>

namespace sl {

hx::ErrorID classifySshErrorOutput(const std::string& errorOutput)
{
    static const std::pair<const char*, hx::ErrorID> kTexts[] = {
        {"Could not resolve hostname", hx::sl_ServerNotFound},
        {"Connection refused", hx::sl_ConnectionRefused},
        {"Permission denied", hx::sl_WrongSSHTunnelCredentials},
        {"Connection closed by remote host", hx::sl_DisconnectByServer},
        {"Connection timed out", hx::sl_TimeOut},
        {"Host key verification failed", hx::sl_ServerCertificateCorrupted},
    };
    if (errorOutput.empty())
        return hx::NoError;
    for (const auto& [text, code] : kTexts)
        if (errorOutput.find(text) != std::string::npos)
            return code;
    return hx::hx_UnknownOsNetworkError;
}

} // namespace sl
