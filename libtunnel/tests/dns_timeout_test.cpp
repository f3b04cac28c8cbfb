// The time-out of a name look-up. The system's resolver is stood in for by this program's own
// getaddrinfo: one host name stays in the look-up until the test lets it go, so the look-ups
// queued behind it on the resolver's thread are still waiting when their time-out comes.
#include "support/TunnelTestSupport.h"
#include "tunnel/DnsResolver.h"
#include "tunnel/Log.h"
#include "tunnel/LoopClock.h"
#include "tunnel/TcpBackend.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace {

constexpr const char* kHeldHost = "held.resolver.test";

std::mutex gGateLock;
std::condition_variable gGateChanged;
bool gHeldEntered = false;
bool gHeldReleased = false;

} // namespace

// Every look-up of the program comes here; all but the held host go on to the system.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node && std::strcmp(node, kHeldHost) == 0) {
        std::unique_lock<std::mutex> lock(gGateLock);
        gHeldEntered = true;
        gGateChanged.notify_all();
        gGateChanged.wait(lock, [] { return gHeldReleased; });
        return EAI_NONAME;
    }
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto systemLookup = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return systemLookup(node, service, hints, result);
}

namespace tx {
namespace {

using namespace std::chrono_literals;
using test::runUntil;

class DnsTimeoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoopClock::freeze(); }
    static void TearDownTestSuite() { LoopClock::thaw(); }
    void SetUp() override
    {
        setMinLogLevel(Debug);
        std::lock_guard<std::mutex> guard(gGateLock);
        gHeldEntered = false;
        gHeldReleased = false;
    }
    void TearDown() override
    {
        release();
        setMinLogLevel(Notice);
    }

    // Occupies the resolver's thread with the held look-up.
    bool holdTheResolver()
    {
        DnsResolver::resolve(context, kHeldHost, 22, -1,
                             [this](const ErrorMessage& e, const DnsResolver::Results&) { heldResult = e; });
        std::unique_lock<std::mutex> lock(gGateLock);
        return gGateChanged.wait_for(lock, 5s, [] { return gHeldEntered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(gGateLock);
        gHeldReleased = true;
        gGateChanged.notify_all();
    }

    test::LogCapture log;
    Context context;
    std::optional<ErrorMessage> heldResult;
};

TEST_F(DnsTimeoutTest, AConnectWhoseLookupIsStillQueuedAtItsTimeOutReportsDnsError)
{
    ASSERT_TRUE(holdTheResolver());
    TcpBackend backend(context, "localhost", 22);
    std::optional<ErrorMessage> connectResult;
    bool gotSocket = false;
    backend.connect([&](const ErrorMessage& e, const boost::shared_ptr<Socket>& s) {
        connectResult = e;
        gotSocket = s != nullptr;
    });
    LoopClock::advance(9999ms);
    context.ioService().poll();
    EXPECT_FALSE(log.contains("timeout hit")) << "not yet at the time-out";
    LoopClock::advance(1ms);
    ASSERT_TRUE(runUntil(context, [&] { return log.contains("timeout hit"); }));

    // The queued look-up is aborted; it reports once the resolver's thread is free again, after
    // the look-up in front of it has ended with its own answer.
    release();
    ASSERT_TRUE(runUntil(context, [&] { return heldResult.has_value() && connectResult.has_value(); }));
    EXPECT_EQ(heldResult->code, error::DnsError);
    EXPECT_EQ(connectResult->code, error::DnsError);
    EXPECT_EQ(connectResult->text, "");
    EXPECT_FALSE(gotSocket);
    EXPECT_TRUE(log.contains("Resolving  localhost 22 timeouted"));
    EXPECT_FALSE(log.contains("After DNS Lookup, connecting to"));
    context.ioService().poll(); // the resolvers' own deletion
}

TEST_F(DnsTimeoutTest, ALookupWithinItsTimeOutIsAnswered)
{
    std::optional<ErrorMessage> result;
    DnsResolver::resolve(context, "localhost", 0, 50,
                         [&](const ErrorMessage& e, const DnsResolver::Results&) { result = e; });
    ASSERT_TRUE(runUntil(context, [&] { return result.has_value(); }));
    EXPECT_EQ(result->code, error::NoError);
    context.ioService().poll(); // the cancelled timer and the deletion
    EXPECT_FALSE(log.contains("timeout hit"));
}

} // namespace
} // namespace tx
