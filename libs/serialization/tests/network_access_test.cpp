// The creator stacks of the replaceable network access, the default curl and socket access
// and what curlInit registers.
#include "transport/CurlInit.h"
#include "transport/CurlWrapper.h"
#include "transport/DetectionInterface.h"
#include "transport/OsSpecificDetectInternetSettingsInterface.h"
#include "transport/SocketWrapper.h"
#include "transport/detection/DetectInternetSettings.h"
#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

#include <ace/Handle_Set.h>
#include <ace/Time_Value.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace sl;

namespace {

// A curl access that records what reaches the pointer form of setopt.
class RecordingCurl : public CurlWrapper {
public:
    using CurlWrapper::CURL_EASY_SETOPT;
    CURLcode CURL_EASY_SETOPT(CURLoption option, const void* value) override
    {
        lastOption = option;
        lastValue = value;
        return CURLE_OK;
    }
    CURLoption lastOption = CURLOPT_URL;
    const void* lastValue = nullptr;
};

SmartPtr<CurlInterface> createRecordingCurl()
{
    return SmartPtr<CurlInterface>(new RecordingCurl);
}

class StubDetection : public DetectionInterface {
public:
    Route detect(const Route& route) override { return route; }
    void cancel() override {}
    void checkRoute(Route&) override {}
};

SmartPtr<DetectionInterface> createStubDetection()
{
    return SmartPtr<DetectionInterface>(new StubDetection);
}

bool isDefaultCurl(CurlInterface::CurlInterfaceType type)
{
    SmartPtr<CurlInterface> curl = CurlInterface::createCurlWrapper(type);
    return curl && dynamic_cast<CurlWrapper*>(curl.get()) && !dynamic_cast<RecordingCurl*>(curl.get());
}

// Each test starts from the defaults of curlInit and leaves the stacks empty again.
class NetworkAccessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(curlInit(), 0); }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i)
            CurlInterface::popCreateCurlWrapperMethod(CurlInterface::cAllTypes);
        while (SocketInterface::gCurrentCreateMethods.size() > 0)
            SocketInterface::popCreateSocketWrapperMethod();
        while (OsSpecificDetectInternetSettingsInterface::gCurrentCreateMethods.size() > 0)
            OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod();
        while (DetectionInterface::gCurrentCreateMethods.size() > 0)
            DetectionInterface::popCreateDetectionMethod();
    }
};

} // namespace

TEST_F(NetworkAccessTest, CurlInitRegistersTheDefaults)
{
    for (int type = 1; type <= 4; ++type)
        EXPECT_TRUE(isDefaultCurl(type)) << type;
    EXPECT_TRUE(dynamic_cast<SocketWrapper*>(SocketInterface::createSocketWrapper().get()));
    EXPECT_TRUE(dynamic_cast<OsSpecificDetectInternetSettings*>(
        OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper().get()));
    EXPECT_TRUE(dynamic_cast<DetectInternetSettings*>(DetectionInterface::createDetection().get()));
}

TEST_F(NetworkAccessTest, PopsOfTypeOneAndOfAllTypes)
{
    CurlInterface::popCreateCurlWrapperMethod(1);
    EXPECT_TRUE(isDefaultCurl(1));
    CurlInterface::pushCreateCurlWrapperMethod(1, createCurlWrapper);
    CurlInterface::popCreateCurlWrapperMethod(CurlInterface::cAllTypes);
    EXPECT_TRUE(isDefaultCurl(1));
    for (int type = 2; type <= 4; ++type)
        EXPECT_FALSE(CurlInterface::createCurlWrapper(type)) << type;
    // Popping an empty stack does nothing.
    CurlInterface::popCreateCurlWrapperMethod(3);
    EXPECT_FALSE(CurlInterface::createCurlWrapper(3));
}

TEST_F(NetworkAccessTest, PushedCreatorServesLaterCreatesOnly)
{
    SmartPtr<CurlInterface> before = CurlInterface::createCurlWrapper(4);
    CurlInterface::pushCreateCurlWrapperMethod(4, createRecordingCurl);
    SmartPtr<CurlInterface> during = CurlInterface::createCurlWrapper(4);
    EXPECT_TRUE(dynamic_cast<RecordingCurl*>(during.get()));
    EXPECT_FALSE(dynamic_cast<RecordingCurl*>(before.get()));
    EXPECT_TRUE(isDefaultCurl(2));
    CurlInterface::popCreateCurlWrapperMethod(4);
    EXPECT_TRUE(isDefaultCurl(4));
    EXPECT_TRUE(dynamic_cast<RecordingCurl*>(during.get()));
}

