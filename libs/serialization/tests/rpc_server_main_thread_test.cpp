// The RPC server on the application's main thread: its shutdown keeps the Qt events flowing
// while it waits for accesses, and the holder's ways of owning a server. One application
// object per process, so these cases have a program of their own.
#include "private/MelkoApplicationBase.h"
#include "rpc/NameResolution.h"
#include "rpc/RPC_Server.h"
#include "support/Worker.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

class MainThreadEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        mQt.emplace(mArgc, mArgv);
        mApplication.emplace("rpc server test");
    }
    void TearDown() override
    {
        mApplication.reset();
        mQt.reset();
    }

private:
    int mArgc = 1;
    char mName[5] = "test";
    char* mArgv[2] = {mName, nullptr};
    std::optional<QCoreApplication> mQt;
    std::optional<hx::MelkoApplicationBase> mApplication;
};

const testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new MainThreadEnvironment);

} // namespace

TEST(RpcServerMainThread, ShutDownProcessesQtEventsWhileItWaitsForAccesses)
{
    ASSERT_TRUE(hx::MelkoApplicationBase::isMainThread());
    sl::RPC_Server::Holder holder("main", false, false);
    SmartPtr<sl::RPC_Server> server(holder.get());
    std::optional<sl::RPC_Server::AccessRpcServerContext> access;
    access.emplace(server);
    ASSERT_TRUE(*access);
    // Only a Qt event ends the access: a shutdown that did not serve them would wait 25 s.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&access] { access.reset(); }, Qt::QueuedConnection);
    const auto start = std::chrono::steady_clock::now();
    server->ShutDown();
    EXPECT_FALSE(access.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(server->isConnected());
}

TEST(RpcServerMainThread, AHolderDestroysItsServerOnItsWorkThread)
{
    test_support::Worker worker("rpc");
    SmartPtr<sl::RPC_Server> server;
    {
        sl::RPC_Server::Holder holder("held", SmartPtr<sl::TypeRepository>(), true, false, worker.info());
        server = holder.get();
        EXPECT_EQ(server->getWorkThread(), worker.info());
        EXPECT_TRUE(server->isRootServer());
    }
    for (int i = 0; i < 5000 && server->isConnected(); ++i)
        worker.run([] {});
    EXPECT_FALSE(server->isConnected()) << "the holder's end destroyed the server";

    sl::RPC_Server::Holder early("early", false, false);
    early.Destroy();
    EXPECT_EQ(early.get(), nullptr);
    EXPECT_EQ(sl::RPC_Server::Holder::getDefaultName(), sl::NameResolution::getHostName());
}
