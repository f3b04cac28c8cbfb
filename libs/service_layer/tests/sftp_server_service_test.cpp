// The SFTP server service with the real "watchrun" and the real SFTP server program beside a
// test executable folder, met by OpenSSH's own client tools, with a port redirection service
// of the test's own. The test runs in a private network namespace, so that the ports from
// 10002 are free but for what it holds itself.
#include "ftp/SFTP_Server.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "ftp/PrivateFile.h"
#include "ftp/SftpHostKey.h"
#include "ftp/TransferFileNames.h"
#include "delegate/Signals.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "network/PortRedirectionService.h"
#include "service/ServiceRepository.h"
#include "support/ConsoleLog.h"
#include "support/DescriptorLimit.h"
#include "support/DetectPeers.h"
#include "support/Eventually.h"
#include "support/FailingSync.h"
#include "support/FaultShim.h"
#include "support/FilteredCalls.h"
#include "support/OpenSshClient.h"
#include "support/ServerProgramTools.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/Worker.h"
#include "threading/unix/ProcessTools_unix.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <utility>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

using namespace test_support::server_program;

const bool gInPrivateNetwork = test_support::enterPrivateNetwork();

using service::SFTP_ServerServiceImpl;
using service::ftp::SFTP_Server;

// The command-line words of this test's descendants whose command line holds the text.
std::vector<std::vector<std::string>> processesWith(const std::string& text)
{
    std::vector<std::vector<std::string>> found;
    for (const pid_t process : ownProcessesWith(text))
        found.push_back(commandLineWords(process));
    return found;
}

std::string valueAfter(const std::vector<std::string>& words, const std::string& option)
{
    for (std::size_t at = 0; at + 1 < words.size(); ++at)
        if (words[at] == option)
            return words[at + 1];
    return {};
}

// The SFTP server program that listens at the address, and its launcher.
struct ServerProcesses {
    pid_t program = 0, launcher = 0;
};
ServerProcesses serverAt(const std::string& address)
{
    ServerProcesses found;
    for (const pid_t process : ownProcessesWith(address)) {
        const std::vector<std::string> words = commandLineWords(process);
        (words.size() > 1 && words[1] == "-r" ? found.program : found.launcher) = process;
    }
    return found;
}

bool collected(pid_t process)
{
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

std::string currentUser()
{
    return getpwuid(getuid())->pw_name;
}

class SftpServerServiceTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // Holding every port of the range takes ten thousand descriptors.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }

    void SetUp() override
    {
        ASSERT_TRUE(gInPrivateNetwork) << "no private network namespace";
        mSavedApplicationDirectory = hx::io::Path::mApplicationDirectory;
        mSavedStorageDirectory = hx::io::Path::mApplicationStorageDirectory;
        ::mkdir((app / "bin").c_str(), 0700);
        ASSERT_EQ(0, ::symlink(MELKO_WATCHRUN_PATH, (app / "bin/watchrun").c_str()));
        hx::io::Path::mApplicationStorageDirectory = storeFolder() + "/";
    }
    void TearDown() override
    {
        shutDown();
        hx::io::Path::mApplicationDirectory = mSavedApplicationDirectory;
        hx::io::Path::mApplicationStorageDirectory = mSavedStorageDirectory;
    }

    // One host key for the whole test program: making a 3072-bit key takes a while.
    static std::string storeFolder()
    {
        static test_support::TempFolder store;
        return store.path();
    }
    std::string program() { return app / "bin/dropbear"; }
    void installRealProgram() { ASSERT_EQ(0, ::symlink(MELKO_DROPBEAR_PATH, program().c_str())); }
    void installScript(const std::string& text)
    {
        test_support::writeFile(program(), text);
        ::chmod(program().c_str(), 0700);
    }

    // Creates the service, which starts the program.
    void start()
    {
        hx::io::Path::mApplicationDirectory = app / "bin/";
        rig.create(redirectionWorks);
    }
    void shutDown() { rig.release(); }
    void onWorker(const std::function<void()>& fn) { rig.onWorker(fn); }
    // A first start makes a 3072-bit host key, which two busy cores may take most of a minute for.
    bool listening()
    {
        return test_support::eventually(worker, [&] { return !sftp->localUrl().getServer().empty(); }, 90);
    }
    std::string servedFingerPrint()
    {
        std::string fingerPrint;
        worker.run([&] { fingerPrint = sftp->fingerPrint(); });
        return fingerPrint;
    }
    bool failedWith(hx::ErrorID error)
    {
        return test_support::eventually(worker, [&] { return sftp->lastError() == error; });
    }
    sl::Url localUrl()
    {
        sl::Url url;
        worker.run([&] { url = sftp->localUrl(); });
        return url;
    }

    // The answers of an SFTP server a case uses itself, in their order: answer is its callback.
    bool answered(std::size_t count, int seconds = 20)
    {
        return test_support::eventually(worker, [&] { return answers.size() == count; }, seconds);
    }
    // Such a server of the program beside the test executable, made and initialised on the
    // worker, where it is to go too; its initialisation gave the first answer.
    std::unique_ptr<SFTP_Server> initialisedServer(const service::ftp::SftpHostKey& key)
    {
        hx::io::Path::mApplicationDirectory = app / "bin/";
        std::unique_ptr<SFTP_Server> server;
        worker.run([&] {
            server = std::make_unique<SFTP_Server>(key.keyFile(), key.fingerPrint());
            server->init(answer);
            EXPECT_TRUE(answers.empty()) << "answered inside the call";
        });
        EXPECT_TRUE(answered(1));
        return server;
    }

    test_support::TempFolder app;
    test_support::Worker worker{"main"};
    std::vector<hx::ErrorID> answers;
    const std::function<void(hx::ErrorID)> answer = [this](hx::ErrorID error) { answers.push_back(error); };
    RedirectedService<SFTP_ServerServiceImpl> rig{worker};
    SmartPtr<SFTP_ServerServiceImpl>& sftp = rig.service;
    SmartPtr<ScriptedRedirection>& redirection = rig.redirection;
    Announcements& announcements = rig.announcements;
    bool redirectionWorks = false;

private:
    std::string mSavedApplicationDirectory;
    std::string mSavedStorageDirectory;
};

} // namespace

TEST_F(SftpServerServiceTest, OpenSshsSftpLogsInWithTheLocalUrlListsUploadsAndDownloads)
{
    installRealProgram();
    start();
    ASSERT_TRUE(listening());
    const sl::Url url = localUrl();
    EXPECT_EQ("127.0.0.1", url.getServer());
    EXPECT_EQ("10002", url.getPort());
    EXPECT_EQ(currentUser(), url.getLogin());
    EXPECT_EQ(8u, url.getPassphrase().size());

    test_support::writeFile(app / "up.txt", "sent through sftp\n");
    const test_support::ProgramRun sent = test_support::runSftpBatch(
        app, url, url.getPassphrase(),
        "put " + (app / "up.txt") + " " + (app / "stored.txt") + "\nls -l " + app.path() + "\nget " +
            (app / "stored.txt") + " " + (app / "back.txt") + "\n");
    EXPECT_EQ(0, sent.exitCode) << sent.output;
    EXPECT_NE(std::string::npos, sent.output.find("stored.txt")) << sent.output;
    EXPECT_EQ("sent through sftp\n", test_support::readFile(app / "stored.txt"));
    EXPECT_EQ("sent through sftp\n", test_support::readFile(app / "back.txt"));

    // Another password, another login name and a command instead of the subsystem are refused.
    EXPECT_NE(0, test_support::runSftpBatch(app, url, url.getPassphrase() + "x", "ls /\n").exitCode);
    sl::Url stranger = url;
    stranger.setLogin(currentUser() == "nobody" ? "root" : "nobody");
    EXPECT_NE(0, test_support::runSftpBatch(app, stranger, url.getPassphrase(), "ls /\n").exitCode);
    EXPECT_NE(0, test_support::runWithPassword(app, url.getPassphrase(), "ssh",
                                               {"-p", "10002", QString::fromStdString(url.getLogin() + "@127.0.0.1"),
                                                QString::fromStdString("touch " + (app / "ran"))})
                     .exitCode);
    EXPECT_NE(0, ::access((app / "ran").c_str(), F_OK));
}

// A client that vanishes mid-transfer (its ssh killed, so that the TCP connection ends without
// an SSH close) leaves neither its connection process nor that one's sftp-server behind.
TEST_F(SftpServerServiceTest, AClientThatVanishesMidTransferLeavesNoProcessOfItsConnection)
{
    installRealProgram();
    start();
    ASSERT_TRUE(listening());
    const sl::Url url = localUrl();
    const std::size_t idle = ownProcessesWith("127.0.0.1:10002").size(); // watchrun and the listener
    const std::string big = app / "big.bin", copy = app / "copy.bin";
    test_support::writeFile(big, "");
    ASSERT_EQ(0, ::truncate(big.c_str(), 64 << 20));
    // sftp's ssh is killed once the copy has begun: sftp then ends on its own.
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        struct stat info {};
        while (std::chrono::steady_clock::now() < deadline &&
               (::stat(copy.c_str(), &info) != 0 || info.st_size == 0))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const pid_t ssh : ownProcessesWith("ClearAllForwardings"))
            killed = ::kill(ssh, SIGKILL) == 0 || killed;
    });
    // At 800 kbit/s the copy takes minutes.
    const test_support::ProgramRun cut =
        test_support::runSftpBatch(app, url, url.getPassphrase(), "put " + big + " " + copy + "\n", {"-l", "800"}, 90);
    killer.join();
    ASSERT_TRUE(killed) << cut.output;
    EXPECT_NE(0, cut.exitCode);
    EXPECT_TRUE(test_support::eventually(worker, [&] {
        return ownProcessesWith("/usr/lib/openssh/sftp-server").empty() &&
               ownProcessesWith("127.0.0.1:10002").size() == idle;
    })) << processesWith("127.0.0.1:10002").size() << " processes of the program";
}

