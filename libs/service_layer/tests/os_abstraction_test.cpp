// The operating-system service beyond its session queries: the rights of a root process at a
// display, the published instance and the secure-attention sequence asked from any thread, the
// desktop picture's flag, the empty session list, the network card's log lines, and the two
// records that travel between processes: an account whose password never travels in plain
// text and a login session.
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "presentation/JsonMessage.h"
#include "support/ConsoleLog.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using service::OS_AbstractionService;

namespace {

// Notes on which thread the sequence was asked for.
class SequenceRecordingOs : public service::OS_AbstractionServiceImpl {
public:
    hx::ErrorID injectCtrlAltDel(const Success& success, const Failure& failure) override
    {
        asked = pthread_self();
        ++calls;
        return OS_AbstractionServiceImpl::injectCtrlAltDel(success, failure);
    }
    std::atomic<pthread_t> asked{};
    std::atomic<int> calls{0};
};

template <class T> std::string osRecordJson(const T& value)
{
    sl::JsonMessage message;
    value.serialize(message);
    return message.asCompactString();
}

template <class T> T osRecordFromJson(const std::string& text)
{
    sl::JsonMessage message;
    message.reset(text);
    T value;
    value.deserialize(message);
    return value;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void addInterface(const test_support::TempFolder& root, const std::string& name, const std::string& type,
                  const std::string& address)
{
    ::mkdir((root / name).c_str(), 0700);
    test_support::writeFile(root / name + "/type", type + "\n");
    test_support::writeFile(root / name + "/address", address + "\n");
    test_support::writeFile(root / name + "/flags", "0x1003\n");
}

} // namespace

TEST(OsAbstraction, TheSecureAttentionSequenceRunsOnTheOwnerThreadAndIsQueuedFromOthers)
{
    EXPECT_EQ(OS_AbstractionService::tryInjectCtrlAltDel(), hx::hx_NotInitialized);
    test_support::Worker owner{"os owner"};
    SmartPtr<SequenceRecordingOs> os;
    pthread_t ownerThread{};
    owner.run([&] {
        ownerThread = pthread_self();
        os = new SequenceRecordingOs;
        EXPECT_EQ(service::gOS_AbstractionServiceInstance.load(), nullptr);
        os->onCreationDone();
        EXPECT_EQ(service::gOS_AbstractionServiceInstance.load(), os.get());
        EXPECT_EQ(OS_AbstractionService::tryInjectCtrlAltDel(), hx::melko_NotImplemented);
    });
    EXPECT_EQ(os->calls, 1);

    EXPECT_EQ(OS_AbstractionService::tryInjectCtrlAltDel(), hx::hx_AsyncExec);
    owner.run([] {}); // the queued call has run before this one
    EXPECT_EQ(os->calls, 2);
    EXPECT_TRUE(pthread_equal(os->asked.load(), ownerThread));

    hx::ErrorID failed = hx::NoError;
    bool succeeded = false;
    owner.run([&] {
        EXPECT_EQ(os->injectCtrlAltDel([&] { succeeded = true; }, [&](hx::ErrorID error) { failed = error; }),
                  hx::melko_NotImplemented);
        os->onShutdownBegin();
    });
    EXPECT_EQ(failed, hx::melko_NotImplemented);
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(OS_AbstractionService::tryInjectCtrlAltDel(), hx::hx_NotInitialized);
}

// Root at his own display is a person who may be a customer: system rights on the normal
// desktop would keep his process out of every support case, so his rights are the
// administrator's.
TEST(OsAbstraction, ARootProcessAtADisplayHasTheAdministratorsRightsNotTheSystemAccounts)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "runs as root only";
    const test_support::EnvGuard display("DISPLAY");
    ::setenv("DISPLAY", ":99", 1);
    const service::OS_AbstractionServiceImpl os;
    EXPECT_NE(os.activeDesktopsOf(os.currentProcessWindowsSessionId()) & OS_AbstractionService::cNormalDesktop, 0u);
    EXPECT_TRUE(os.adminRightsAreActive());
    EXPECT_FALSE(os.systemRightsAreActive());
}

