// A gateway given on the command line or by an installer addresses the connection server over
// HTTPS on port 443, whatever scheme and port it was given with.
#include "tools/GatewayAddress.h"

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

} // namespace