namespace {

// A transfer's hidden file as the sending end names it, with the given letters for its random ones.
std::string hiddenName(std::string (*pattern)(const std::string&), const std::string& target, const char* letters)
{
    std::string path = pattern("/desk/" + target);
    path.replace(path.size() - 6, 6, letters);
    return path.substr(std::strlen("/desk/"));
}

} // namespace

// A sender cut off while it swapped a received file for the customer's, or while it sent one,
// leaves hidden files on the desktop that nobody else takes care of: the next start puts the
// customer's file back at its name and removes the rest, and nothing of other names.
TEST_F(SftpServerServiceTest, TheStartPutsBackAFileMovedAsideAndRemovesWhatCutTransfersLeftOnTheDesktop)
{
    test_support::TempFolder desktop;
    const std::string savedDesktop = std::exchange(hx::io::Path::mDesktopDirectory, desktop.path() + "/");
    const std::string aside = hiddenName(&service::ftp::asidePathOf, "name", "Ab3dE9");
    const std::string replacedAside = hiddenName(&service::ftp::asidePathOf, "kept", "Qw12er");
    const std::string partial = hiddenName(&service::ftp::partialPathOf, "big.bin", "Zx9Yw8");
    test_support::writeFile(desktop / aside, "customer's own text");
    test_support::writeFile(desktop / "kept", "the whole received file");
    test_support::writeFile(desktop / replacedAside, "the file it replaced");
    test_support::writeFile(desktop / partial, "half a file");
    const timespec twoHoursAgo[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (desktop / partial).c_str(), twoHoursAgo, 0));
    // another client of this user may be receiving it now
    const std::string livePartial = hiddenName(&service::ftp::partialPathOf, "live.bin", "Lv7Tr4");
    test_support::writeFile(desktop / livePartial, "a file on its way");
    // what has a transfer's name but is no regular file, or a name close to one
    const std::string link = hiddenName(&service::ftp::partialPathOf, "link", "AbCdEf");
    const std::string folder = hiddenName(&service::ftp::asidePathOf, "dir", "AbCdEf");
    const std::string notes = hiddenName(&service::ftp::partialPathOf, "notes", "AbCdEf");
    const std::string unhidden = notes.substr(1);
    const std::string shortRandom = notes.substr(0, notes.size() - 2);
    const std::vector<std::string> others = {unhidden, shortRandom, link, folder, livePartial};
    test_support::writeFile(desktop / unhidden, "not a transfer's");
    test_support::writeFile(desktop / shortRandom, "not a transfer's");
    ASSERT_EQ(0, ::symlink((desktop / unhidden).c_str(), (desktop / link).c_str()));
    ASSERT_EQ(0, ::mkdir((desktop / folder).c_str(), 0700));

    installRealProgram();
    start();
    hx::io::Path::mDesktopDirectory = savedDesktop;

    EXPECT_EQ("customer's own text", test_support::readFile(desktop / "name"));
    EXPECT_EQ("the whole received file", test_support::readFile(desktop / "kept"));
    for (const std::string& gone : {aside, replacedAside, partial})
        EXPECT_NE(0, ::access((desktop / gone).c_str(), F_OK)) << gone;
    for (const std::string& other : others) {
        struct stat info {};
        EXPECT_EQ(0, ::lstat((desktop / other).c_str(), &info)) << other;
    }
}

