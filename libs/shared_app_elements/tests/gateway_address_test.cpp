// A gateway given on the command line or by an installer addresses the connection server over
// HTTPS on port 443, whatever scheme and port it was given with.
#include "tools/GatewayAddress.h"

#include "transport/Url.h"
#include "unix/SSHProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(GatewayAddress, IsAddressedOverHttpsOnPort443)
{
    EXPECT_EQ(tools::getGatewayAdress("gw.example.test"), "https://gw.example.test:443");
    EXPECT_EQ(tools::getGatewayAdress("http://127.0.0.1:8080/x"), "https://127.0.0.1:443/x");
    // A query or fragment typed after the server is no part of its address: read back as a
    // URL, it would have made the port "443?h".
    EXPECT_EQ(tools::getGatewayAdress("h?h"), "https://h:443");
    EXPECT_EQ(tools::getGatewayAdress("gw.example.test/x#top"), "https://gw.example.test:443/x");
}

// ssh, curl and the host-key alias take ASCII host names only: a name with other letters is
// stored in its ASCII form, whether it was typed so or not, and under whatever top-level domain
// (Qt shows the Unicode form of some of them by default). Addresses stored before stay as they were.
TEST(GatewayAddress, KeepsTheHostInItsAsciiForm)
{
    const struct {
        const char* typed;
        const char* address;
        const char* server;
    } cases[] = {
        {"bücher.de", "https://xn--bcher-kva.de:443", "xn--bcher-kva.de"},
        {"xn--bcher-kva.de", "https://xn--bcher-kva.de:443", "xn--bcher-kva.de"},
        {"bücher.example", "https://xn--bcher-kva.example:443", "xn--bcher-kva.example"},
        {"https://xn--bcher-kva.de:443/", "https://xn--bcher-kva.de:443/", "xn--bcher-kva.de"},
        {"https://192.0.2.7:443/", "https://192.0.2.7:443/", "192.0.2.7"},
        {"https://gw.example.test:443/", "https://gw.example.test:443/", "gw.example.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string address = tools::getGatewayAdress(c.typed);
        EXPECT_EQ(address, c.address);
        const sl::Url url(address);
        EXPECT_TRUE(url.isValidAddress());
        EXPECT_EQ(url.getServer(), c.server);
        EXPECT_TRUE(sl::SSHProcess::isSafeHost(url.getServer()));
    }
}

} // namespace
