// A session-token peer's lines in either role: any bytes in any segmentation end the open
// exactly once. Bit 0 of the options byte chooses the accepting role.
#include "HandshakeHarness.h"
#include "transport/Channels/SessionTokenCheckLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::exchangeWithPeer(data, size, [](unsigned options, bool& accepting) {
        accepting = options & 1;
        return SmartPtr<sl::TransportLayer>(sl::SessionTokenCheckLayer::create("tok"));
    });
    return 0;
}