TEST_F(SftpServerServiceTest, ThePublishedFingerprintIsTheServedKeysAndTheKeyFileReadsAsTheSameKey)
{
    installRealProgram();
    start();
    ASSERT_TRUE(listening());
    const std::string fingerPrint = servedFingerPrint();
    ASSERT_EQ(0u, fingerPrint.rfind("ssh-rsa 3072 ", 0)) << fingerPrint;
    const std::string md5 = fingerPrint.substr(std::string("ssh-rsa 3072 ").size());
    EXPECT_EQ(47u, md5.size());

    const std::string scan = test_support::scannedRsaHostKey("127.0.0.1", "10002");
    EXPECT_EQ("MD5:" + md5, test_support::md5Fingerprint(scan)) << scan << " against " << fingerPrint;

    const auto servers = processesWith("127.0.0.1:10002");
    ASSERT_FALSE(servers.empty());
    const std::string keyFile = valueAfter(servers.front(), "-r");
    ASSERT_FALSE(keyFile.empty());
    struct stat info {};
    ASSERT_EQ(0, ::stat(keyFile.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    EXPECT_EQ(0700u, (::stat(keyFile.substr(0, keyFile.rfind('/')).c_str(), &info), info.st_mode & 0777));
    // dropbearkey prints the public key as "ssh-rsa BASE64 comment".
    const std::string printed = test_support::runProgram("dropbearkey", {"-y", "-f", QString::fromStdString(keyFile)}).output;
    const std::size_t key = printed.find("ssh-rsa ");
    ASSERT_NE(std::string::npos, key) << printed;
    const std::string publicKey = printed.substr(key, printed.find(' ', key + 8) - key);
    EXPECT_NE(std::string::npos, scan.find(publicKey + "\n")) << scan << " against " << publicKey;
    // The stored key is this user's alone.
    ASSERT_EQ(0, ::stat((storeFolder() + "/" + service::ftp::SftpHostKey::cStoreName).c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
}

// Making the key takes up to a second or more; the owner thread, the interface's in the client,
// goes on meanwhile.
TEST_F(SftpServerServiceTest, TheFirstStartMakesItsKeyOffTheOwnerThreadAndServesItOnceMade)
{
    installRealProgram();
    test_support::TempFolder emptyStore;
    hx::io::Path::mApplicationStorageDirectory = emptyStore.path() + "/";
    const std::string keyPath = emptyStore.path() + "/" + service::ftp::SftpHostKey::cStoreName;
    start();
    bool storedWhenCreated = true;
    worker.run([&] { storedWhenCreated = ::access(keyPath.c_str(), F_OK) == 0; });
    EXPECT_FALSE(storedWhenCreated) << "the owner thread waited until the key was made";

    ASSERT_TRUE(listening());
    service::ftp::SftpHostKey stored;
    ASSERT_EQ(hx::NoError, stored.load(keyPath));
    const std::string fingerPrint = servedFingerPrint();
    EXPECT_EQ(stored.fingerPrint(), fingerPrint);
}

// A store in a folder another user may change is neither read nor written: the run serves a key
// of its own, where the file transfer would otherwise stay off until a start elsewhere.
TEST_F(SftpServerServiceTest, AStoreInAFolderAnotherUserMayChangeServesAKeyForTheRunAlone)
{
    installRealProgram();
    test_support::TempFolder store;
    ASSERT_EQ(0, ::chmod(store.path().c_str(), 0777));
    hx::io::Path::mApplicationStorageDirectory = store.path() + "/";
    const std::string keyPath = store.path() + "/" + service::ftp::SftpHostKey::cStoreName;
    ASSERT_EQ(0, ::mkdir(keyPath.substr(0, keyPath.rfind('/')).c_str(), 0700));
    start();
    ASSERT_TRUE(listening());
    EXPECT_FALSE(servedFingerPrint().empty());
    EXPECT_FALSE(test_support::existsNoFollow(keyPath));
}

// A stored key that cannot be read at the start (here: no descriptor left while the service
// looks for it) is still this computer's key: the run serves one of its own, and the stored one
// stays for the next start. The descriptors are back before the key made off the owner thread
// could be stored, as after a passing shortage.
TEST_F(SftpServerServiceTest, AKeyFileUnreadableAtTheStartStaysStoredAndTheRunServesAKeyOfItsOwn)
{
    installRealProgram();
    service::ftp::SftpHostKey stored;
    ASSERT_EQ(hx::NoError, stored.loadOrCreate(storeFolder() + "/" + service::ftp::SftpHostKey::cStoreName));
    const std::string kept = stored.keyFile();
    test_support::TempFolder store;
    hx::io::Path::mApplicationStorageDirectory = store.path() + "/";
    const std::string keyPath = store.path() + "/" + service::ftp::SftpHostKey::cStoreName;
    ASSERT_EQ(0, ::mkdir(keyPath.substr(0, keyPath.rfind('/')).c_str(), 0700));
    test_support::writeFile(keyPath, kept);
    ASSERT_EQ(0, ::chmod(keyPath.c_str(), 0600));
    {
        const test_support::NoDescriptorsLeft full;
        start();
    }
    ASSERT_TRUE(listening());
    EXPECT_FALSE(servedFingerPrint().empty());
    EXPECT_NE(stored.fingerPrint(), servedFingerPrint());
    // (Compared without printing: the key's private half is no test output.)
    EXPECT_TRUE(kept == test_support::readFile(keyPath)) << "the stored key was replaced";
}

// A stored key whose read fails (a disk error, a network home that stops answering) may well be
// whole: the run makes a key of its own and the stored one stays for the next start, as one that
// cannot be opened does, rather than being set aside as damaged and replaced for good.
TEST(SftpHostKeyFile, AKeyFileWhoseReadFailsStaysStoredAndTheRunMakesAKeyOfItsOwn)
{
    test_support::TempFolder store;
    const std::string keyPath = store / "sftp_host_key";
    service::ftp::SftpHostKey stored;
    ASSERT_EQ(hx::NoError, stored.loadOrCreate(keyPath));
    const std::string kept = test_support::readFile(keyPath);
    const test_support::FaultShim shim({"read", 1, 0, "EIO", -1, "sftp_host_key"});
    std::map<std::string, std::string> environment = shim.environment();
    environment["MELKO_CHILD_HOST_KEY"] = keyPath;
    EXPECT_EQ(0, test_support::rerunTestProgram("SftpHostKeyFile.LoadedWhereItsReadsFail", environment));
    EXPECT_GE(shim.changedCalls(), 1);
    // (Compared without printing: the key's private half is no test output.)
    EXPECT_TRUE(kept == test_support::readFile(keyPath)) << "the stored key was replaced";
    EXPECT_FALSE(test_support::existsNoFollow(keyPath + service::ftp::SftpHostKey::cDamagedSuffix));
}

// The child of the test above: it takes the key as the service does at its start.
TEST(SftpHostKeyFile, LoadedWhereItsReadsFail)
{
    const char* path = std::getenv("MELKO_CHILD_HOST_KEY");
    if (!path)
        GTEST_SKIP() << "played by a second process of AKeyFileWhoseReadFailsStaysStoredAndTheRunMakesAKeyOfItsOwn";
    service::ftp::SftpHostKey key;
    const hx::ErrorID stored = key.load(path);
    EXPECT_EQ(hx::NoError, stored == hx::NoError ? stored : key.replaceAfterLoad(stored, path));
    EXPECT_FALSE(key.fingerPrint().empty());
}

// A key file damaged from outside (a home folder copied or restored cut short, a disk error)
// kept the server from starting at every start, and one whose numbers a disk error changed had
// every login fail in the crypto library: it is set aside as it is, and a new key is made and
// served as on a first start, its fingerprint the one published.
TEST_F(SftpServerServiceTest, ADamagedKeyFileIsSetAsideAndANewKeyIsServed)
{
    installRealProgram();
    service::ftp::SftpHostKey whole;
    ASSERT_EQ(hx::NoError, whole.loadOrCreate(storeFolder() + "/" + service::ftp::SftpHostKey::cStoreName));
    const std::string key = whole.keyFile();
    const std::size_t half = key.size() / 2;
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty", ""},
        {"cut in half", key.substr(0, half)},
        {"zeros", std::string(key.size(), '\0')},
        {"second half zeros", key.substr(0, half) + std::string(key.size() - half, '\0')},
        {"a byte of a number changed", key.substr(0, half) + char(key[half] ^ 1) + key.substr(half + 1)},
    };
    for (const auto& [what, content] : damaged) {
        SCOPED_TRACE(what);
        test_support::TempFolder store;
        hx::io::Path::mApplicationStorageDirectory = store.path() + "/";
        const std::string keyPath = store.path() + "/" + service::ftp::SftpHostKey::cStoreName;
        ASSERT_EQ(0, ::mkdir(keyPath.substr(0, keyPath.rfind('/')).c_str(), 0700));
        test_support::writeFile(keyPath, content);
        start();
        ASSERT_TRUE(listening());
        service::ftp::SftpHostKey stored;
        ASSERT_EQ(hx::NoError, stored.load(keyPath));
        const std::string fingerPrint = servedFingerPrint();
        EXPECT_EQ(stored.fingerPrint(), fingerPrint);
        EXPECT_NE(key, stored.keyFile());
        // (Compared without printing: the key's private half is no test output.)
        EXPECT_TRUE(content == test_support::readFile(keyPath + service::ftp::SftpHostKey::cDamagedSuffix));
        const sl::Url url = localUrl();
        const test_support::ProgramRun login = test_support::runSftpBatch(app, url, url.getPassphrase(), "ls /\n");
        EXPECT_EQ(0, login.exitCode) << login.output;
        shutDown();
    }
}

// A key another user knows the private half of is no key of this computer's: one he planted in a
// store he could write (a home handed on by "su" without "-"), or one a link at the name leads
// to, is set aside and a new key served, its fingerprint the one published.
TEST_F(SftpServerServiceTest, APlantedKeyIsSetAsideAndANewKeyIsServed)
{
    installRealProgram();
    service::ftp::SftpHostKey planted;
    test_support::TempFolder his;
    ASSERT_EQ(hx::NoError, planted.loadOrCreate(his / "planted_key"));
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void(const std::string&)> plant;
    };
    const Case cases[] = {
        {"a link to his key file", false,
         [&](const std::string& at) { ASSERT_EQ(0, ::symlink((his / "planted_key").c_str(), at.c_str())); }},
        {"a key file of his", true,
         [&](const std::string& at) {
             test_support::writeFile(at, planted.keyFile());
             ASSERT_EQ(0, ::chown(at.c_str(), 65534, 65534));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0)
            continue; // handing a file to another user needs root
        test_support::TempFolder store;
        hx::io::Path::mApplicationStorageDirectory = store.path() + "/";
        const std::string keyPath = store.path() + "/" + service::ftp::SftpHostKey::cStoreName;
        ASSERT_EQ(0, ::mkdir(keyPath.substr(0, keyPath.rfind('/')).c_str(), 0700));
        c.plant(keyPath);
        start();
        ASSERT_TRUE(listening());
        service::ftp::SftpHostKey served;
        ASSERT_EQ(hx::NoError, served.load(keyPath));
        std::string fingerPrint;
        worker.run([&] { fingerPrint = sftp->fingerPrint(); });
        EXPECT_EQ(served.fingerPrint(), fingerPrint);
        EXPECT_NE(planted.fingerPrint(), fingerPrint);
        EXPECT_TRUE(test_support::existsNoFollow(keyPath + service::ftp::SftpHostKey::cDamagedSuffix));
        shutDown();
    }
}

TEST_F(SftpServerServiceTest, ThePasswordIsInTheProgramsEnvironmentAlone)
{
    installRealProgram();
    start();
    ASSERT_TRUE(listening());
    const std::string password = localUrl().getPassphrase();
    // watchrun and the program it runs
    const auto servers = ownProcessesWith("127.0.0.1:10002");
    ASSERT_EQ(2u, servers.size());
    for (const pid_t server : servers)
        EXPECT_NE(std::string::npos,
                  procFileText("/proc/" + std::to_string(server) + "/environ").find("DROPBEAR_PASSWORD=" + password));
    EXPECT_EQ(std::string::npos, procFileText("/proc/self/environ").find("DROPBEAR_PASSWORD"));
    EXPECT_EQ(nullptr, ::getenv("DROPBEAR_PASSWORD"));
    // A later child of the module inherits nothing of it.
    ASSERT_TRUE(hx::threading::ExecuteProcess("/bin/sh", true,
                                              {"sh", "-c", "env > '" + (app / "later") + "'"}));
    EXPECT_EQ(std::string::npos, test_support::readFile(app / "later").find("DROPBEAR_PASSWORD"));
}

TEST_F(SftpServerServiceTest, TheFirstFreePortFrom10002IsTakenAndAFailedStartNamesItsError)
{
    struct Case {
        const char* name;
        int heldFrom, heldTo; // ports held by the test
        bool realProgram;
        const char* script; // at the program's place when not the real one; null: nothing there
        hx::ErrorID error;
        const char* port; // of the started program, when it starts
    };
    const std::vector<Case> cases = {
        {"two ports taken", 10002, 10004, true, nullptr, hx::NoError, "127.0.0.1:10004"},
        {"every port taken", 10002, 20000, true, nullptr, hx::sl_AddrInUse, nullptr},
        {"exits at once", 0, 0, false, "#!/bin/sh\nexit 0\n", hx::hx_ProcessDoesNotExists, nullptr},
        {"missing program", 0, 0, false, nullptr, hx::hx_ProcessDoesNotExists, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(program().c_str());
        std::vector<std::unique_ptr<HeldPort>> held;
        for (int port = c.heldFrom; port < c.heldTo; ++port) {
            held.push_back(std::make_unique<HeldPort>(port));
            ASSERT_TRUE(held.back()->held) << port;
        }
        if (c.realProgram)
            installRealProgram();
        else if (c.script)
            installScript(c.script);
        start();
        if (c.error == hx::NoError) {
            ASSERT_TRUE(listening());
            EXPECT_EQ(2u, processesWith(c.port).size()) << "watchrun and the program";
        } else {
            ASSERT_TRUE(failedWith(c.error));
            worker.run([&] { EXPECT_TRUE(isEmpty(sftp->localUrl())); });
        }
        shutDown();
        EXPECT_TRUE(processesWith("-E").empty()) << "a program outlived the service";
    }
}

namespace {

// The SFTP server program while "steal" lies beside it: it tells the port it was given in
// "port.txt", waits for "go" and ends, as dropbear does when it finds the port taken.
std::string portStealingProgram()
{
    return std::string(R"(#!/usr/bin/python3
import os, sys, time
here = os.path.dirname(os.path.abspath(__file__))
def at(name): return os.path.join(here, name)
args = sys.argv[1:]
if os.path.exists(at('steal')):
    with open(at('port.tmp'), 'w') as f: f.write(args[args.index('-p') + 1].split(':')[1])
    os.rename(at('port.tmp'), at('port.txt'))
    while not os.path.exists(at('go')): time.sleep(0.01)
    os.remove(at('go'))
    sys.exit(1)
os.execv(')") + MELKO_DROPBEAR_PATH + "', ['dropbear'] + args)\n";
}

} // namespace

// Another program, such as another user's client starting its own SFTP server at the same
// moment, takes the chosen port between the choice and the program's bind: the next free port
// is tried, three at most.
TEST_F(SftpServerServiceTest, APortTakenByAnotherProgramIsSkippedThreeTimesAtMost)
{
    constexpr int kStartsAtMost = 3;
    for (const int steals : {1, kStartsAtMost}) {
        SCOPED_TRACE(steals);
        installScript(portStealingProgram());
        test_support::writeFile(app / "bin/steal", "");
        test_support::ConsoleLog log(hx::LogError);
        start();
        std::vector<std::unique_ptr<HeldPort>> taken;
        for (int round = 0; round < steals; ++round) {
            const std::string portFile = app / "bin/port.txt";
            ASSERT_TRUE(test_support::eventually(worker, [&] { return ::access(portFile.c_str(), F_OK) == 0; }, 90));
            const int port = std::atoi(test_support::readFile(portFile).c_str());
            EXPECT_EQ(SFTP_Server::cFirstPort + round, port);
            ::unlink(portFile.c_str());
            taken.push_back(std::make_unique<HeldPort>(port));
            if (round + 1 == steals && steals < kStartsAtMost)
                ::unlink((app / "bin/steal").c_str());
            test_support::writeFile(app / "bin/go", "");
        }
        if (steals < kStartsAtMost) {
            ASSERT_TRUE(listening());
            EXPECT_EQ(std::to_string(SFTP_Server::cFirstPort + steals), localUrl().getPort());
            const std::string written = log.stop();
            EXPECT_EQ(written.find("ftp server failed"), std::string::npos) << "the waiting start heard of a failure";
        } else {
            ASSERT_TRUE(failedWith(hx::sl_AddrInUse));
        }
        shutDown();
        ::unlink((app / "bin/steal").c_str());
        ::unlink(program().c_str());
    }
}

// The chosen port taken and every later one too: the start ends with sl_AddrInUse and keeps
// neither the program it gave up nor its port, so that no address of it is handed out.
TEST_F(SftpServerServiceTest, ARetryThatFindsNoFreePortLeavesNoProgramBehind)
{
    installScript(portStealingProgram());
    test_support::writeFile(app / "bin/steal", "");
    service::ftp::SftpHostKey key;
    ASSERT_EQ(hx::NoError, key.loadOrCreate(service::ftp::SftpHostKey::defaultPath()));
    std::unique_ptr<SFTP_Server> server = initialisedServer(key);
    ASSERT_FALSE(HasFailure());
    worker.run([&] { server->start(answer); });
    const std::string portFile = app / "bin/port.txt";
    ASSERT_TRUE(test_support::eventually(worker, [&] { return ::access(portFile.c_str(), F_OK) == 0; }, 90));
    // The chosen port last: once it is taken, the next start looks for another.
    std::vector<std::unique_ptr<HeldPort>> held;
    for (int port = SFTP_Server::cEndPort - 1; port >= SFTP_Server::cFirstPort; --port)
        held.push_back(std::make_unique<HeldPort>(port));
    test_support::writeFile(app / "bin/go", "");
    ASSERT_TRUE(answered(2, 90));
    worker.run([&] {
        EXPECT_EQ(answers[1], hx::sl_AddrInUse);
        EXPECT_EQ(server->state(), SFTP_Server::Ready);
        EXPECT_EQ(server->getCurrentPort(), -1);
        EXPECT_TRUE(isEmpty(server->getUrl()));
        server.reset();
    });
}

// Out of descriptors the port search cannot try a port: the start fails for the process's
// shortage, with the system's reason in the log, not for a port in use.
TEST_F(SftpServerServiceTest, AStartWithoutADescriptorLeftIsNoPortInUse)
{
    service::ftp::SftpHostKey key;
    ASSERT_EQ(hx::NoError, key.loadOrCreate(service::ftp::SftpHostKey::defaultPath()));
    test_support::ConsoleLog log(hx::LogError);
    std::unique_ptr<SFTP_Server> server;
    std::vector<hx::ErrorID> answers;
    worker.run([&] {
        server = std::make_unique<SFTP_Server>(key.keyFile(), key.fingerPrint());
        const test_support::NoDescriptorsLeft full;
        server->start([&answers](hx::ErrorID error) { answers.push_back(error); });
    });
    EXPECT_TRUE(test_support::eventually(worker, [&] { return answers.size() == 1; }));
    worker.run([&] {
        EXPECT_EQ(answers, std::vector<hx::ErrorID>{hx::sl_InsufficientRessources});
        server.reset();
    });
    const std::string written = log.stop();
    EXPECT_NE(std::string::npos, written.find(std::strerror(EMFILE))) << written;
}

TEST_F(SftpServerServiceTest, OneServerKeepsItsPasswordAcrossStartsAndExitRemovesTheKeyFile)
{
    installRealProgram();
    service::ftp::SftpHostKey key;
    ASSERT_EQ(hx::NoError, key.loadOrCreate(service::ftp::SftpHostKey::defaultPath()));
    std::unique_ptr<SFTP_Server> server = initialisedServer(key);
    ASSERT_FALSE(HasFailure());
    std::vector<std::string> passwords, keyFiles;
    for (std::size_t start = 0; start < 2; ++start) {
        std::size_t expected = 0; // read where the answers arrive
        worker.run([&] {
            expected = answers.size() + 1;
            server->start(answer);
        });
        ASSERT_TRUE(answered(expected));
        worker.run([&] {
            EXPECT_EQ(hx::NoError, answers.back());
            EXPECT_TRUE(server->isActive());
            passwords.push_back(server->getUrl().getPassphrase());
            const auto servers = processesWith("127.0.0.1:" + std::to_string(server->getCurrentPort()));
            ASSERT_FALSE(servers.empty());
            keyFiles.push_back(valueAfter(servers.front(), "-r"));
        });
    }
    EXPECT_EQ(passwords[0], passwords[1]);
    // A start that replaces one still waiting leaves that one an answer of its own.
    std::size_t expected = 0;
    worker.run([&] {
        expected = answers.size() + 2;
        server->start(answer);
        server->start(answer);
    });
    ASSERT_TRUE(answered(expected));
    EXPECT_EQ((std::vector<hx::ErrorID>{hx::sl_WrongState, hx::NoError}),
              std::vector<hx::ErrorID>(answers.end() - 2, answers.end()));
    worker.run([&] { keyFiles.push_back(valueAfter(processesWith("-r").front(), "-r")); });
    EXPECT_NE(0, ::access(keyFiles[0].c_str(), F_OK)) << "the replaced program's key file stays";
    EXPECT_EQ(0, ::access(keyFiles.back().c_str(), F_OK));
    bool exited = false;
    worker.run([&] {
        EXPECT_EQ((std::map<std::string, std::string>{{"/", "/"}}), server->getFTP2LocalPathsMap());
        server->exit([&] { exited = true; });
        EXPECT_FALSE(server->isInitialized());
        EXPECT_TRUE(isEmpty(server->getUrl()));
    });
    EXPECT_TRUE(test_support::eventually(worker, [&] { return exited; }));
    EXPECT_NE(0, ::access(keyFiles.back().c_str(), F_OK)) << "the key file outlived the exit";
    worker.run([&] { server.reset(); });
}

TEST_F(SftpServerServiceTest, AStartStillWaitingWhenTheServerExitsLeavesItNotInitialised)
{
    installRealProgram();
    service::ftp::SftpHostKey key;
    ASSERT_EQ(hx::NoError, key.loadOrCreate(service::ftp::SftpHostKey::defaultPath()));
    std::unique_ptr<SFTP_Server> server = initialisedServer(key);
    ASSERT_FALSE(HasFailure());
    bool exited = false;
    worker.run([&] {
        server->start(answer);
        server->exit([&] { exited = true; });
    });
    ASSERT_TRUE(answered(2));
    EXPECT_TRUE(test_support::eventually(worker, [&] { return exited; }));
    worker.run([&] {
        EXPECT_EQ(hx::sl_WrongState, answers.back());
        EXPECT_EQ(SFTP_Server::NotInitialized, server->state()) << "the late answer of the start undid the exit";
        EXPECT_FALSE(server->isActive());
    });
    EXPECT_TRUE(test_support::eventually(worker, [&] { return processesWith("-r").empty(); }))
        << "the program of the abandoned start outlived the exit";
    worker.run([&] {
        EXPECT_EQ(SFTP_Server::NotInitialized, server->state()) << "the abandoned start's program undid the exit";
        // Initialised and started anew, the server answers the new start alone.
        server->init(answer);
        server->start(answer);
    });
    ASSERT_TRUE(answered(4));
    EXPECT_EQ(hx::NoError, answers[3]) << "the abandoned start was answered again";
    worker.run([&] { server.reset(); });
}

TEST_F(SftpServerServiceTest, TheForwardingIsAskedWhileTheRedirectionWorksAndAnnouncedOnlyOnChange)
{
    installRealProgram();
    redirectionWorks = true;
    start();
    ASSERT_TRUE(test_support::eventually(worker, [&] { return redirection->asked.size() == 1; }));
    const sl::Url remote("sftp.server.test", 40022);
    worker.run([&] {
        EXPECT_TRUE(redirection->asked.front().equals(sftp->localUrl()));
        announcements.count = 0;
    });
    onWorker([&] { redirection->success(remote); });
    onWorker([&] { redirection->success(remote); });
    worker.run([&] {
        EXPECT_TRUE(sftp->sftpServerUrl().equals(remote));
        EXPECT_EQ(1, announcements.count) << "the same address twice is one change";
    });
    onWorker([&] { redirection->failure(hx::sl_ConnectionClosed); });
    worker.run([&] {
        EXPECT_EQ(hx::sl_ConnectionClosed, sftp->lastError());
        EXPECT_TRUE(isEmpty(sftp->sftpServerUrl()));
        EXPECT_EQ(2, announcements.count);
    });
    onWorker([&] { redirection->success(remote); });
    worker.run([&] {
        EXPECT_EQ(hx::NoError, sftp->lastError());
        EXPECT_EQ(3, announcements.count) << "a success after a failure is a change";
    });
    // A lost connection empties the address silently and asks for nothing.
    onWorker([&] { redirection->setWorking(false); });
    onWorker([&] { redirection->notifyChange(); });
    worker.run([&] {
        EXPECT_TRUE(isEmpty(sftp->sftpServerUrl()));
        EXPECT_EQ(3, announcements.count);
        EXPECT_EQ(1u, redirection->asked.size());
    });
    onWorker([&] { redirection->setWorking(true); });
    worker.run([&] { EXPECT_EQ(2u, redirection->asked.size()); });
}

// A program that the system ends after it listened (as the out-of-memory killer does) takes
// both addresses with it, so that no supporter is sent to a dead port, and a new one listens
// with the same password, until the program ended once more than it is started again.
TEST_F(SftpServerServiceTest, AProgramKilledAfterItListenedTakesItsAddressesAndIsStartedAgainAFewTimes)
{
    installRealProgram();
    redirectionWorks = true;
    start();
    ASSERT_TRUE(test_support::eventually(worker, [&] { return redirection->asked.size() == 1; }));
    const std::string password = localUrl().getPassphrase();
    const sl::Url remote("sftp.server.test", 40022);
    const std::size_t ends = SFTP_ServerServiceImpl::cRestartLimit + 1;
    for (std::size_t end = 1; end <= ends; ++end) {
        SCOPED_TRACE(end);
        onWorker([&] { redirection->success(remote); });
        worker.run([&] { ASSERT_TRUE(sftp->sftpServerUrl().equals(remote)); });
        const ServerProcesses killed = serverAt("127.0.0.1:" + localUrl().getPort());
        ASSERT_NE(0, killed.program);
        ASSERT_NE(0, killed.launcher);
        const int before = rig.announced();
        std::optional<test_support::ConsoleLog> log;
        if (end == ends)
            log.emplace(hx::LogError);
        ASSERT_EQ(0, ::kill(killed.program, SIGKILL));
        if (end < ends) {
            ASSERT_TRUE(test_support::eventually(worker, [&] {
                return redirection->asked.size() == end + 1 && !isEmpty(sftp->localUrl());
            })) << "no new program listens";
            worker.run([&] {
                EXPECT_TRUE(redirection->asked.back().equals(sftp->localUrl()));
                EXPECT_TRUE(isEmpty(sftp->sftpServerUrl())) << "the dead port's address is still offered";
                EXPECT_EQ(password, sftp->localUrl().getPassphrase());
                EXPECT_NE(0, serverAt("127.0.0.1:" + sftp->localUrl().getPort()).program);
            });
        } else {
            const bool failed = failedWith(hx::hx_ProcessDoesNotExists);
            onWorker([] {});
            const std::string written = log->stop();
            ASSERT_TRUE(failed);
            EXPECT_NE(std::string::npos, written.find("The SFTP server program ended")) << written;
            EXPECT_NE(std::string::npos, written.find("it is not started again")) << written;
            onWorker([&] { redirection->success(remote); });
            worker.run([&] {
                EXPECT_TRUE(isEmpty(sftp->localUrl()));
                EXPECT_TRUE(isEmpty(sftp->sftpServerUrl())) << "a late answer brought the address back";
                EXPECT_EQ(ends, redirection->asked.size());
            });
            EXPECT_TRUE(processesWith("-E").empty()) << "a program was started after the last end";
        }
        EXPECT_TRUE(collected(killed.launcher)) << "the ended program was not collected";
        EXPECT_LT(before, rig.announced());
    }
}

// A program started again after an end may listen on another port than the one whose forwarding
// was asked for before: that request's late answers, which concern the dead port, change nothing,
// and the answer for the new port is taken.
TEST_F(SftpServerServiceTest, ALateForwardingOfAnEndedProgramsPortIsNotOffered)
{
    installRealProgram();
    redirectionWorks = true;
    auto firstPortHeld = std::make_unique<HeldPort>(10002);
    ASSERT_TRUE(firstPortHeld->held);
    start();
    ASSERT_TRUE(test_support::eventually(worker, [&] { return redirection->asked.size() == 1; }));
    ASSERT_EQ("10003", localUrl().getPort());
    service::PortRedirectionService::UrlCallback firstAnswer;
    service::PortRedirectionService::FailureCallback firstFailure;
    worker.run([&] {
        firstAnswer = redirection->success;
        firstFailure = redirection->failure;
    });
    firstPortHeld.reset();
    const ServerProcesses killed = serverAt("127.0.0.1:10003");
    ASSERT_NE(0, killed.program);
    ASSERT_EQ(0, ::kill(killed.program, SIGKILL));
    ASSERT_TRUE(test_support::eventually(worker, [&] {
        return redirection->asked.size() == 2 && !isEmpty(sftp->localUrl());
    })) << "no new program listens";
    ASSERT_EQ("10002", localUrl().getPort());
    const sl::Url deadPort("sftp.server.test", 40023), newPort("sftp.server.test", 40022);
    onWorker([&] { firstAnswer(deadPort); });
    worker.run([&] { EXPECT_TRUE(isEmpty(sftp->sftpServerUrl())) << "the dead port's forwarding is offered"; });
    onWorker([&] { redirection->success(newPort); });
    onWorker([&] { firstFailure(hx::sl_ConnectionClosed); });
    worker.run([&] {
        EXPECT_TRUE(sftp->sftpServerUrl().equals(newPort)) << "the earlier request's failure took the address";
        EXPECT_EQ(hx::NoError, sftp->lastError());
    });
}

// The redirection stops working and works again (its server address went and came back, maybe
// another) while the forwarding is asked for: the service asks again, and the tunnel answers each
// request on its own. Once the new request answered, the earlier one's late failure takes neither
// the address nor the service's state, and its late success replaces nothing.
TEST_F(SftpServerServiceTest, LateAnswersOfARequestAskedAgainChangeNothing)
{
    installRealProgram();
    redirectionWorks = true;
    start();
    ASSERT_TRUE(test_support::eventually(worker, [&] { return redirection->asked.size() == 1; }));
    service::PortRedirectionService::UrlCallback firstAnswer;
    service::PortRedirectionService::FailureCallback firstFailure;
    worker.run([&] {
        firstAnswer = redirection->success;
        firstFailure = redirection->failure;
    });
    onWorker([&] { redirection->setWorking(false); });
    onWorker([&] { redirection->setWorking(true); });
    worker.run([&] {
        ASSERT_EQ(2u, redirection->asked.size());
        // The shared redirection knows the service asking again by its callbacks and keeps it once.
        EXPECT_TRUE(hx::delegate::sameCallee(firstAnswer, redirection->success));
        EXPECT_TRUE(hx::delegate::sameCallee(firstFailure, redirection->failure));
    });
    const sl::Url current("10.0.0.6", 40022);
    onWorker([&] { redirection->success(current); });
    const auto expectCurrent = [&](const char* late) {
        worker.run([&] {
            EXPECT_TRUE(sftp->sftpServerUrl().equals(current)) << late << " made it " << sftp->sftpServerUrl().toString();
            EXPECT_EQ(hx::NoError, sftp->lastError()) << late;
        });
    };
    onWorker([&] { firstFailure(hx::hx_UnknownOsNetworkError); });
    expectCurrent("the late failure");
    onWorker([&] { firstAnswer(sl::Url("10.0.0.5", 40023)); });
    expectCurrent("the late success");
}

TEST_F(SftpServerServiceTest, LocalPathsConvertUnderTheRootOnlyWhenTheServerIsInitialised)
{
    start();
    ASSERT_TRUE(failedWith(hx::hx_ProcessDoesNotExists)) << "no program beside the executable";
    worker.run([&] { EXPECT_EQ("", sftp->convertLocalInFTPPath("/Users/anna/Desktop")) << "not initialised"; });
    shutDown();
    installScript("#!/bin/sh\nexec sleep 600\n");
    start();
    ASSERT_TRUE(test_support::eventually(worker, [&] { return !sftp->convertLocalInFTPPath("/").empty(); }));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/Users/anna/Desktop", "///Users/anna/Desktop"},
        {"/home/$USER/~/a b", "///home/$USER/~/a b"},
        {"/", "///"},
        {"docs/a.txt", ""},
        {"nofolder", ""},
        {"/tmp/a\\b", ""},
        {"", ""},
    };
    worker.run([&] {
        for (const auto& [local, ftp] : cases)
            EXPECT_EQ(ftp, sftp->convertLocalInFTPPath(local)) << local;
    });
}

TEST_F(SftpServerServiceTest, AProgramThatNeverListensIsStoppedAfterSixtySecondsOnTheProcessClock)
{
    installScript("#!/bin/sh\nexec sleep 600\n");
    hx::time::test_clock::freeze(true);
    start();
    ASSERT_TRUE(test_support::eventually(worker, [&] { return !processesWith("600").empty(); }));
    worker.run([&] { EXPECT_EQ(hx::NoError, sftp->lastError()); });
    hx::time::test_clock::advance(uint64_t(SFTP_Server::cStartupWaitMs) * 1000 + 1000);
    const bool timedOut = failedWith(hx::sl_TimeOut);
    hx::time::test_clock::freeze(false);
    ASSERT_TRUE(timedOut);
    EXPECT_TRUE(processesWith("600").empty()) << "the program still runs";
}

TEST(SftpServerProgramTest, ABadCommandLineKeyFileOrPasswordEndsTheProgramWithAReason)
{
    test_support::TempFolder folder;
    test_support::writeFile(folder / "short", std::string("\0\0\0\7ssh-rsa\0\0\0\xff", 15));
    test_support::writeFile(folder / "five", std::string("\0\0\0\7ssh-rsa", 11) + std::string(4 * 4, '\0'));
    test_support::writeFile(folder / "zeros", std::string("\0\0\0\7ssh-rsa", 11) + std::string(4 * 5, '\0'));
    struct Case {
        std::string environment, arguments;
        int exitCode;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"DROPBEAR_PASSWORD=x", "-r " + (folder / "short") + " -F -p 127.0.0.1:10002 -E", 1, "no RSA key of six fields"},
        {"DROPBEAR_PASSWORD=x", "-r " + (folder / "five") + " -F -p 127.0.0.1:10002 -E", 1, "no RSA key of six fields"},
        {"DROPBEAR_PASSWORD=x", "-r " + (folder / "zeros") + " -F -p 127.0.0.1:10002 -E", 1, "no usable RSA key"},
        {"DROPBEAR_PASSWORD=x", "-r " + (folder / "missing") + " -p 127.0.0.1:10002", 1, "cannot read"},
        {"", "-r " + (folder / "short") + " -p 127.0.0.1:10002", 64, "DROPBEAR_PASSWORD is not set"},
        {"DROPBEAR_PASSWORD=x", "-r " + (folder / "short") + " -p 10002", 64, "ADDRESS:PORT"},
        {"DROPBEAR_PASSWORD=x", "-r " + (folder / "short") + " -p 127.0.0.1:70000", 64, "are needed"},
        {"DROPBEAR_PASSWORD=x", "-P pidfile -r " + (folder / "short") + " -p 127.0.0.1:1", 64, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string line = "env -u DROPBEAR_PASSWORD " + c.environment + " " + MELKO_DROPBEAR_PATH + " " +
                                 c.arguments;
        const test_support::ProgramRun run = test_support::runProgram("/bin/sh", {"-c", QString::fromStdString(line)});
        EXPECT_EQ(c.exitCode, run.exitCode);
        EXPECT_NE(std::string::npos, run.output.find(c.reason)) << run.output;
    }
}

// Another program took the port between the service's probe and the start: the program ends
// with its own code and reason, and lets go of what it made for listening (the leak check of a
// sanitizer build would end it otherwise).
TEST(SftpServerProgramTest, APortTakenByAnotherProgramEndsTheProgramWithItsReason)
{
    test_support::TempFolder folder;
    service::ftp::SftpHostKey key;
    ASSERT_EQ(hx::NoError, key.loadOrCreate(folder / "host_key"));
    const HeldPort taken(21094);
    ASSERT_TRUE(taken.held);
    const test_support::ProgramRun run = test_support::runProgram(
        MELKO_DROPBEAR_PATH, {"-r", QString::fromStdString(folder / "host_key"), "-F", "-E", "-p", "127.0.0.1:21094"},
        {}, {"DROPBEAR_PASSWORD=x"});
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("dropbear: cannot listen on 127.0.0.1:21094")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("LeakSanitizer")) << run.output;
}

namespace {

// Runs the bash steps beside the SFTP server program listening at the port of 127.0.0.1, once
// it listens; the program's error output goes to the file named by $0, and $program is its id.
// The launcher's words, when given, start the program with its path and arguments.
test_support::ProgramRun runBesideServerProgram(int port, const std::string& steps, const std::string& launcher = "")
{
    test_support::TempFolder folder;
    service::ftp::SftpHostKey key;
    if (key.loadOrCreate(folder / "host_key") != hx::NoError)
        return {};
    // There before the wait for "listening" looks into it: the background shell opens it only
    // when it runs, and a grep of a file not yet there puts its complaint first in the output.
    test_support::writeFile(folder / "errors", "");
    const std::string script =
        "DROPBEAR_PASSWORD=x " + launcher + " '" + MELKO_DROPBEAR_PATH + "' -r '" + (folder / "host_key") +
        "' -F -E -p 127.0.0.1:" + std::to_string(port) + " 2>\"$0\" & program=$!\n"
        "for i in $(seq 100); do grep -q listening \"$0\" && break; sleep 0.1; done\n" + steps +
        "kill $program; wait $program";
    return test_support::runProgram("/bin/bash", {"-c", QString::fromStdString(script),
                                                  QString::fromStdString(folder / "errors")});
}

} // namespace

// Whoever reaches the port (any local user, the supporter through the forwarding) chooses the
// banner that libssh quotes in its error: the terminal that started the client must get no
// control of his from it.
TEST(SftpServerProgramTest, APeersBannerInTheErrorOutputShowsItsControlCharactersEscaped)
{
    const test_support::ProgramRun run = runBesideServerProgram(
        10090, "exec 3<>/dev/tcp/127.0.0.1/10090; read -r served <&3\n"
               "printf '\\033]0;title\\007\\033[2J\\233x\\r\\n' >&3\n"
               "for i in $(seq 100); do grep -q 'key exchange failed' \"$0\" && break; sleep 0.1; done\n"
               "cat \"$0\"\n");
    EXPECT_NE(std::string::npos, run.output.find("(banner: \\x1b]0;title\\x07\\x1b[2J\\x9bx)")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find_first_of("\x1b\x07\r\x9b")) << run.output;
}

// The program out of descriptors as a client comes (its limit lowered to its lowest free one)
// leaves that client in the backlog without trying its accept again and again meanwhile, which
// failed at once each time, kept a processor busy and wrote a line of it each time, and serves
// the client once a descriptor is free, saying once that it accepts again, not at every client.
TEST(SftpServerProgramTest, AnAcceptShortOfDescriptorsWaitsWithoutSpinningAndServesTheClientLater)
{
    const test_support::ProgramRun run = runBesideServerProgram(
        10091,
        "free=0; while [ -e /proc/$program/fd/$free ]; do free=$((free + 1)); done\n"
        "prlimit --pid $program --nofile=$free:\n"
        "exec 3<>/dev/tcp/127.0.0.1/10091\n"
        // The program says that it waits at its second failed accept in a row, which a busy
        // machine may hold up for a while; from then on it is to take no processor.
        "for i in $(seq 100); do grep -q 'accept failed' \"$0\" && break; sleep 0.1; done\n"
        "ticks() { awk '{ print $14 + $15 }' /proc/$program/stat; }\n"
        "before=$(ticks); sleep 0.5; echo \"ticks $(( $(ticks) - before ))\"\n"
        "echo \"failures $(grep -c 'accept failed' \"$0\")\"\n"
        "prlimit --pid $program --nofile=256:; read -r served <&3; echo \"served ${served%%-*}\"\n"
        // What the program says of an accept precedes its next accept: the third client's
        // banner comes after all it says of the second.
        "exec 4<>/dev/tcp/127.0.0.1/10091; read -r next <&4; exec 5<>/dev/tcp/127.0.0.1/10091; read -r last <&5\n"
        "echo \"accepts again $(grep -c 'accepts again' \"$0\") times\"\n");
    const long tick = ::sysconf(_SC_CLK_TCK);
    long ticks = -1, failures = -1;
    std::sscanf(run.output.c_str(), "ticks %ld failures %ld", &ticks, &failures);
    EXPECT_LT(ticks, tick / 4) << "processor time taken while waiting for a descriptor\n" << run.output;
    EXPECT_EQ(failures, 1) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("served SSH")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("accepts again 1 times")) << run.output;
}

// An accept error that lasts (every accept refused, as a filter of the program's calls or a
// security hook refuses them, or failing with an error number that names the socket) was tried
// again at once, over and over, with a line each time: now it is tried again every 100 ms
// without taking the processor, written once, and the program serves on, as the error number
// after a failed accept of the library may come from a later step of its own.
TEST(SftpServerProgramTest, AnAcceptErrorThatLastsTakesNeitherTheProcessorNorTheErrorOutput)
{
    if (test_support::runProgram(MELKO_FAIL_EVERY_ACCEPT_PATH, {"1", "/bin/true"}).exitCode ==
        test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    for (const int error : {EPERM, EINVAL, EBADF}) {
        SCOPED_TRACE(std::strerror(error));
        const test_support::ProgramRun run = runBesideServerProgram(
            10093,
            "{ exec 3<>/dev/tcp/127.0.0.1/10093; } 2>/dev/null\n" // refused by a program that ended
            "ticks() { awk '{ print $14 + $15 }' /proc/$program/stat 2>/dev/null || echo 0; }\n"
            "before=$(ticks); sleep 0.5; echo \"ticks $(( $(ticks) - before ))\"\n"
            "echo \"failures $(grep -c 'accept failed' \"$0\")\"\n"
            "[ -z \"$(ps -p $program -o stat= | grep -v Z)\" ] && echo ended || echo 'runs on'\n",
            std::string(MELKO_FAIL_EVERY_ACCEPT_PATH) + " " + std::to_string(error));
        const long tick = ::sysconf(_SC_CLK_TCK);
        long ticks = -1, failures = -1;
        std::sscanf(run.output.c_str(), "ticks %ld failures %ld", &ticks, &failures);
        EXPECT_LT(ticks, tick / 4) << "processor time taken by the failing accepts\n" << run.output;
        EXPECT_EQ(failures, 1) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("runs on")) << run.output;
        EXPECT_EQ(0, run.exitCode) << run.output;
    }
}

// An accept that failed for the client it was to take (one that went away, or whose handshake
// failed) made the next client wait 100 ms with a line about a retry every 100 ms: the accept is
// now tried again at once (the program is killed at a pause, and the client would go unserved),
// and the pause and its line come only with a second failure in a row, as does the line that it
// accepts again.
TEST(SftpServerProgramTest, OneFailedAcceptIsTriedAgainAtOnceWithoutALine)
{
    if (test_support::runProgram(MELKO_FAIL_EVERY_ACCEPT_PATH, {"--first", "1", "/bin/true"}).exitCode ==
        test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    for (const int error : {ECONNABORTED, EPROTO}) {
        SCOPED_TRACE(std::strerror(error));
        const test_support::ProgramRun run = runBesideServerProgram(
            10094,
            "exec 3<>/dev/tcp/127.0.0.1/10094; read -r served <&3; echo \"served ${served%%-*}\"\n"
            "echo \"failures $(grep -c 'accept failed' \"$0\"), again $(grep -c 'accepts again' \"$0\")\"\n",
            std::string(MELKO_FAIL_EVERY_ACCEPT_PATH) + " --first " + std::to_string(error));
        EXPECT_NE(std::string::npos, run.output.find("served SSH")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("failures 0, again 0")) << run.output;
    }
}

// A starter whose thread had the signals blocked hands that mask on through exec: the program
// still reaps the process of a connection that ended, and ends on each ending signal, instead of
// leaving them pending for the whole run.
TEST(SftpServerProgramTest, ConnectionsAreReapedAndEndingSignalsEndTheProgramAlsoWhenStartedWithThemBlocked)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer runs the program's SIGCHLD handler only once its accept, which "
                    "the signal restarts, returns";
#endif
    const std::string blocking = "python3 -c 'import os, signal, sys; "
                                 "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT, "
                                 "signal.SIGHUP, signal.SIGCHLD}); os.execv(sys.argv[1], sys.argv[1:])'";
    for (const char* signal : {"TERM", "INT", "HUP"}) {
        SCOPED_TRACE(signal);
        const test_support::ProgramRun run = runBesideServerProgram(
            10092,
            std::string("grep -q listening \"$0\" && echo started\n") +
                "exec 3<>/dev/tcp/127.0.0.1/10092; read -r served <&3; exec 3<&-\n"
                "for i in $(seq 50); do [ -z \"$(ps --ppid $program -o stat=)\" ] && break; sleep 0.1; done\n"
                "echo \"zombies $(ps --ppid $program -o stat= | grep -c Z)\"\n"
                "kill -" + signal + " $program\n" +
                "for i in $(seq 50); do kill -0 $program 2>/dev/null || break; sleep 0.1; done\n"
                "kill -0 $program 2>/dev/null && echo 'runs on' && kill -KILL $program\n",
            blocking);
        EXPECT_NE(std::string::npos, run.output.find("started")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("zombies 0")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("runs on")) << run.output;
    }
}

// Under a umask that takes the owner's own bits (277) the key's folder was 0500: a user who is
// no root never had his key stored, and supporters met another key at every start.
TEST(SftpHostKeyTest, TheKeysFolderIsTheOwnersToWriteWhateverTheUmask)
{
    test_support::TempFolder folder;
    service::ftp::SftpHostKey key;
    const mode_t saved = ::umask(0277);
    const hx::ErrorID made = key.loadOrCreate(folder / "keys/host_key");
    ::umask(saved);
    ASSERT_EQ(hx::NoError, made);
    EXPECT_EQ(test_support::modeOf(folder / "keys") & 0777, 0700u);
    EXPECT_EQ(test_support::modeOf(folder / "keys/host_key") & 0777, 0600u);
}

TEST(SftpHostKeyTest, AKeyIsMadeOnceAndAStoreOfAnotherFormIsRefused)
{
    test_support::TempFolder folder;
    const std::string path = folder / "keys/host_key";
    service::ftp::SftpHostKey made, read;
    ASSERT_EQ(hx::NoError, made.loadOrCreate(path));
    ASSERT_EQ(hx::NoError, read.loadOrCreate(path));
    EXPECT_EQ(made.keyFile(), read.keyFile());
    EXPECT_EQ(made.fingerPrint(), read.fingerPrint());
    struct stat info {};
    ::stat(path.c_str(), &info);
    EXPECT_EQ(0600u, info.st_mode & 0777);
    ::stat((folder / "keys").c_str(), &info);
    EXPECT_EQ(0700u, info.st_mode & 0777);

    // The stored key's first fields, each with its big-endian length prefix.
    const auto firstFields = [stored = read.keyFile()](int count) {
        std::size_t end = 0;
        for (int field = 0; field < count; ++field) {
            const auto byte = [&](std::size_t at) { return std::size_t(static_cast<unsigned char>(stored[end + at])); };
            end += 4 + (byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
        }
        return stored.substr(0, end);
    };
    // A key file of one-byte numbers e, n, d, p and q.
    const auto smallKey = [](std::initializer_list<char> numbers) {
        std::string stored("\0\0\0\7ssh-rsa", 11);
        for (char number : numbers)
            stored += std::string("\0\0\0\1", 4) + number;
        return stored;
    };
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"short", std::string("\0\0\0\7ssh-rsa\0\0", 13)},
        {"dss", std::string("\0\0\0\7ssh-dss", 11) + std::string(4 * 5, '\0')},
        {"trailing", read.keyFile() + "x"},
        {"public part only", firstFields(3)},
        {"five fields", firstFields(5)},
        {"seven fields", read.keyFile() + std::string("\0\0\0\1x", 5)},
        {"empty numbers", std::string("\0\0\0\7ssh-rsa", 11) + std::string(4 * 5, '\0')},
        {"last byte changed", read.keyFile().substr(0, read.keyFile().size() - 1) + char(read.keyFile().back() ^ 2)},
        {"equal primes", smallKey({3, 9, 3, 3, 3})},
        {"public exponent one", smallKey({1, 15, 1, 3, 5})},
        {"modulus no product of the primes", smallKey({3, 16, 3, 3, 5})},
        // The private exponent inverts the public one modulo one prime less one, not the other.
        {"private exponent of the first prime only", smallKey({3, 15, 1, 3, 5})},
        {"private exponent of the second prime only", smallKey({3, 15, 1, 5, 3})},
    };
    for (const auto& [name, content] : refused) {
        test_support::writeFile(folder / name, content);
        service::ftp::SftpHostKey key;
        EXPECT_EQ(hx::hx_WrongParameter, key.loadOrCreate(folder / name)) << name;
        EXPECT_TRUE(key.fingerPrint().empty()) << name;
    }
}

// A home that takes no file (full, read-only, or a moment without descriptors), or a store in a
// folder another user may change, where no key is read or written, would otherwise keep the
// file transfer off for the whole run.
TEST(SftpHostKeyTest, AKeyWithoutAPlaceToBeStoredServesThisRunAndIsMadeAnewLater)
{
    test_support::TempFolder folder;
    test_support::writeFile(folder / "file", "");
    ASSERT_EQ(0, ::mkdir((folder / "open").c_str(), 0700));
    ASSERT_EQ(0, ::chmod((folder / "open").c_str(), 0777));
    ASSERT_EQ(0, ::mkdir((folder / "open/keys").c_str(), 0700));
    for (const std::string& nowhere : {folder / "file/inside/key", folder / "open/keys/key"}) {
        SCOPED_TRACE(nowhere);
        service::ftp::SftpHostKey first, second;
        ASSERT_EQ(hx::NoError, first.loadOrCreate(nowhere));
        EXPECT_FALSE(first.fingerPrint().empty());
        EXPECT_FALSE(test_support::existsNoFollow(nowhere));
        ASSERT_EQ(hx::NoError, second.loadOrCreate(nowhere));
        EXPECT_NE(first.fingerPrint(), second.fingerPrint());
    }
}

namespace {

// Binds a local socket at the path and leaves its name there: a name that open() refuses (ENXIO)
// to a process that may read everything.
bool leavesSocketAt(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = listener >= 0 && ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (listener >= 0)
        ::close(listener);
    return bound;
}

} // namespace

// The key's place lies below the home, which comes from the environment: each line about the
// key file names it escaped, so that a line end or a terminal control in it starts no line of
// its own.
TEST(SftpHostKeyTest, TheLinesAboutTheKeyFileNameItEscaped)
{
    const struct {
        const char* what;
        const char* told;
        const char* key; // below the folder
        std::function<void(const std::string& folder)> place;
    } cases[] = {
        {"a link", "is a link", "/key",
         [](const std::string& folder) { ASSERT_EQ(0, ::symlink("/nowhere", (folder + "/key").c_str())); }},
        {"a damaged file", "is kept as", "/key",
         [](const std::string& folder) { test_support::writeFile(folder + "/key", "x"); }},
        {"a folder others may change", "may be changed by another user", "/key",
         [](const std::string& folder) { ASSERT_EQ(0, ::chmod(folder.c_str(), 0777)); }},
        {"no place to store it", "Could not store the SFTP host key", "/file/key",
         [](const std::string& folder) { test_support::writeFile(folder + "/file", ""); }},
        {"a folder", "is no file of this user's", "/key",
         [](const std::string& folder) { ASSERT_EQ(0, ::mkdir((folder + "/key").c_str(), 0700)); }},
        {"a socket, which cannot be opened", "cannot be read (", "/key",
         [](const std::string& folder) { ASSERT_TRUE(leavesSocketAt(folder + "/key")); }},
        {"a damaged file whose place aside is taken", "cannot be set aside (", "/key",
         [](const std::string& folder) {
             test_support::writeFile(folder + "/key", "x");
             const std::string aside = folder + "/key" + service::ftp::SftpHostKey::cDamagedSuffix;
             ASSERT_EQ(0, ::mkdir(aside.c_str(), 0700));
             test_support::writeFile(aside + "/kept", "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempFolder root;
        const std::string folder = root / "x\nLogError:1: forged\x1b[2J";
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
        c.place(folder);
        test_support::ConsoleLog log(hx::LogError);
        // As the service takes it: a key file found damaged is set aside and a new one made.
        service::ftp::SftpHostKey key;
        EXPECT_EQ(hx::NoError, key.replaceAfterLoad(key.load(folder + c.key), folder + c.key));
        const std::string written = log.stop();
        EXPECT_NE(written.find(c.told), std::string::npos) << written;
        EXPECT_EQ(written.find("\nLogError:1: forged"), std::string::npos) << written;
        EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
    }
}

// The key file and the external clients' files are replaced only by a text the disk holds: one
// it cannot make durable would be lost at a power cut under the file's name.
TEST(PrivateFileTest, ATextTheDiskCannotMakeDurableLeavesTheOldFile)
{
    test_support::TempFolder folder;
    const std::string path = folder / "settings.xml";
    test_support::writeFile(path, "old");
    const int failed =
        test_support::exitCodeWhereSyncsFail([&] { return service::writeContentToFile(path, "new") ? 1 : 0; });
    if (failed == test_support::cNoFailingSync)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(0, failed);
    EXPECT_EQ("old", test_support::readFile(path));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.path()), {})) << "a neighbour was left";
}

// Where the file system makes no file without a name, or where one can be given none (without
// /proc, in a chroot or a container that mounts none, its link names it through /proc and fails
// with ENOENT), the new text takes a name beside the file from the start: the file is still
// replaced whole with its mode, and a text the disk cannot make durable leaves the old file and
// nothing beside it.
TEST(PrivateFileTest, WithoutUnnamedFilesOrProcATextStillReplacesTheFileOnlyWhenItIsDurable)
{
    const auto written = [](const std::string& path) { return service::writeContentToFile(path, "new") ? 0 : 1; };
    const struct {
        const char* what;
        bool syncsFail;
        std::function<int(const std::string& path)> writeInChild;
    } rows[] = {
        {"no unnamed files, syncs work", false,
         [&](const std::string& path) {
             return test_support::exitCodeWithoutUnnamedFiles(false, [&] { return written(path); });
         }},
        {"no unnamed files, syncs fail", true,
         [&](const std::string& path) {
             return test_support::exitCodeWithoutUnnamedFiles(true, [&] { return written(path); });
         }},
        {"no /proc", false,
         [&](const std::string& path) {
             return test_support::exitCodeWithCallsAnswered(
                 {__NR_linkat}, [](const seccomp_notif&) { return ENOENT; }, [&] { return written(path); });
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test_support::TempFolder folder;
        const std::string path = folder / "settings.xml";
        test_support::writeFile(path, "old");
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        const int code = row.writeInChild(path);
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(row.syncsFail ? 1 : 0, code);
        EXPECT_EQ(row.syncsFail ? "old" : "new", test_support::readFile(path));
        EXPECT_EQ(row.syncsFail ? 0644u : 0600u, test_support::modeOf(path) & 07777);
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.path()), {})) << "a neighbour was left";
    }
}

