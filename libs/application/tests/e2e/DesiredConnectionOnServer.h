#pragma once
// Fixture of the widget tests run as the command of the test connection server: the server
// connection as the system builds it, and a repository on the main thread with the
// configuration double Config (desired ONLINE, the test server's address, the given network
// settings) and the real desired connection, optionally with the server's records. The test
// makes its widget over `objects`.

#include "e2e/ServerConnectionRig.h"

#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "middleware/common/KeyValueService.h"
#include "network/ProxySettings.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"

#include <gtest/gtest.h>

#include <memory>

template <class Config>
class DesiredConnectionOnServer : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(rig.start()) << rig.connection().lastError();
    }
    void TearDown() override
    {
        dropWidgets();
        desired.reset();
        config.reset();
        objects.reset();
    }
    // The widgets go before the objects they show.
    virtual void dropWidgets() {}
    // With serverObjects the repository also finds and makes records on the server (the
    // key-value service then joins the rig's services).
    void makeObjects(const service::ProxySettings& network, bool serverObjects = false)
    {
        if (serverObjects)
            rig.services()->registerType<service::KeyValueService>();
        objects.reset(serverObjects ? application::service::DO_Repository::createConnected_Repository(rig.services())
                                    : application::service::DO_Repository::createIsolated_Repository(rig.services()));
        objects->localRepository().creator().template registerType<Config>();
        objects->localRepository().creator().template registerType<application::dm::DesiredConnectionImpl>();
        config = objects->template instance<Config>();
        config->desired = application::dm::ONLINE;
        config->server = application::dm::Url_w_SSH_Auth(rig.sshServer(server.sshPort()));
        config->network = network;
        desired = objects->template instance<application::dm::DesiredConnection>();
    }

    e2e_support::TestServer server;
    test_support::ServerConnectionRig rig{server};
    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<Config> config;
    SmartPtr<application::dm::DesiredConnection> desired;
};
