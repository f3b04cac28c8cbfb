// Fuzzes the gateway's answer to a connect request (the body of a status-200 answer).
// Invariants: no crash, only the codes of the connect exchange, and a handle only with NoError.
#include "tunnel/Log.h"
#include "tunnel/QuvTunnelPostBackend.h"

#include <boost/make_shared.hpp>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (tx::setMinLogLevel(tx::Error + 1), true);
    (void)quiet;

    tx::HttpContext::Response response;
    response.httpCode = 200;
    response.body = boost::make_shared<tx::ByteArray>(data, data + size);
    std::uint32_t handle = 0;
    const tx::ErrorMessage result = tx::interpretConnectAnswer(response, &handle);
    switch (result.code) {
    case tx::error::NoError:
        break;
    case tx::error::BadTunnelReply:
    case tx::error::DestinationUnreachable:
        if (handle != 0)
            std::abort();
        break;
    default:
        std::abort();
    }
    return 0;
}