// The new text's name has to outlast a power loss as its text does: a shared-property map whose
// save was answered done, or the key file, would come back as it was before. So the folder is
// synced once the file has its name, also where the text takes a name beside the file from the
// start.
TEST(PrivateFileTest, AReplacedFileSyncsItsFolderOnceItHasItsName)
{
    for (const bool withoutUnnamedFiles : {false, true}) {
        SCOPED_TRACE(withoutUnnamedFiles ? "without unnamed files" : "with unnamed files");
        test_support::TempFolder folder;
        const std::string path = folder / "sftp_host_key";
        test_support::writeFile(path, "old");
        const int code = test_support::exitCodeWatchingTheFolderSync(
            folder.path(), withoutUnnamedFiles, [&](const std::atomic<bool>& synced) {
                // The second round is only the named file's case where no unnamed one is made.
                const int unnamed = open(folder.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
                if (unnamed >= 0)
                    close(unnamed);
                if (withoutUnnamedFiles && unnamed >= 0)
                    return 3;
                return !service::writeContentToFile(path, "new") ? 2 : synced ? 0 : 1;
            });
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(0, code) << "1: the folder was not synced after the new file took its name; 3: an unnamed "
                              "file was made where none was to be";
        EXPECT_EQ("new", test_support::readFile(path));
    }
}

// A writer killed once the new text is written but not yet synced (the SFTP host key, the
// external client's files, a shared-property map) leaves the old file, and no file beside it
// that no later start would remove: the new text has no name until it is whole and synced.
// A file system that makes no file without a name leaves the neighbour, as it always did.
TEST(PrivateFileTest, AWriterKilledBeforeItsTextIsSyncedLeavesTheOldFileAndNothingBeside)
{
    test_support::TempFolder folder;
    const int unnamed = open(folder.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed < 0)
        GTEST_SKIP() << "this file system makes no file without a name";
    close(unnamed);
    const std::string path = folder / "sftp_host_key";
    test_support::writeFile(path, "old");
    const int killed = test_support::killedAtFirstSync([&] { service::writeContentToFile(path, "new"); });
    if (killed == test_support::cNoFailingSync)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(1, killed);
    EXPECT_EQ("old", test_support::readFile(path));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.path()), {})) << "a neighbour was left";
}

