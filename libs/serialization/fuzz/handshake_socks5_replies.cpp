// A SOCKS5 proxy's answers: method selection, sub-negotiation status and CONNECT reply in any
// form and segmentation end the open exactly once. Bit 0 of the options byte gives a login.
#include "HandshakeHarness.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::exchangeWithPeer(data, size, [](unsigned options, bool& accepting) {
        accepting = false;
        const std::string user = options & 1 ? "user" : "";
        return SmartPtr<sl::TransportLayer>(sl::Socks5ClientLayer::create(sl::Url("127.0.0.1", 8123), user, "pw"));
    });
    return 0;
}
