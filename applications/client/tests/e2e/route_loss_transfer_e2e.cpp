// The customer's route goes dark while the scripted supporter (testing/supporter, script
// route_loss_transfer.script) gets the first frame of his screen or sends him a file: the client
// program reaches the server's sshd through a slow line of the test's own (a few hundred
// kilobytes a second, so that the file takes a while), which holds every byte while it stalls;
// the supporter reaches the server directly. After 5 s the route is back before ssh's keep-alive
// gives up, after 40 s the client has lost its connection and comes back. Either way the
// supporter's picture arrives, and his file either arrives whole under its name or is reported
// failed and nothing stands under its name; the client then quits cleanly.
#include "ClientProcess.h"
#include "CustomerOnDesktop.h"
#include "SlowLine.h"
#include "SupporterEvents.h"
#include "XDisplayTools.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace client_desktop;
using support_case::eventually;
using support_case::SupporterEvents;
using test_support::ClientProcess;

// The file the supporter's script sends, from the working folder the test shares with him.
constexpr const char* cFileInTheDark = "route_loss_file.bin";
constexpr std::size_t cBytesInTheDark = 4 << 20;
// The line's rate each way: the file takes some 16 s over it.
constexpr int cLineBytesPerSecond = 256 * 1024;

// Bytes that show a block lost, repeated or moved on the way.
std::string noisyBytes()
{
    std::mt19937 noise(20270104);
    std::string bytes(cBytesInTheDark, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(noise());
    return bytes;
}

enum class DarkAt { FirstFrame, Transfer };

struct DarkRoute {
    const char* name;
    DarkAt at;
    std::chrono::seconds time;
};

class TransferRouteLossE2E : public CustomerDesktopTest, public ::testing::WithParamInterface<DarkRoute> {
protected:
    TransferRouteLossE2E() { startsOnAFreshServer = false; }
    ~TransferRouteLossE2E() override { std::filesystem::remove(cFileInTheDark); }

    std::unique_ptr<ClientProcess> startClient() override
    {
        return startClientWith({}, {{"MELKO_TEST_SERVER", mLine->serverDocument()}});
    }
    void goDark()
    {
        ASSERT_TRUE(mLine->stall());
        std::this_thread::sleep_for(GetParam().time);
        ASSERT_TRUE(mLine->go());
    }
    // Whether the customer's desktop folder holds an entry that is not yet the file: the
    // transfer's partial file, while the bytes flow.
    static bool transferUnderWay(const std::string& desktop)
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(desktop, ignored))
            if (entry.path().filename() != cFileInTheDark && entry.is_regular_file(ignored) && entry.file_size(ignored) > 0)
                return true;
        return false;
    }

    std::unique_ptr<test_support::SlowLine> mLine;
};

TEST_P(TransferRouteLossE2E, TheSupportersPictureArrivesAndHisFileArrivesWholeOrIsReportedFailed)
{
    const SupporterEvents events;
    const char* number = std::getenv("MELKO_SESSION_NUMBER");
    if (!number || !events.known())
        GTEST_SKIP() << "runs under testing/connection-server run --supporter only";
    mLine = std::make_unique<test_support::SlowLine>(0, cLineBytesPerSecond);
    ASSERT_TRUE(mLine->ready());
    const std::string sentBytes = noisyBytes();
    std::ofstream(cFileInTheDark, std::ios::binary) << sentBytes;

    std::unique_ptr<ClientProcess> client;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startOnline(client, window));
    test_support::xdotoolOn(display.name(), "windowactivate --sync " + window);
    test_support::xdotoolOn(display.name(), "type --delay 50 " + std::string(number));
    ASSERT_TRUE(client->showsLineContaining("the company of the support case is known", cStateWait))
        << client->shown();
    test_support::xdotoolOn(display.name(), "key Return");
    ASSERT_TRUE(events.show("customer-joined")) << client->shown();
    const std::string question = test_support::visibleWindowTitled(display.name(), "Zugriffsanfrage");
    ASSERT_FALSE(question.empty()) << "the access question\n" << client->shown();
    waitOutTheQuestionsHold();
    clickAt(question, 241, 136);
    if (GetParam().at == DarkAt::FirstFrame) {
        ASSERT_NO_FATAL_FAILURE(goDark());
    }
    ASSERT_TRUE(events.show("screen-granted")) << client->shown();
    ASSERT_TRUE(events.show("screen ")) << events.show("step-failed", std::chrono::seconds(0)).message()
                                        << client->shown();

    const std::string desktop = client->userHome() + "/Desktop";
    if (GetParam().at == DarkAt::Transfer) {
        ASSERT_TRUE(eventually([&] { return transferUnderWay(desktop); }, std::chrono::seconds(cStateWait)))
            << events.show("file-", std::chrono::seconds(0)).message();
        ASSERT_NO_FATAL_FAILURE(goDark());
    }
    ASSERT_TRUE(events.show("file-")) << client->shown();
    const std::string arrived = desktop + "/" + cFileInTheDark;
    if (events.noted("file-sent")) {
        EXPECT_TRUE(eventually([&] { return test_support::readFile(arrived) == sentBytes; },
                               std::chrono::seconds(cStateWait)))
            << arrived << " holds " << test_support::readFile(arrived).size() << " bytes";
    } else {
        EXPECT_FALSE(std::filesystem::exists(arrived)) << "a file reported failed stands under its name";
    }

    EXPECT_EQ(client->exitStatus(SIGTERM), 0) << client->shown();
    const std::string ownSettings = "XDG_CONFIG_HOME=" + home->config.path();
    std::vector<std::string> left;
    EXPECT_TRUE(eventually([&] { return (left = test_support::processesWith(ownSettings)).empty(); },
                           std::chrono::seconds(cStateWait)))
        << left.size() << " processes of the client are left, the first " << left.front();
}

INSTANTIATE_TEST_SUITE_P(Dark, TransferRouteLossE2E,
                         ::testing::Values(DarkRoute{"FirstFrameFor5s", DarkAt::FirstFrame, std::chrono::seconds(5)},
                                           DarkRoute{"FirstFrameFor40s", DarkAt::FirstFrame, std::chrono::seconds(40)},
                                           DarkRoute{"TransferFor5s", DarkAt::Transfer, std::chrono::seconds(5)},
                                           DarkRoute{"TransferFor40s", DarkAt::Transfer, std::chrono::seconds(40)}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