// The crypto library tears itself down at the process's end: a key still being made on another
// thread then crashed the process instead of letting it end with its own code.
TEST(SftpHostKeyDeathTest, AProcessThatEndsWhileAKeyIsMadeWaitsForItAndEndsWithItsOwnCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process that ends is the test program started again, with a folder of its own.
    test_support::TempFolder folder;
    const std::string path = folder / "host_key";
    // The child ends with its key thread alive, whose crypto-library state the end of the
    // process takes back: a leak check at the end would count it.
    const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string kept = sanitizerOptions ? sanitizerOptions : "";
    ::setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    EXPECT_EXIT(
        {
            // The end of the process goes on for a while after the crypto library's teardown
            // (registered first, so run last), as a program's end does with its other work.
            std::atexit([] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
            // The process ends as the thread begins its second key, after a first one made
            // whole: the second is then being made (the end waits for it) or, when the end
            // came first, refused, and so are the ones after it.
            std::atomic<bool> firstMade{false};
            std::thread([path, &firstMade] {
                service::ftp::SftpHostKey key;
                key.create(path + ".first");
                firstMade = true;
                for (int more = 0; more < 8; ++more)
                    key.create(path);
                // Alive to the end, as a pool thread is: a thread's own end after the library's
                // teardown frees the library's thread state a second time.
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }).detach();
            while (!firstMade)
                std::this_thread::yield();
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    if (sanitizerOptions)
        ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
}