TEST_F(NetworkAccessTest, DetectionStackServesItsTopAndIsEmptyWithoutCreator)
{
    DetectionInterface::pushCreateDetectionMethod(createStubDetection);
    EXPECT_TRUE(dynamic_cast<StubDetection*>(DetectionInterface::createDetection().get()));
    DetectionInterface::popCreateDetectionMethod();
    EXPECT_TRUE(dynamic_cast<DetectInternetSettings*>(DetectionInterface::createDetection().get()));
    DetectionInterface::popCreateDetectionMethod();
    DetectionInterface::popCreateDetectionMethod();
    EXPECT_FALSE(DetectionInterface::createDetection());
}

TEST(CurlWrapperTest, IntegerSetoptReachesTheSubstitutesPointerForm)
{
    RecordingCurl curl;
    CurlInterface& access = curl;
    access.CURL_EASY_SETOPT(CURLOPT_TIMEOUT, 42L);
    EXPECT_EQ(curl.lastOption, CURLOPT_TIMEOUT);
    EXPECT_EQ(reinterpret_cast<intptr_t>(curl.lastValue), 42);
}

TEST(CurlWrapperTest, DefaultAccessSetsOptionsOfEveryKindOnItsHandle)
{
    CurlWrapper curl;
    ASSERT_NE(curl.CURL_EASY_INIT(), nullptr);
    EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
    EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_CONNECTTIMEOUT_MS, 100L), CURLE_OK);
    EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_MAXFILESIZE_LARGE, 1000L), CURLE_OK);
    EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_NOSIGNAL, 1L), CURLE_OK);
    // A negative value is refused by libcurl, which shows the integer arrived as one.
    EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_MAXREDIRS, -2L), CURLE_BAD_FUNCTION_ARGUMENT);
    curl_slist* headers = curl.CURL_SLIST_APPEND(nullptr, "X-Test: 1");
    ASSERT_NE(headers, nullptr);
    curl.CURL_SLIST_FREE_ALL(headers);
    EXPECT_TRUE(curl.needSshNetwork());
    curl.CURL_EASY_CLEANUP();
}

TEST(SocketWrapperTest, SelectPassesOnlyNonEmptySetsAndWaitsWithoutLimitOnNullTimeout)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    SocketWrapper sockets;

    ACE_Handle_Set empty;
    ACE_Time_Value short_wait(0, 20000);
    EXPECT_EQ(sockets.select(pair[0] + 1, &empty, &empty, &empty, &short_wait), 0);

    ACE_Handle_Set writable;
    writable.set_bit(pair[0]);
    EXPECT_EQ(sockets.select(pair[0] + 1, &empty, &writable, nullptr, nullptr), 1);

    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(pair[1], "x", 1), 1);
    });
    ACE_Handle_Set readable;
    readable.set_bit(pair[0]);
    EXPECT_EQ(sockets.select(pair[0] + 1, &readable, nullptr, &empty, nullptr), 1);
    writer.join();
    char c = 0;
    EXPECT_EQ(sockets.recv(pair[0], &c, 1, 0), 1);
    EXPECT_EQ(c, 'x');
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(SocketWrapperTest, ResolvesLoopbackNumerically)
{
    SocketWrapper sockets;
    std::string address;
    ASSERT_TRUE(sockets.resolveDNSName("127.0.0.1", address));
    EXPECT_EQ(address, "127.0.0.1");
}

// Routes put the number into "scheme://address:port" and the relay check connects with AF_INET:
// a name that also has an IPv6 address answers with its IPv4 one.
TEST(SocketWrapperTest, LooksUpIPv4AddressesOnly)
{
    SocketWrapper sockets;
    std::string address;
    ASSERT_TRUE(sockets.resolveDNSName("localhost", address));
    EXPECT_EQ(address, "127.0.0.1");
    address = "unchanged";
    EXPECT_FALSE(sockets.resolveDNSName("::1", address));
    EXPECT_EQ(address, "unchanged");
}
