// The ZOZ viewer endpoint on the main thread against a sharing computer on 127.0.0.1, reached
// directly: the painted picture equals the sharer's screen, input reaches the sharer's homes,
// a resize brings a new picture. The window manager's painting layer flushes on the main
// thread, which this program sets up as the application does.
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "support/TestNetwork.h"
#include "support/ZozSharer.h"
#include "support/ZozViewerRun.h"

#include <gtest/gtest.h>

#include <memory>

// Last: the Qt headers define keywords that the headers above use as names.
#include "support/MainThreadEnvironment.h"

namespace {

const testing::Environment* const gViewerEnvironment =
    testing::AddGlobalTestEnvironment(new test_support::MainThreadEnvironment("zoz_endpoint_loopback"));

} // namespace

TEST(ZozEndpointLoopback, ShowsTheSharersScreenSendsItsInputAndFollowsAResize)
{
    test_support::ZozSharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    service::ServiceRepository services;
    services.registerType(service::NetworkConnectionService::cTypeName,
                          SmartPtr<service::Service>(new test_support::TestNetwork(true)));
    auto endpoint = std::make_unique<service::ZozRemoteAccessEndpoint>(services);
    test_support::runZozViewerSession(*endpoint, sharer);
    endpoint.reset();
}
