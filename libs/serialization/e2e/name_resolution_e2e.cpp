// The route probe against a name server that never answers: the system's resolver waits for it
// far longer than a probe may take, and libcurl, once its connect time-out has passed, must not
// sit on in the look-up until the resolver gives up.
#include "e2e_support.h"
#include "transport/CurlInit.h"
#include "transport/detection/DetectInternetSettings.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace sl;

// A name server at 127.0.0.53 that takes every question and answers none, named by a
// resolv.conf laid over the system's for the life of the object. The resolver would wait
// 3 x 30 s for it.
class SilentNameServer {
public:
    SilentNameServer()
    {
        mSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        ::inet_pton(AF_INET, "127.0.0.53", &address.sin_addr);
        if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return;
        char folder[] = "/tmp/silent_dns_XXXXXX";
        if (!::mkdtemp(folder))
            return;
        mFile = std::string(folder) + "/resolv.conf";
        std::ofstream(mFile) << "nameserver 127.0.0.53\noptions timeout:30 attempts:3\n";
        mLaid = ::mount(mFile.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    }
    ~SilentNameServer()
    {
        if (mLaid)
            ::umount2("/etc/resolv.conf", MNT_DETACH);
        if (!mFile.empty()) {
            std::remove(mFile.c_str());
            ::rmdir(mFile.substr(0, mFile.rfind('/')).c_str());
        }
        if (mSocket >= 0)
            ::close(mSocket);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;
    bool running() const { return mLaid; }

private:
    int mSocket = -1;
    std::string mFile;
    bool mLaid = false;
};

// Far below the resolver's 90 s, and far above the probe's own 4 s for the connection.
constexpr auto cProbeAllowance = std::chrono::seconds(40);

TEST(NameResolutionE2E, AProbeOfANameWhoseServerNeverAnswersEndsAtItsConnectTimeout)
{
    if (!e2e_support::inMountNamespaceOfItsOwn() || !std::getenv("MELKO_TEST_SERVER"))
        GTEST_SKIP() << "lays a resolv.conf over the system's: runs under the test server through unshare --mount";
    const SilentNameServer nameServer;
    ASSERT_TRUE(nameServer.running());
    curlInit();
    SmartPtr<DetectInternetSettings> detection(new DetectInternetSettings);
    ProxyProperty direct;
    direct.mBehaviour = NO_PROXY;
    CONNECTION_MODI modes = HTTP_GET;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_NE(detection->checkForHTTPConnection(Url("http://melko-unanswered.test"), direct, modes), hx::NoError);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, cProbeAllowance) << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s";
    detection = nullptr;
    curlRelease();
}

} // namespace