// A computer whose host name is a full domain name goes by its first label everywhere: the
// computer record, the user's host name and the RPC names must not disagree.
TEST(OsAbstraction, TheHostNameIsCutAtItsFirstDot)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char domainName[] = "pc1.example.com";
        if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(domainName, sizeof domainName - 1) != 0)
            ::_exit(77);
        ::_exit(service::OS_AbstractionServiceImpl().hostName() == "pc1" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no host name namespace may be made here";
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(OsAbstraction, TheWallpaperSwitchKeepsAFlagAndNoSessionsAreListed)
{
    service::OS_AbstractionServiceImpl os;
    EXPECT_TRUE(os.isWallpaperEnabled());
    os.disableWallpaper();
    EXPECT_FALSE(os.isWallpaperEnabled());
    os.enableWallpaper();
    EXPECT_TRUE(os.isWallpaperEnabled());
    EXPECT_TRUE(os.currentWindowsSessions().empty());
    // Without a session-command runner beside it, nothing is locked, logged off or restarted.
    hx::ErrorID failed = hx::NoError;
    EXPECT_EQ(os.lockSession(), hx::hx_NotInitialized);
    EXPECT_EQ(os.rebootComputer("", 0, {}, [&](hx::ErrorID error) { failed = error; }), hx::hx_NotInitialized);
    EXPECT_EQ(failed, hx::hx_NotInitialized);
}

TEST(OsAbstraction, TheNetworkCardIsLoggedWhenFoundAndItsAbsenceOnlyOnce)
{
    test_support::TempFolder empty, cards;
    addInterface(empty, "lo", "772", "00:00:00:00:00:00");
    addInterface(cards, "eth0", "1", "52:54:00:12:34:56");
    test_support::ConsoleLog log(hx::LogProfile);
    const service::OS_AbstractionServiceImpl without(empty.path());
    EXPECT_EQ(without.macAddress(), "");
    EXPECT_EQ(without.macAddress(), "");
    const service::OS_AbstractionServiceImpl with(cards.path());
    EXPECT_EQ(with.macAddress(), "52:54:00:12:34:56");
    const std::string written = log.stop();
    EXPECT_EQ(occurrences(written, "could not find valid mac addr!"), 1u) << written;
    EXPECT_EQ(occurrences(written, "found macadress: '52:54:00:12:34:56', flags: 0x1003"), 1u) << written;
}

TEST(OsAbstractionRecords, AnAccountsPasswordNeverTravelsInPlainText)
{
    const std::string passwords[] = {"secret", "with \"quotes\" and \\", "~starts like a scrambled text", "ä€ x"};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        const service::SystemAccount account{"ann", password, "WORKGROUP"};
        const std::string text = osRecordJson(account);
        EXPECT_EQ(text.find(password), std::string::npos) << text;
        EXPECT_NE(text.find("\"ann\""), std::string::npos) << text;
        const auto back = osRecordFromJson<service::SystemAccount>(text);
        EXPECT_EQ(back.user, "ann");
        EXPECT_EQ(back.password, password);
        EXPECT_EQ(back.domain, "WORKGROUP");
    }
    // A stored password without the scrambler's marker is taken as it stands.
    const service::SystemAccount plain{"bob", "x", "D"};
    std::string text = osRecordJson(plain);
    const size_t scrambled = text.find("\"~");
    ASSERT_NE(scrambled, std::string::npos) << text;
    text.replace(scrambled, text.find('"', scrambled + 1) - scrambled + 1, "\"stored plainly\"");
    EXPECT_EQ(osRecordFromJson<service::SystemAccount>(text).password, "stored plainly");
}

TEST(OsAbstractionRecords, ALoginSessionKeepsItsIdAndLeavesTheConnectionStateOut)
{
    // The id travels as an unsigned number, whose JSON form carries its low 32 bits: the
    // invalid session comes back as -1.
    const hx::threading::LOGON_SESSION_ID ids[] = {hx::threading::InvalidSessionId, hx::threading::SessionId0,
                                                   static_cast<hx::threading::LOGON_SESSION_ID>(71)};
    for (const hx::threading::LOGON_SESSION_ID id : ids) {
        SCOPED_TRACE(id);
        hx::threading::WindowsSessionInfo system;
        system.sessionId = static_cast<uint64_t>(static_cast<int64_t>(id));
        system.connectState = 4;
        system.userName = "ann";
        system.domain = "D";
        system.winStationName = "Console";
        const service::WindowsSessionInfo session(system);
        const std::string text = osRecordJson(session);
        EXPECT_NE(text.find(R"(,"ann","D","Console"]])"), std::string::npos) << text;
        const auto back = osRecordFromJson<service::WindowsSessionInfo>(text);
        EXPECT_EQ(back.sessionId, id);
        EXPECT_EQ(back.userName, "ann");
        EXPECT_EQ(back.domain, "D");
        EXPECT_EQ(back.winStationName, "Console");
    }
}
