// The SFTP client service against the product's own SFTP server program, started by the test
// on 127.0.0.1 with a host key and a password of the test's own, through an identity local
// forwarding: the reports and results of uploads and downloads, the host-key check before the
// login, the failures the server or the local side cause, that both ends of a connection send
// without delay, and the shutdown's end of a running transfer. The test runs in a private network
// namespace, so that its ports are its own.
#include "ftp/RunningTransfers.h"
#include "ftp/SFTP_ClientServiceImpl.h"
#include "ftp/SftpConnection.h"
#include "ftp/SftpHostKey.h"
#include "ftp/SftpTransfer.h"
#include "io/Path.h"
#include "support/DetectPeers.h"
#include "support/Eventually.h"
#include "support/FailingSync.h"
#include "support/FilteredCalls.h"
#include "support/FrozenClock.h"
#include "support/Nobody.h"
#include "support/OpenWatch.h"
#include "support/SmallDisk.h"
#include "support/ServerProgramTools.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/TestSshd.h"
#include "support/Worker.h"
#include "threading/unix/UnixTools.h"
#include "time/TestClock.h"

#include <libssh2_sftp.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace test_support::server_program;
using service::SFTP_ClientService;
using service::SFTP_ClientServiceImpl;
using hx::threading::unix_tools::ipv4ListenerExists;
using test_support::TestSshd;

const bool gInPrivateNetwork = test_support::enterPrivateNetwork();
constexpr unsigned cServerPort = 2022;
const char* const cPassword = "test-password";

// The SFTP server program on 127.0.0.1:2022, stopped when it goes.
class OwnSftpServer {
public:
    OwnSftpServer()
    {
        if (mKey.loadOrCreate(mFolder / "store/host_key") != hx::NoError)
            return;
        test_support::writeFile(mFolder / "key", mKey.keyFile());
        ::chmod((mFolder / "key").c_str(), 0600);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DROPBEAR_PASSWORD", cPassword);
        mProgram.setProcessEnvironment(environment);
        mProgram.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProgram.start(MELKO_DROPBEAR_PATH, {"-r", QString::fromStdString(mFolder / "key"), "-F", "-p",
                                             "127.0.0.1:" + QString::number(cServerPort), "-E"});
        test_support::Worker waiter{"waiter"};
        mListening = mProgram.waitForStarted() &&
                     test_support::eventually(waiter, [] { return ipv4ListenerExists(cServerPort); });
    }
    ~OwnSftpServer()
    {
        mProgram.terminate();
        mProgram.waitForFinished();
    }

    bool listening() const { return mListening; }
    const std::string& fingerPrint() const { return mKey.fingerPrint(); }

private:
    test_support::TempFolder mFolder;
    service::ftp::SftpHostKey mKey;
    QProcess mProgram;
    bool mListening = false;
};

// The reports of one transfer as lines, and its one result.
class Outcome {
public:
    SFTP_ClientService::SuccessCallback success()
    {
        return [this] { end("success", hx::NoError); };
    }
    SFTP_ClientService::FailureCallback failure()
    {
        return [this](hx::ErrorID error) { end("failure " + std::to_string(error), error); };
    }
    SFTP_ClientService::FileProgressCallback fileProgress()
    {
        return [this](uint64_t done, uint64_t total, const std::string& path, SFTP_ClientService::KindOfProgress kind) {
            add("file " + std::to_string(done) + " " + std::to_string(total) + " " + path + " " + std::to_string(kind));
        };
    }
    SFTP_ClientService::ByteProgressCallback byteProgress()
    {
        return [this](uint64_t done, uint64_t total) { add("bytes " + std::to_string(done) + " " + std::to_string(total)); };
    }

    bool ended()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEnded;
    }
    hx::ErrorID result()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mResult;
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

private:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(line);
    }
    void end(const std::string& line, hx::ErrorID error)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(line);
        mResult = error;
        mEnded = true;
    }

    std::mutex mMutex;
    std::vector<std::string> mLines;
    hx::ErrorID mResult = hx::NoError;
    bool mEnded = false;
};

std::string currentUser()
{
    return getpwuid(getuid())->pw_name;
}

// The file a Unix socket leaves behind once bound and closed.
void makeSocketFile(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(0, ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    ::close(socket);
}

// One TCP connection of a process: the ports of its two ends, and whether it sends each segment
// at once (TCP_NODELAY).
struct TcpEnds {
    unsigned local;
    unsigned peer;
    bool noDelay;
};

// The TCP connections of a process of this test, this one included, read through a copy of
// each of its descriptors. (The C library's pidfd calls are declared without C linkage.)
std::vector<TcpEnds> tcpConnectionsOf(pid_t process)
{
    std::vector<TcpEnds> found;
    const int handle = int(::syscall(SYS_pidfd_open, process, 0));
    DIR* folder = ::opendir(("/proc/" + std::to_string(process) + "/fd").c_str());
    while (const dirent* entry = handle >= 0 && folder ? ::readdir(folder) : nullptr) {
        const int copy = std::isdigit(static_cast<unsigned char>(entry->d_name[0]))
                             ? int(::syscall(SYS_pidfd_getfd, handle, std::atoi(entry->d_name), 0))
                             : -1;
        sockaddr_in local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        int noDelay = 0;
        socklen_t noDelaySize = sizeof noDelay;
        if (copy >= 0 && ::getsockname(copy, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
            local.sin_family == AF_INET && ::getpeername(copy, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
            ::getsockopt(copy, IPPROTO_TCP, TCP_NODELAY, &noDelay, &noDelaySize) == 0)
            found.push_back({ntohs(local.sin_port), ntohs(peer.sin_port), noDelay != 0});
        if (copy >= 0)
            ::close(copy);
    }
    if (folder)
        ::closedir(folder);
    if (handle >= 0)
        ::close(handle);
    return found;
}

// This process's connections to the server.
std::vector<TcpEnds> clientConnections()
{
    std::vector<TcpEnds> found = tcpConnectionsOf(::getpid());
    const auto elsewhere = [](const TcpEnds& ends) { return ends.peer != cServerPort; };
    found.erase(std::remove_if(found.begin(), found.end(), elsewhere), found.end());
    return found;
}

// The server program's accepted connections, in its processes of this test.
std::vector<TcpEnds> serverConnections()
{
    std::vector<TcpEnds> found;
    for (const pid_t process : ownProcessesWith("127.0.0.1:" + std::to_string(cServerPort)))
        for (const TcpEnds& ends : tcpConnectionsOf(process))
            if (ends.local == cServerPort)
                found.push_back(ends);
    return found;
}

off_t sizeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

std::string octal(mode_t bits)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(bits));
    return text;
}

// The permission bits of a path in octal, "none" when it names nothing.
std::string permissionsOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? octal(info.st_mode & 07777) : "none";
}

// The names in a folder, "." and ".." left out, in the order listed.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    while (const dirent* entry = listing ? ::readdir(listing) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    if (listing)
        ::closedir(listing);
    return names;
}

// A tree "deep" whose one file lies where its path is longer than the system takes, in a folder
// whose own path is not: the folder can be listed, the file in it cannot be examined. The file
// is removed through its folder when the tree goes, as no path reaches it.
class TreeBeyondTheLongestPath {
public:
    explicit TreeBeyondTheLongestPath(const std::string& parent) : mRoot(parent + "/deep")
    {
        std::string folder = mRoot;
        ::mkdir(folder.c_str(), 0755);
        while (folder.size() + 1 + NAME_MAX < PATH_MAX) {
            folder += "/" + std::string(200, 'd');
            ::mkdir(folder.c_str(), 0755);
        }
        mFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(::openat(mFolder, cName.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    ~TreeBeyondTheLongestPath()
    {
        ::unlinkat(mFolder, cName.c_str(), 0);
        ::close(mFolder);
    }
    TreeBeyondTheLongestPath(const TreeBeyondTheLongestPath&) = delete;
    TreeBeyondTheLongestPath& operator=(const TreeBeyondTheLongestPath&) = delete;

    const std::string& root() const { return mRoot; }
    bool complete() const { return ::faccessat(mFolder, cName.c_str(), F_OK, 0) == 0; }

private:
    const std::string cName = std::string(NAME_MAX, 'f');
    std::string mRoot;
    int mFolder = -1;
};

// Written at the file's end with pwrite, not write: an answer to a filtered write that wrote
// itself would wait for its own answer.
void appendTo(const std::string& path, const std::string& text)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat info {};
    EXPECT_TRUE(file >= 0 && ::fstat(file, &info) == 0 &&
                ::pwrite(file, text.data(), text.size(), info.st_size) == ssize_t(text.size()))
        << path;
    ::close(file);
}

// The name the descriptor of this process was opened by, empty for one that is not open.
std::string pathOfDescriptor(int descriptor)
{
    char name[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), name, sizeof name - 1);
    return length > 0 ? std::string(name, std::size_t(length)) : std::string();
}

// A length past what a transfer has read of its source when the source changes, and past
// what a download has asked the server for ahead of it.
constexpr std::size_t cCutPastWhatWasRead = 20 * service::ftp::SftpTransfer::cChunkSize + 7;

void cutPastWhatWasRead(const std::string& source, const std::string&)
{
    EXPECT_EQ(0, ::truncate(source.c_str(), off_t(cCutPastWhatWasRead))) << source;
}

// A folder of the test server's account holding "name", a file of the customer's own, as a
// received file of that name is to replace it.
bool holdsTheCustomersFile(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0755) != 0)
        return false;
    test_support::writeFile(folder + "/name", "customer's own text");
    return ::chown(folder.c_str(), TestSshd::cAccountId, TestSshd::cAccountId) == 0 &&
           ::chown((folder + "/name").c_str(), TestSshd::cAccountId, TestSshd::cAccountId) == 0;
}

// The address of the server program, logged on as the login with the test's password unless
// another is given.
sl::Url_w_SSH_Auth ownServerAddress(const std::string& login, const std::string& fingerPrint,
                                    const std::string& password = cPassword)
{
    sl::Url_w_SSH_Auth address(sl::Url("127.0.0.1", cServerPort));
    address.setLogin(login);
    address.setPassphrase(password);
    address.setServerHostKey(fingerPrint);
    return address;
}

// A transfer run straight over a connection of its own, without the service and its threads.
hx::ErrorID transferredAlone(bool upload, const sl::Url_w_SSH_Auth& address, const std::string& directory,
                             const std::vector<std::string>& entries)
{
    service::ftp::SftpConnection connection;
    if (const hx::ErrorID opened = connection.open(sl::Url("127.0.0.1", cServerPort), address))
        return opened;
    const SFTP_ClientService::TransferInformation order{
        address, QString::fromStdString(directory), entries, [] {}, [](hx::ErrorID) {},
        [](uint64_t, uint64_t, const std::string&, SFTP_ClientService::KindOfProgress) {}, [](uint64_t, uint64_t) {}};
    const std::atomic<bool> stop{false};
    service::ftp::SftpTransfer transfer(connection, order, stop, std::make_shared<bool>(true));
    return upload ? transfer.upload() : transfer.download();
}

class SftpClientServiceTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { sServer = std::make_unique<OwnSftpServer>(); }
    static void TearDownTestSuite() { sServer.reset(); }
    static const OwnSftpServer& server() { return *sServer; }

    void SetUp() override
    {
        ASSERT_TRUE(gInPrivateNetwork) << "no private network namespace";
        ASSERT_TRUE(server().listening());
        mSavedUserDirectory = hx::io::Path::mUserDirectory;
        hx::io::Path::mUserDirectory = home.path() + "/";
        rig.create(true);
    }
    void TearDown() override
    {
        rig.release();
        hx::io::Path::mUserDirectory = mSavedUserDirectory;
    }

    sl::Url_w_SSH_Auth serverAddress(const std::string& password = cPassword) const
    {
        return ownServerAddress(currentUser(), server().fingerPrint(), password);
    }

    // OpenSSH's server on the port, its throwaway account logged on with its password.
    sl::Url_w_SSH_Auth sshdAddress(const TestSshd& sshd, unsigned port) const
    {
        sl::Url_w_SSH_Auth address = serverAddress("throwaway-secret");
        address.setPort(port);
        address.setLogin(TestSshd::cAccount);
        address.setServerHostKey(sshd.fingerPrint());
        return address;
    }

    // Runs the transfer to its end; its reports are in the outcome. One that does not end is
    // stopped with the service before the outcome can go with the caller (the shutdown leaves no
    // report of it to come), and a fresh service takes the rest of the case.
    void transfer(bool upload, Outcome& outcome, const std::string& directory, const std::vector<std::string>& entries,
                  const sl::Url_w_SSH_Auth& address)
    {
        worker.run([&] {
            if (upload)
                rig.service->uploadFiles(address, QString::fromStdString(directory), entries, outcome.success(),
                                         outcome.failure(), outcome.fileProgress(), outcome.byteProgress());
            else
                rig.service->downloadFiles(address, QString::fromStdString(directory), entries, outcome.success(),
                                           outcome.failure(), outcome.fileProgress(), outcome.byteProgress());
        });
        awaitEnd(outcome);
    }
    // Waits for the transfer's end, taking the step at each look, for up to the seconds given.
    void awaitEnd(Outcome& outcome, const std::function<void()>& eachLook = [] {}, int seconds = 20)
    {
        if (test_support::eventually(
                worker,
                [&] {
                    eachLook();
                    return outcome.ended();
                },
                seconds))
            return;
        ADD_FAILURE() << "the transfer did not end";
        rig.release();
        test_support::eventually(worker, [&] { return outcome.ended(); }, 1);
        rig.create(true);
    }
    // The transfer's result, its reports (the result last) into the lines when asked for.
    hx::ErrorID finished(bool upload, const std::string& directory, const std::vector<std::string>& entries,
                         std::vector<std::string>* lines = nullptr)
    {
        Outcome outcome;
        transfer(upload, outcome, directory, entries, serverAddress());
        if (lines)
            *lines = outcome.lines();
        return outcome.result();
    }
    hx::ErrorID upload(const std::string& remoteDirectory, const std::vector<std::string>& entries,
                       std::vector<std::string>* lines = nullptr)
    {
        return finished(true, remoteDirectory, entries, lines);
    }
    hx::ErrorID download(const std::string& localDirectory, const std::vector<std::string>& entries,
                         std::vector<std::string>* lines = nullptr)
    {
        return finished(false, localDirectory, entries, lines);
    }

    // A transfer run straight over a connection of its own in a child, whose chosen calls the
    // answer sees first: 0 for its success, 2 for a file it could not read, 1 and 3 otherwise;
    // cNoCallFilter when no process may filter its own calls here.
    int transferredWithCallsAnswered(bool upload, const std::string& directory, const std::vector<std::string>& entries,
                                     const std::vector<int>& calls, const test_support::CallAnswer& answer) const
    {
        return test_support::exitCodeWithCallsAnswered(calls, answer, [&] {
            const hx::ErrorID result = transferredAlone(upload, serverAddress(), directory, entries);
            return result == hx::NoError ? 0 : result == hx::hx_CouldNotReadFile ? 2 : 3;
        });
    }

    test_support::TempFolder home;
    test_support::TempFolder local;
    test_support::TempFolder remote; // the server shows the whole file system
    test_support::Worker worker{"main"};
    RedirectedService<SFTP_ClientServiceImpl> rig{worker};

private:
    static std::unique_ptr<OwnSftpServer> sServer;
    std::string mSavedUserDirectory;
};

std::unique_ptr<OwnSftpServer> SftpClientServiceTest::sServer;

} // namespace

TEST_F(SftpClientServiceTest, AnUploadReportsCountingThenEachFileAndEachChunk)
{
    const std::string big = local / "big.bin";
    test_support::writeFile(big, std::string(250000, 'x'));
    std::vector<std::string> lines;
    ASSERT_EQ(hx::NoError, upload(remote.path(), {big}, &lines));
    EXPECT_EQ((std::vector<std::string>{"file 1 0 " + big + " 0", "file 0 1 " + big + " 1", "bytes 102400 250000",
                                        "bytes 204800 250000", "bytes 250000 250000", "file 1 1 " + big + " 1",
                                        "success"}),
              lines);
    EXPECT_EQ(std::string(250000, 'x'), test_support::readFile(remote / "big.bin"));

    const std::string empty = local / "empty";
    test_support::writeFile(empty, "");
    ASSERT_EQ(hx::NoError, upload(remote.path(), {empty}, &lines));
    EXPECT_EQ((std::vector<std::string>{"file 1 0 " + empty + " 0", "file 0 1 " + empty + " 1",
                                        "file 1 1 " + empty + " 1", "success"}),
              lines)
        << "a file of 0 bytes has no byte report";

    ASSERT_EQ(hx::NoError, upload(remote / "made", {}, &lines));
    EXPECT_EQ((std::vector<std::string>{"success"}), lines) << "an empty list";
    EXPECT_TRUE(test_support::existsNoFollow(remote / "made")) << "the target is made even for no entries";
}

TEST_F(SftpClientServiceTest, TreesAreCountedBeforeCopyingAndDirectoriesAreMadeOrReused)
{
    test_support::writeFile(local / "ten", "0123456789");
    ::mkdir((local / "tree").c_str(), 0755);
    ::mkdir((local / "tree/empty").c_str(), 0755);
    test_support::writeFile(local / "tree/a", "aaaaa");
    test_support::writeFile(local / "tree/b", "bbbbb");
    ::symlink("/etc", (local / "tree/link").c_str());
    std::vector<std::string> lines;
    ASSERT_EQ(hx::NoError, upload(remote.path(), {local / "ten", local / "tree"}, &lines));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(0u, lines[lines.size() - 2].rfind("file 3 3 " + (local / "tree/"), 0)) << "three files in all";
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bytes 20 20")) << "twenty bytes in all";
    EXPECT_EQ("0123456789", test_support::readFile(remote / "ten"));
    EXPECT_EQ("bbbbb", test_support::readFile(remote / "tree/b"));
    EXPECT_TRUE(test_support::existsNoFollow(remote / "tree/empty"));
    EXPECT_FALSE(test_support::existsNoFollow(remote / "tree/link")) << "links are left out";

    // Again, with other content: the file is overwritten, the directories reused.
    test_support::writeFile(local / "tree/a", "AAA");
    ASSERT_EQ(hx::NoError, upload(remote.path(), {local / "tree"}));
    EXPECT_EQ("AAA", test_support::readFile(remote / "tree/a"));
}

// A folder named by a path that ends in ".." or "." goes into the target under the name of the
// folder it is: "top/sub/.." put top's files beside the target, into the target's own parent, and
// "top/sub/." put sub's straight into the target.
TEST_F(SftpClientServiceTest, AFolderNamedThroughDotOrDotDotGoesIntoTheTargetUnderItsOwnName)
{
    const std::string top = local / "top";
    ASSERT_EQ(0, ::mkdir(top.c_str(), 0755));
    ASSERT_EQ(0, ::mkdir((top + "/sub").c_str(), 0755));
    test_support::writeFile(top + "/file", "top's");
    test_support::writeFile(top + "/sub/inner", "sub's");
    const std::string target = remote / "target";
    ASSERT_EQ(hx::NoError, upload(target, {top + "/sub/..", top + "/sub/.", top + "/sub/../sub/"}));
    EXPECT_EQ(std::vector<std::string>{"target"}, namesIn(remote.path())) << "nothing beside the target";
    EXPECT_EQ("top's", test_support::readFile(target + "/top/file"));
    EXPECT_EQ("sub's", test_support::readFile(target + "/top/sub/inner"));
    EXPECT_EQ("sub's", test_support::readFile(target + "/sub/inner"));
    EXPECT_FALSE(test_support::existsNoFollow(target + "/inner"));
}

// File names are bytes: ones in Latin-1, as an old archive or a stick brings them, ones holding
// backslashes, which separate nothing here, ones as long as the file system takes, and ones in
// UTF-8 with a control that turns the text after it, Arabic or stacked combining marks travel
// both ways under their own names, byte for byte, counted in the totals.
TEST_F(SftpClientServiceTest, TreesNamedInAnotherEncodingWithBackslashesOrWithTheLongestNamesTravelWholeBothWays)
{
    struct Case {
        const char* name;
        std::string folder, inner, file; // the entry, a folder inside it or "", the file
    };
    const std::vector<Case> cases = {
        {"a Latin-1 entry", "M\xfcller", "", "Bericht \xe4.txt"},
        {"a Latin-1 folder inside the entry", "Akten", "\xc4rger", "Bericht.txt"},
        {"a file name of 255 bytes", "lang", "", std::string(255, 'n')},
        {"backslashes inside and at the end of names", "back\\slash\\", "in\\ner", "a\\b\\"},
        {"a control that turns the text after it", "Rechnungen", "", "rechnung\u202Efdp.exe"},
        {"Arabic names and a mark of direction", "\u0645\u0644\u0641\u0627\u062A", "\u200F\u0642\u062F\u064A\u0645",
         "\u062A\u0642\u0631\u064A\u0631 2027.pdf"},
        {"stacked combining marks, composed and decomposed", "Cafe\u0301", "",
         "a\u0301\u0302\u0323 b\u00E9.txt"},
        {"a UTF-8 file name of 255 bytes, 127 letters of two", "lang-utf8", "", [] {
             std::string name;
             for (int letter = 0; letter < 127; ++letter)
                 name += "\u00E4";
             return name + "n";
         }()},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string round = std::to_string(++number);
        const std::string tree = local / ("tree" + round), sent = remote / ("sent" + round),
                          back = local / ("back" + round);
        const std::string path = c.folder + (c.inner.empty() ? "" : "/" + c.inner) + "/" + c.file;
        ::mkdir(tree.c_str(), 0755);
        ::mkdir((tree + "/" + c.folder).c_str(), 0755);
        ::mkdir((tree + "/" + c.folder + "/" + c.inner).c_str(), 0755);
        test_support::writeFile(tree + "/" + path, "Inhalt");
        for (const bool upward : {true, false}) {
            SCOPED_TRACE(upward ? "upload" : "download");
            std::vector<std::string> lines;
            const std::string source = upward ? tree : sent, target = upward ? sent : back;
            ASSERT_EQ(hx::NoError, finished(upward, target, {source + "/" + c.folder}, &lines));
            EXPECT_EQ("Inhalt", test_support::readFile(target + "/" + path));
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ("file 1 1 " + source + "/" + path + " 1", lines[lines.size() - 2]);
            EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bytes 6 6"));
        }
    }
}

TEST_F(SftpClientServiceTest, DownloadsTakeADirectoryByNameOrItsContentsWithAStar)
{
    ::mkdir((remote / "docs").c_str(), 0755);
    ::mkdir((remote / "docs/sub").c_str(), 0755);
    test_support::writeFile(remote / "docs/one", "1");
    test_support::writeFile(remote / "docs/sub/two", "22");
    test_support::writeFile(local / "one", "stays when replaced");
    std::vector<std::string> lines;
    ASSERT_EQ(hx::NoError, download(local / "named", {remote / "docs"}, &lines));
    EXPECT_EQ("1", test_support::readFile(local / "named/docs/one"));
    EXPECT_EQ("22", test_support::readFile(local / "named/docs/sub/two"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bytes 3 3")) << "totals over the tree";
    ASSERT_EQ(hx::NoError, download(local.path(), {remote / "docs*"}));
    EXPECT_EQ("1", test_support::readFile(local / "one"));
    EXPECT_EQ("22", test_support::readFile(local / "sub/two"));
    ASSERT_EQ(hx::NoError, download(local / "empty", {}, &lines));
    EXPECT_EQ((std::vector<std::string>{"success"}), lines);
}

// A downloaded file is made as a plain copy makes it: with the remote file's permission bits
// under the user's umask, so that an owner-only file stays owner-only; a local file it replaces
// keeps its own bits.
TEST_F(SftpClientServiceTest, ADownloadedFileTakesTheRemoteBitsUnderTheUmaskAndAReplacedOneKeepsItsOwn)
{
    struct Case {
        const char* name;
        mode_t remote, umask;
        int replaced; // the bits of the local file it replaces, or -1 for none
        mode_t expected;
    };
    const std::vector<Case> cases = {
        {"owner-only", 0600, 022, -1, 0600},
        {"readable by all", 0644, 022, -1, 0644},
        {"readable by all under an owner-only umask", 0644, 077, -1, 0600},
        {"executable", 0755, 027, -1, 0750},
        {"over an owner-only file", 0644, 022, 0600, 0600},
        {"over a file readable by its group", 0600, 077, 0640, 0640},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "file" + std::to_string(++number);
        test_support::writeFile(remote / name, "remote text");
        ASSERT_EQ(0, ::chmod((remote / name).c_str(), c.remote));
        if (c.replaced >= 0) {
            test_support::writeFile(local / name, "local text");
            ASSERT_EQ(0, ::chmod((local / name).c_str(), mode_t(c.replaced)));
        }
        const mode_t saved = ::umask(c.umask);
        const hx::ErrorID result = download(local.path(), {remote / name});
        ::umask(saved);
        ASSERT_EQ(hx::NoError, result);
        EXPECT_EQ("remote text", test_support::readFile(local / name));
        EXPECT_EQ(octal(c.expected), permissionsOf(local / name));
    }

    // A file in a tree takes the bits its listing shows.
    ASSERT_EQ(0, ::mkdir((remote / "tree").c_str(), 0755));
    test_support::writeFile(remote / "tree/secret", "s");
    ASSERT_EQ(0, ::chmod((remote / "tree/secret").c_str(), 0600));
    ASSERT_EQ(hx::NoError, download(local.path(), {remote / "tree"}));
    EXPECT_EQ("0600", permissionsOf(local / "tree/secret"));
}

namespace {

// The downloads of one remote tree ("tree" with "top" and "sub/deep") as nobody, each into
// "into" of a folder of its own under a umask: into folders the download makes, or into a "tree"
// found there before, as a folder or as a link to a folder elsewhere.
struct UmaskDownload {
    const char* name;
    mode_t umask;
    mode_t found; // the bits of the folder found, 0 for none
    bool foundThroughLink;
    hx::ErrorID result;
    mode_t made; // the bits of each folder the download makes
};
const std::vector<UmaskDownload> cUmaskDownloads = {
    {"usual umask", 022, 0, false, hx::NoError, 0755},
    {"owner-only umask", 077, 0, false, hx::NoError, 0700},
    {"owner may read and search", 0277, 0, false, hx::NoError, 0700},
    {"owner may read", 0377, 0, false, hx::NoError, 0700},
    {"owner may write", 0577, 0, false, hx::NoError, 0700},
    {"group may write", 0257, 0, false, hx::NoError, 0720},
    {"into a read-only folder found", 0277, 0555, false, hx::hx_CouldNotWriteFile, 0},
    {"into a link to a read-only folder", 0277, 0500, true, hx::hx_CouldNotWriteFile, 0},
};

std::string umaskDownloadFolder(const std::string& own, std::size_t number)
{
    return own + "/" + std::to_string(number);
}

} // namespace

// Under a umask that takes the owner's own bits (277) a folder download made its folders 0500
// and could then write none of its files into them: it failed with 100503 where a plain copy
// succeeds. The folders it makes are now the owner's to write, the group and others keeping
// what the umask gave them; a folder found is left as it was, and a link is not followed to
// change its target. Root meets no mode bits, so the downloads run as nobody.
TEST_F(SftpClientServiceTest, TheFoldersADownloadMakesAreTheOwnersToWriteWhateverTheUmask)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(0, ::mkdir((remote / "tree").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir((remote / "tree/sub").c_str(), 0755));
    test_support::writeFile(remote / "tree/top", "t");
    test_support::writeFile(remote / "tree/sub/deep", "d");
    const auto nobodysFolder = [](const std::string& path, mode_t bits) {
        return ::mkdir(path.c_str(), 0700) == 0 && test_support::handFolderTo(path, test_support::cNobody, bits);
    };
    ASSERT_EQ(0, ::chmod(local.path().c_str(), 0755));
    const std::string own = local / "nobody";
    ASSERT_TRUE(nobodysFolder(own, 0700));
    for (std::size_t number = 0; number < cUmaskDownloads.size(); ++number) {
        const UmaskDownload& c = cUmaskDownloads[number];
        const std::string folder = umaskDownloadFolder(own, number);
        ASSERT_TRUE(nobodysFolder(folder, 0755));
        if (c.found == 0)
            continue;
        ASSERT_TRUE(nobodysFolder(folder + "/into", 0755));
        if (!c.foundThroughLink) {
            ASSERT_TRUE(nobodysFolder(folder + "/into/tree", c.found));
            continue;
        }
        ASSERT_TRUE(nobodysFolder(folder + "/elsewhere", c.found));
        ASSERT_EQ(0, ::symlink((folder + "/elsewhere").c_str(), (folder + "/into/tree").c_str()));
        ASSERT_EQ(0, ::lchown((folder + "/into/tree").c_str(), test_support::cNobody, test_support::cNobody));
    }

    const std::string network = "/proc/" + std::to_string(::getpid()) + "/ns/net";
    EXPECT_EQ(0, test_support::rerunTestProgram("SftpDownloadAsNobody.DownloadsTheTreeUnderEachUmask",
                                                {{"MELKO_CHILD_FOLDER", own},
                                                 {"MELKO_CHILD_REMOTE", remote / "tree"},
                                                 {"MELKO_CHILD_NETWORK", network},
                                                 {"MELKO_CHILD_LOGIN", currentUser()},
                                                 {"MELKO_CHILD_HOST_KEY", server().fingerPrint()}}));
    for (std::size_t number = 0; number < cUmaskDownloads.size(); ++number) {
        const UmaskDownload& c = cUmaskDownloads[number];
        SCOPED_TRACE(c.name);
        const std::string folder = umaskDownloadFolder(own, number);
        if (c.found != 0) {
            EXPECT_EQ(octal(c.found), permissionsOf(folder + (c.foundThroughLink ? "/elsewhere" : "/into/tree")));
            continue;
        }
        for (const char* made : {"/into", "/into/tree", "/into/tree/sub"})
            EXPECT_EQ(octal(c.made), permissionsOf(folder + made)) << made;
        EXPECT_EQ("d", test_support::readFile(folder + "/into/tree/sub/deep"));
    }
}

// The child of the test above: it meets the server in the first process's network, as nobody.
TEST(SftpDownloadAsNobody, DownloadsTheTreeUnderEachUmask)
{
    const char* own = std::getenv("MELKO_CHILD_FOLDER");
    if (!own)
        GTEST_SKIP() << "played by a second process of TheFoldersADownloadMakesAreTheOwnersToWriteWhateverTheUmask";
    const int network = ::open(std::getenv("MELKO_CHILD_NETWORK"), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(0, ::setns(network, CLONE_NEWNET)) << std::strerror(errno);
    ::close(network);
    ASSERT_TRUE(test_support::becomeNobody());
    const sl::Url_w_SSH_Auth address =
        ownServerAddress(std::getenv("MELKO_CHILD_LOGIN"), std::getenv("MELKO_CHILD_HOST_KEY"));
    const std::string tree = std::getenv("MELKO_CHILD_REMOTE");
    for (std::size_t number = 0; number < cUmaskDownloads.size(); ++number) {
        const UmaskDownload& c = cUmaskDownloads[number];
        SCOPED_TRACE(c.name);
        const mode_t saved = ::umask(c.umask);
        const hx::ErrorID result = transferredAlone(false, address, umaskDownloadFolder(own, number) + "/into", {tree});
        ::umask(saved);
        EXPECT_EQ(c.result, result);
    }
}

// A downloaded file the disk cannot make durable would be lost at a power cut under the name of
// the file it replaced: the download fails and the old file stays. (The download runs in a
// child process of its own, whose syncs fail, without the service's threads.)
TEST_F(SftpClientServiceTest, ADownloadTheDiskCannotMakeDurableLeavesTheOldFile)
{
    test_support::writeFile(remote / "name", "remote text");
    test_support::writeFile(local / "name", "local text");
    const int failed = test_support::exitCodeWhereSyncsFail([&] {
        return transferredAlone(false, serverAddress(), local.path(), {remote / "name"}) == hx::hx_CouldNotWriteFile ? 0
                                                                                                                   : 1;
    });
    if (failed == test_support::cNoFailingSync)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(0, failed);
    EXPECT_EQ("local text", test_support::readFile(local / "name"));
    EXPECT_EQ(std::vector<std::string>{"name"}, namesIn(local.path()));
}

// A finished download's name has to outlast a power loss as its text does, a new file's as one
// that replaced a local file: the supporter has been told the file arrived.
TEST_F(SftpClientServiceTest, AFinishedDownloadSyncsItsFolderOnceTheFileHasItsName)
{
    test_support::writeFile(remote / "name", "remote text");
    for (const bool replaces : {false, true}) {
        SCOPED_TRACE(replaces ? "replacing a local file" : "a new file");
        std::error_code ignored;
        std::filesystem::remove(local / "name", ignored);
        if (replaces)
            test_support::writeFile(local / "name", "local text");
        const int code = test_support::exitCodeWatchingTheFolderSync(
            local.path(), false, [&](const std::atomic<bool>& synced) {
                if (transferredAlone(false, serverAddress(), local.path(), {remote / "name"}) != hx::NoError)
                    return 2;
                return synced ? 0 : 1;
            });
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(0, code) << "1: the folder was not synced after the file took its name";
        EXPECT_EQ("remote text", test_support::readFile(local / "name"));
    }
}

// A download that fails after some of its files took their names still syncs their folder
// before it ends, so that the names of the files it did receive outlast a power loss.
TEST_F(SftpClientServiceTest, AFailedDownloadSyncsTheFolderOfTheFilesItReceived)
{
    test_support::writeFile(remote / "name", "remote text");
    const int code = test_support::exitCodeWatchingTheFolderSync(
        local.path(), false, [&](const std::atomic<bool>& synced) {
            if (transferredAlone(false, serverAddress(), local.path(), {remote / "name", remote / "absent"}) ==
                hx::NoError)
                return 2;
            return synced ? 0 : 1;
        });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(0, code) << "1: the folder was not synced; 2: the download did not fail";
    EXPECT_EQ("remote text", test_support::readFile(local / "name"));
}

// A download into a disk that fills up on its way fails, leaves the file it would have replaced
// and no part of itself; the files that fit before it stay.
TEST_F(SftpClientServiceTest, ADownloadIntoAFullDiskFailsAndLeavesTheOldFileAlone)
{
    const std::string folder = local / "disk";
    const test_support::SmallDisk disk(folder, "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    test_support::writeFile(remote / "small", "small text");
    test_support::writeFile(remote / "large", std::string(512 * 1024, 'x'));
    test_support::writeFile(folder + "/large", "local text");
    EXPECT_EQ(hx::hx_CouldNotWriteFile, download(folder, {remote / "small", remote / "large"}));
    EXPECT_EQ("small text", test_support::readFile(folder + "/small"));
    EXPECT_EQ("local text", test_support::readFile(folder + "/large"));
    std::vector<std::string> names = namesIn(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"large", "small"}), names);
}

// An upload into a server's disk that fills up on its way fails, leaves the server's file of that
// name as it was and no part of itself; the files that fit before it stay.
TEST_F(SftpClientServiceTest, AnUploadIntoAFullDiskFailsAndLeavesTheServersFileAlone)
{
    const std::string folder = remote / "disk";
    const test_support::SmallDisk disk(folder, "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    test_support::writeFile(local / "small", "small text");
    test_support::writeFile(local / "large", std::string(512 * 1024, 'x'));
    test_support::writeFile(folder + "/large", "server's text");
    EXPECT_EQ(hx::hx_CouldNotWriteFile, upload(folder, {local / "small", local / "large"}));
    EXPECT_EQ("small text", test_support::readFile(folder + "/small"));
    EXPECT_EQ("server's text", test_support::readFile(folder + "/large"));
    std::vector<std::string> names = namesIn(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"large", "small"}), names);
}

TEST_F(SftpClientServiceTest, RemoteTreesAreWalkedWithoutLinksAndAtMost64LevelsDeep)
{
    ::mkdir((remote / "looped").c_str(), 0755);
    test_support::writeFile(remote / "looped/file", "f");
    ::symlink((remote / "looped").c_str(), (remote / "looped/back").c_str());
    std::vector<std::string> lines;
    ASSERT_EQ(hx::NoError, download(local.path(), {remote / "looped"}, &lines));
    EXPECT_EQ("f", test_support::readFile(local / "looped/file"));
    EXPECT_FALSE(test_support::existsNoFollow(local / "looped/back"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bytes 1 1")) << "the link is not measured either";

    std::string deep = remote / "deep";
    for (int level = 0; level < service::ftp::SftpTransfer::cMaxDepth; ++level, deep += "/d")
        ASSERT_EQ(0, ::mkdir(deep.c_str(), 0755));
    EXPECT_EQ(hx::NoError, download(local / "shallow", {remote / "deep"})) << "64 levels";
    ASSERT_EQ(0, ::mkdir(deep.c_str(), 0755));
    EXPECT_EQ(hx::hx_CouldNotReadFile, download(local / "deeper", {remote / "deep"})) << "65 levels";
}

TEST_F(SftpClientServiceTest, EachFailureEndsTheTransferWithItsCode)
{
    test_support::writeFile(local / "first", "first");
    test_support::writeFile(local / "after", "after");
    test_support::writeFile(local / "kept", "kept");
    const TreeBeyondTheLongestPath deep(local.path());
    ASSERT_TRUE(deep.complete());
    struct Case {
        const char* name;
        bool upload;
        std::string directory;
        std::vector<std::string> entries;
        hx::ErrorID error;
    };
    const std::vector<Case> cases = {
        {"remote target without parent", true, remote / "no/such", {local / "first"}, hx::hx_CouldNotOpenDirectory},
        {"missing local entry", true, remote.path(), {local / "first", local / "missing", local / "after"},
         hx::hx_CouldNotOpenFile},
        {"local entry that cannot be examined", true, remote.path(), {deep.root()}, hx::hx_CouldNotReadFile},
        {"remote path that names nothing", false, local.path(), {remote / "missing"}, hx::hx_CouldNotReadFile},
        // Write-only for its owner, root included.
        {"remote file that cannot be read", false, local.path(), {"/proc/sys/vm/drop_caches"},
         hx::hx_UnknownOsNetworkError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        transfer(c.upload, outcome, c.directory, c.entries, serverAddress());
        EXPECT_EQ(c.error, outcome.result());
    }
    EXPECT_EQ("first", test_support::readFile(remote / "first")) << "entries before the failure were uploaded";
    EXPECT_FALSE(test_support::existsNoFollow(remote / "after")) << "entries after it were not";
    EXPECT_FALSE(test_support::existsNoFollow(local / "drop_caches")) << "no local file for an unreadable one";
}

// A FIFO, a socket or a device file holds no file to copy. In a tree it is passed over, neither
// counted nor opened (the server's open of a FIFO would wait for a writer); named as an entry
// it fails the transfer, again without an open: opening a FIFO lets a writer waiting at it go on.
TEST_F(SftpClientServiceTest, EntriesThatAreNeitherFileNorFolderArePassedOverInTreesAndRefusedByName)
{
    for (const bool upward : {true, false}) {
        SCOPED_TRACE(upward ? "upload" : "download");
        const std::string tree = (upward ? local : remote) / "tree", target = (upward ? remote : local) / "target";
        ASSERT_EQ(0, ::mkdir(tree.c_str(), 0755));
        test_support::writeFile(tree + "/file", "12345");
        ASSERT_EQ(0, ::mkfifo((tree + "/fifo").c_str(), 0644));
        test_support::OpenWatch fifoOpens(tree + "/fifo");
        makeSocketFile(tree + "/socket");
        std::vector<std::string> lines;
        ASSERT_EQ(hx::NoError, finished(upward, target, {tree}, &lines));
        EXPECT_EQ("12345", test_support::readFile(target + "/tree/file"));
        EXPECT_FALSE(test_support::existsNoFollow(target + "/tree/fifo"));
        EXPECT_FALSE(test_support::existsNoFollow(target + "/tree/socket"));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ("file 1 1 " + tree + "/file 1", lines[lines.size() - 2]) << "one file in all";
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bytes 5 5"));

        EXPECT_EQ(hx::hx_CouldNotReadFile, finished(upward, target, {tree + "/fifo"})) << "a FIFO by name";
        EXPECT_EQ(hx::hx_CouldNotReadFile, finished(upward, target, {"/dev/null"})) << "a device file by name";
        EXPECT_FALSE(fifoOpens.opened()) << "the FIFO was opened";
    }
    EXPECT_FALSE(test_support::existsNoFollow(local / "target/null"));
}

// A file swapped for a FIFO after the upload had looked at it, as the upload opened it, held the
// transfer's thread for good, waiting for a writer: the upload reads what it opened and checked.
// The upload runs in a child process of its own, without the service's threads, whose opens of
// the file's name are answered by the test.
TEST_F(SftpClientServiceTest, AFileSwappedForAFifoAsTheUploadOpensItHoldsNoTransfer)
{
    const std::string file = local / "file", fifo = local / "fifo";
    test_support::writeFile(file, "12345");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    auto swapped = std::make_shared<std::atomic<bool>>(false);
    const int code = test_support::exitCodeWithCallsAnswered(
        {__NR_openat},
        [file, fifo, swapped](const seccomp_notif& call) {
            if (file == reinterpret_cast<const char*>(static_cast<std::uintptr_t>(call.data.args[1])) &&
                !swapped->exchange(true))
                ::rename(fifo.c_str(), file.c_str());
            return 0;
        },
        [&] {
            service::ftp::SftpConnection connection;
            if (connection.open(sl::Url("127.0.0.1", cServerPort), serverAddress()) != hx::NoError)
                return 4;
            const SFTP_ClientService::TransferInformation order{
                serverAddress(), QString::fromStdString(remote.path()), {file}, [] {}, [](hx::ErrorID) {},
                [](uint64_t, uint64_t, const std::string&, SFTP_ClientService::KindOfProgress) {},
                [](uint64_t, uint64_t) {}};
            const std::atomic<bool> stop{false};
            auto result = std::make_shared<std::promise<hx::ErrorID>>();
            std::future<hx::ErrorID> ended = result->get_future();
            // A held upload keeps its thread until the child ends.
            std::thread([&, result] {
                result->set_value(
                    service::ftp::SftpTransfer(connection, order, stop, std::make_shared<bool>(true)).upload());
            }).detach();
            if (ended.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
                return 1;
            return !swapped->load() ? 3 : ended.get() == hx::hx_CouldNotReadFile ? 0 : 2;
        });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(code, 0) << (code == 1   ? "held by the FIFO"
                           : code == 3 ? "the file was not opened by its name"
                           : code == 4 ? "no connection"
                                       : "not refused as a file that cannot be read");
    EXPECT_FALSE(test_support::existsNoFollow(remote / "file"));
}

// What a source file does after its first chunk has gone: grown, put aside for another file
// or removed, the file the transfer opened still arrives whole as it then was; cut short below
// what was read, the transfer fails rather than deliver a file that never existed, and the
// target keeps its old file; cut short past what was read, or before its first read, it arrives
// as the file now is. The change comes at the transfer's next call of its own on the source (a
// read of the local file) or on its copy (a write of the local partial file).
TEST_F(SftpClientServiceTest, ASourceThatChangesWhileItIsSentArrivesAsItWasOpenedOrFails)
{
    // Larger than what a download reads ahead, so that a change after its first chunk meets reads still to come.
    const std::string original(40 * service::ftp::SftpTransfer::cChunkSize, 'a');
    const std::string grown = original + std::string(100, 'b');
    const std::string cut = original.substr(0, 1000);
    const std::string shortened = original.substr(0, cCutPastWhatWasRead);
    const struct {
        const char* what;
        bool upload;
        void (*change)(const std::string& source, const std::string& other);
        int result; // as the child tells it: 0 success, 2 a file that cannot be read
        bool delivered;
        const std::string* arrives;
        bool beforeTheFirstRead = false;
    } cases[] = {
        {"an upload's source grown", true, [](const std::string& source, const std::string&) { appendTo(source, std::string(100, 'b')); },
         0, true, &grown},
        {"an upload's source replaced", true, [](const std::string& source, const std::string& other) { ::rename(other.c_str(), source.c_str()); }, 0, true,
         &original},
        {"an upload's source removed", true, [](const std::string& source, const std::string&) { ::unlink(source.c_str()); }, 0, true,
         &original},
        {"an upload's source cut short", true, [](const std::string& source, const std::string&) { ::truncate(source.c_str(), 1000); }, 2,
         false, nullptr},
        {"an upload's source cut short before its first read", true,
         [](const std::string& source, const std::string&) { ::truncate(source.c_str(), 1000); }, 0, true, &cut, true},
        {"an upload's source cut short past what was read", true, cutPastWhatWasRead, 0, true, &shortened},
        {"a download's source grown", false, [](const std::string& source, const std::string&) { appendTo(source, std::string(100, 'b')); },
         0, true, &grown},
        {"a download's source replaced", false, [](const std::string& source, const std::string& other) { ::rename(other.c_str(), source.c_str()); }, 0, true,
         &original},
        {"a download's source removed", false, [](const std::string& source, const std::string&) { ::unlink(source.c_str()); }, 0, true,
         &original},
        {"a download's source cut short", false, [](const std::string& source, const std::string&) { ::truncate(source.c_str(), 1000); },
         2, false, nullptr},
        {"a download's source cut short past what was read", false, cutPastWhatWasRead, 0, true, &shortened},
    };
    for (const auto& c : cases) {
        const test_support::TempFolder from, to;
        const std::string source = from / "file", other = from / "other", target = to / "file";
        test_support::writeFile(source, original);
        test_support::writeFile(other, "another file");
        test_support::writeFile(target, "the target's old text");
        const std::string partialStart = to / ".file.melko-part.";
        // The answers run in the child: what they count stays there.
        auto calls = std::make_shared<int>(0);
        const int code = transferredWithCallsAnswered(
            c.upload, to.path(), {source}, {c.upload ? __NR_read : __NR_write}, [&, calls](const seccomp_notif& call) {
                const std::string file = pathOfDescriptor(int(call.data.args[0]));
                const bool ours = c.upload ? file == source : file.rfind(partialStart, 0) == 0;
                // An upload's first read of its source goes before the change, a download's first
                // write of its copy after it.
                if (ours && ++*calls == (c.upload && !c.beforeTheFirstRead ? 2 : 1))
                    c.change(source, other);
                return 0;
            });
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(c.result, code) << c.what;
        const std::string arrived = test_support::readFile(target);
        EXPECT_TRUE((c.delivered ? *c.arrives : "the target's old text") == arrived)
            << c.what << ": " << arrived.size() << " bytes at the target";
        EXPECT_EQ(std::vector<std::string>{"file"}, namesIn(to.path())) << c.what;
    }
}

// The folder a filtered mkdir or mkdirat of this process makes, which the answers read in the
// calling process's own memory.
std::string folderMade(const seccomp_notif& call)
{
#ifdef __NR_mkdir
    if (call.data.nr == __NR_mkdir)
        return reinterpret_cast<const char*>(call.data.args[0]);
#endif
    return call.data.nr == __NR_mkdirat ? reinterpret_cast<const char*>(call.data.args[1]) : "";
}

// A download looks at its source, makes its local folder and only then opens the source: a
// small file swapped there for a larger one in between, and that cut short after the first
// chunk has come, is cut short all the same, its copy no state the file ever had.
TEST_F(SftpClientServiceTest, ADownloadsSourceSwappedForALargerOneBeforeItIsOpenedAndThenCutShortFails)
{
    const test_support::TempFolder from, to;
    const std::string source = from / "file", larger = from / "larger", target = to / "file";
    test_support::writeFile(source, "a small file");
    test_support::writeFile(larger, std::string(40 * service::ftp::SftpTransfer::cChunkSize, 'a'));
    test_support::writeFile(target, "the target's old text");
    const std::string partialStart = to / ".file.melko-part.";
    std::vector<int> calls = {__NR_mkdirat, __NR_write};
#ifdef __NR_mkdir
    calls.push_back(__NR_mkdir);
#endif
    auto written = std::make_shared<bool>(false); // in the child
    const int code = transferredWithCallsAnswered(false, to.path(), {source}, calls, [&, written](const seccomp_notif& call) {
        if (call.data.nr != __NR_write) {
            if (folderMade(call) == to.path())
                ::rename(larger.c_str(), source.c_str());
        } else if (pathOfDescriptor(int(call.data.args[0])).rfind(partialStart, 0) == 0 && !std::exchange(*written, true)) {
            ::truncate(source.c_str(), 1000);
        }
        return 0;
    });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    ASSERT_FALSE(test_support::existsNoFollow(larger)) << "the swap came";
    EXPECT_EQ(2, code);
    const std::string arrived = test_support::readFile(target);
    EXPECT_TRUE(arrived == "the target's old text") << arrived.size() << " bytes at the target";
    EXPECT_EQ(std::vector<std::string>{"file"}, namesIn(to.path()));
}

// A file whose size the system does not tell (0, as for the files of /proc) is no file cut
// short while it is sent: it travels both ways with what its reads give.
// Its bytes, which the count before the transfer did not see, raise the total with them: the
// byte reports told more bytes done than the transfer had in all.
TEST_F(SftpClientServiceTest, AFileOfNoToldSizeTravelsWithWhatItsReadsGive)
{
    const std::string version = test_support::readFile("/proc/version");
    ASSERT_FALSE(version.empty());
    ASSERT_EQ(0, sizeOf("/proc/version"));
    const std::string reported = "bytes " + std::to_string(version.size()) + " " + std::to_string(version.size());
    std::vector<std::string> lines;
    EXPECT_EQ(hx::NoError, upload(remote.path(), {"/proc/version"}, &lines));
    EXPECT_EQ(version, test_support::readFile(remote / "version"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), reported)) << "upload";
    EXPECT_EQ(hx::NoError, download(local.path(), {"/proc/version"}, &lines));
    EXPECT_EQ(version, test_support::readFile(local / "version"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), reported)) << "download";
}

TEST_F(SftpClientServiceTest, TheLoginNeedsThePublishedHostKeyAndThePassword)
{
    sl::Url_w_SSH_Auth otherKey = serverAddress();
    otherKey.setServerHostKey("ssh-rsa 3072 00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff");
    sl::Url_w_SSH_Auth noKey = serverAddress();
    noKey.setServerHostKey("");
    sl::Url_w_SSH_Auth nobodyListens = serverAddress();
    nobodyListens.setPort(2023);
    struct Case {
        const char* name;
        sl::Url_w_SSH_Auth address;
        hx::ErrorID error;
    };
    const std::vector<Case> cases = {
        {"another host key", otherKey, hx::sl_ServerCertificateCorrupted},
        {"no published key", noKey, hx::sl_ServerCertificateCorrupted},
        {"wrong password", serverAddress("wrong"), hx::sl_SessionNotAuthenticated},
        {"nothing listens", nobodyListens, hx::sl_ConnectionRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        transfer(false, outcome, local.path(), {remote.path()}, c.address);
        EXPECT_EQ(c.error, outcome.result());
        EXPECT_EQ(1u, outcome.lines().size()) << "no report before the failure";
    }
}

TEST_F(SftpClientServiceTest, AServerThatOffersNoPasswordLoginIsUnsupported)
{
    TestSshd sshd(2024);
    ASSERT_TRUE(sshd.listening());
    sl::Url_w_SSH_Auth address = serverAddress();
    address.setPort(2024);
    address.setServerHostKey(sshd.fingerPrint());
    Outcome outcome;
    transfer(false, outcome, local.path(), {remote.path()}, address);
    EXPECT_EQ(hx::sl_UnsupportedProtocol, outcome.result());
}

TEST_F(SftpClientServiceTest, OpenSshsServerTakesTheSameTransfersAndRefusesAWrongPassword)
{
    if (!TestSshd::passwordLoginsPossible())
        GTEST_SKIP() << "needs root: sshd's password login";
    TestSshd sshd(2025, "throwaway-secret");
    ASSERT_TRUE(sshd.listening());
    sl::Url_w_SSH_Auth address = sshdAddress(sshd, 2025);
    test_support::writeFile(local / "sent", std::string(250000, 's'));
    Outcome sent;
    transfer(true, sent, sshd.home() + "/inbox", {local / "sent"}, address);
    EXPECT_EQ(hx::NoError, sent.result()) << sent.lines().back();
    EXPECT_TRUE(std::string(250000, 's') == test_support::readFile(sshd.home() + "/inbox/sent"));
    Outcome fetched;
    transfer(false, fetched, local / "back", {sshd.home() + "/inbox*"}, address);
    EXPECT_EQ(hx::NoError, fetched.result());
    EXPECT_TRUE(std::string(250000, 's') == test_support::readFile(local / "back/sent"));

    address.setPassphrase("wrong");
    Outcome refused;
    transfer(true, refused, sshd.home(), {}, address);
    EXPECT_EQ(hx::sl_SessionNotAuthenticated, refused.result());
}

// A listing that fails is no end of the listing: the tree would pass for complete without
// the entries it did not show.
TEST_F(SftpClientServiceTest, ARemoteListingThatFailsEndsTheDownloadWithACouldNotRead)
{
    if (!TestSshd::passwordLoginsPossible())
        GTEST_SKIP() << "needs root: sshd's password login";
    TestSshd sshd(2026, "throwaway-secret", "-P readdir");
    ASSERT_TRUE(sshd.listening());
    sl::Url_w_SSH_Auth address = sshdAddress(sshd, 2026);
    ::mkdir((local / "tree").c_str(), 0755);
    test_support::writeFile(local / "tree/file", "f");
    Outcome sent;
    transfer(true, sent, sshd.home(), {local / "tree"}, address);
    ASSERT_EQ(hx::NoError, sent.result()) << "an upload lists nothing remote";

    Outcome fetched;
    transfer(false, fetched, local / "back", {sshd.home() + "/tree"}, address);
    EXPECT_EQ(hx::hx_CouldNotReadFile, fetched.result());
}

// The start of a relay in front of sftp-server, run by the server's account as its SFTP server
// program: it passes the client's requests on; what it does with the answers follows.
const std::string cRelayStart = R"PY(
import os, pathlib, subprocess, sys, threading
server = subprocess.Popen(['/usr/lib/openssh/sftp-server'], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

def requests():
    while True:
        data = sys.stdin.buffer.read1(65536)
        if not data:
            break
        server.stdin.write(data)
        server.stdin.flush()
    server.stdin.close()

threading.Thread(target=requests, daemon=True).start()
)PY";

// The command that runs the relay with the arguments, written into the folder for the account.
std::string relayCommand(const test_support::TempFolder& tools, const std::string& relay, const std::string& arguments = "")
{
    EXPECT_EQ(0, ::chmod(tools.path().c_str(), 0755));
    test_support::writeFile(tools / "relay.py", relay);
    EXPECT_EQ(0, ::chmod((tools / "relay.py").c_str(), 0644)) << "the account reads it under any umask";
    return "/usr/bin/python3 " + (tools / "relay.py") + " " + arguments;
}

// A relay that renames the entry "..Zx" of every listing "../x": a name no real directory can
// hold.
const std::string cSlashedNameRelay = cRelayStart + R"PY(
def exactly(n):
    data = server.stdout.read(n)
    if len(data) < n:
        sys.exit(0)
    return data

while True:
    head = exactly(4)
    packet = exactly(int.from_bytes(head, 'big'))
    if packet[0] == 104:  # SSH_FXP_NAME
        packet = packet.replace(b'..Zx', b'../x')
    sys.stdout.buffer.write(head + packet)
    sys.stdout.buffer.flush()
)PY";

// A listing that names an entry "../x" shows a tree that cannot be: the download ends with a
// could-not-read instead of filing the entry that path leads to.
TEST_F(SftpClientServiceTest, AListedNameWithASlashEndsTheDownloadWithACouldNotRead)
{
    if (!TestSshd::passwordLoginsPossible())
        GTEST_SKIP() << "needs root: sshd's password login";
    test_support::TempFolder tools;
    TestSshd sshd(2033, "throwaway-secret", "", relayCommand(tools, cSlashedNameRelay));
    ASSERT_TRUE(sshd.listening());
    ASSERT_EQ(0, ::mkdir((sshd.home() + "/tree").c_str(), 0755));
    test_support::writeFile(sshd.home() + "/tree/..Zx", "listed");
    test_support::writeFile(sshd.home() + "/x", "beside the tree");

    Outcome fetched;
    transfer(false, fetched, local / "back", {sshd.home() + "/tree"}, sshdAddress(sshd, 2033));
    EXPECT_EQ(hx::hx_CouldNotReadFile, fetched.result());
    EXPECT_EQ(std::vector<std::string>{}, namesIn(local / "back/tree"));
}

// A server can report a write error only when the file is closed (a full disk or a quota that
// the server's file system shows at close): a close it refuses leaves the upload unfinished.
TEST_F(SftpClientServiceTest, AnUploadWhoseRemoteCloseIsRefusedFailsBeforeTheFileCounts)
{
    if (!TestSshd::passwordLoginsPossible())
        GTEST_SKIP() << "needs root: sshd's password login";
    TestSshd sshd(2027, "throwaway-secret", "-P close");
    ASSERT_TRUE(sshd.listening());
    sl::Url_w_SSH_Auth address = sshdAddress(sshd, 2027);
    const std::string sent = local / "sent";
    test_support::writeFile(sent, "sent");
    Outcome outcome;
    transfer(true, outcome, sshd.home(), {sent}, address);
    EXPECT_EQ((std::vector<std::string>{"file 1 0 " + sent + " 0", "file 0 1 " + sent + " 1", "bytes 4 4",
                                        "failure " + std::to_string(hx::hx_CouldNotWriteFile)}),
              outcome.lines());
}

// A received file takes the place of the customer's file of the same name only once it is
// whole: an upload whose write, close or renaming the server refuses (as a full disk refuses
// the write or the close) fails as before, and leaves the old file as it was and nothing beside
// it; a complete one replaces it, also on a server that renames onto no existing name.
TEST_F(SftpClientServiceTest, AnUploadReplacesAFileOfTheSameNameOnlyOnceItIsWhole)
{
    if (!TestSshd::passwordLoginsPossible())
        GTEST_SKIP() << "needs root: sshd's password login";
    const std::string sent = local / "name";
    test_support::writeFile(sent, std::string(250000, 'n'));
    struct Case {
        const char* refused;
        unsigned port;
    };
    for (const Case& c : {Case{"write", 2028}, Case{"close", 2029}, Case{"rename", 2030}}) {
        SCOPED_TRACE(c.refused);
        TestSshd sshd(c.port, "throwaway-secret", std::string("-P ") + c.refused);
        ASSERT_TRUE(sshd.listening());
        const std::string inbox = sshd.home() + "/inbox";
        ASSERT_TRUE(holdsTheCustomersFile(inbox));
        Outcome outcome;
        transfer(true, outcome, inbox, {sent}, sshdAddress(sshd, c.port));
        EXPECT_EQ(hx::hx_CouldNotWriteFile, outcome.result());
        EXPECT_TRUE("customer's own text" == test_support::readFile(inbox + "/name"));
        EXPECT_EQ(std::vector<std::string>{"name"}, namesIn(inbox));
    }

    test_support::writeFile(remote / "name", "customer's own text");
    ASSERT_EQ(hx::NoError, upload(remote.path(), {sent}));
    EXPECT_TRUE(std::string(250000, 'n') == test_support::readFile(remote / "name"));
    EXPECT_EQ(std::vector<std::string>{"name"}, namesIn(remote.path()));

    ASSERT_EQ(0, ::mkdir((remote / "folder").c_str(), 0755));
    test_support::writeFile(local / "folder", "f");
    EXPECT_EQ(hx::hx_UnknownOsNetworkError, upload(remote.path(), {local / "folder"})) << "a folder at the name";
    EXPECT_EQ(std::vector<std::string>{}, namesIn(remote / "folder"));
}

// A received file is synced by the server before it takes the name of the customer's file: else
// a power loss soon after leaves an empty file there and the old one gone. The server program
// names its requests in a log of the test's; one that refuses the sync still gets the file, as
// before.
TEST_F(SftpClientServiceTest, AnUploadIsSyncedByTheServerBeforeItTakesTheName)
{
    if (!TestSshd::passwordLoginsPossible())
        GTEST_SKIP() << "needs root: sshd's password login";
    const std::string sent = local / "name";
    test_support::writeFile(sent, std::string(250000, 'n'));
    test_support::TempFolder logs;
    ASSERT_EQ(0, ::chmod(logs.path().c_str(), 0777));
    struct Case {
        const char* server;
        std::string options;
        bool synced;
        unsigned port;
    };
    for (const Case& c : {Case{"that syncs", "", true, 2031}, Case{"that refuses to sync", "-P fsync ", false, 2032}}) {
        SCOPED_TRACE(c.server);
        const std::string requests = logs / std::to_string(c.port);
        TestSshd sshd(c.port, "throwaway-secret", c.options + "-e -l VERBOSE 2>>" + requests);
        ASSERT_TRUE(sshd.listening());
        const std::string inbox = sshd.home() + "/inbox";
        ASSERT_TRUE(holdsTheCustomersFile(inbox));
        Outcome outcome;
        transfer(true, outcome, inbox, {sent}, sshdAddress(sshd, c.port));
        EXPECT_EQ(hx::NoError, outcome.result());
        EXPECT_TRUE(std::string(250000, 'n') == test_support::readFile(inbox + "/name"));
        const std::string log = test_support::readFile(requests);
        const std::size_t synced = log.find("fsync \"" + inbox + "/.name.melko-part.");
        const std::size_t renamed = log.find("rename old \"" + inbox + "/");
        ASSERT_NE(std::string::npos, renamed) << log;
        EXPECT_EQ(c.synced, synced < renamed) << log;
    }
}

// The customer chose who may read a file; a received file that replaces it keeps that choice,
// while one under a new name gets the server's own bits for a new file.
TEST_F(SftpClientServiceTest, AnUploadThatReplacesAFileKeepsItsPermissionBits)
{
    // The server program took this process's umask when the suite started it.
    const mode_t serverUmask = ::umask(022);
    ::umask(serverUmask);
    struct Case {
        const char* name;
        int replaced; // the bits of the remote file it replaces, or -1 for none
        mode_t expected;
    };
    const std::vector<Case> cases = {
        {"over an owner-only file", 0600, 0600},
        {"over a file readable by its group", 0640, 0640},
        {"over a file without write permission", 0444, 0444},
        {"under a new name", -1, mode_t(0644 & ~serverUmask)},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "file" + std::to_string(++number);
        test_support::writeFile(local / name, "new text");
        if (c.replaced >= 0) {
            test_support::writeFile(remote / name, "customer's own text");
            ASSERT_EQ(0, ::chmod((remote / name).c_str(), mode_t(c.replaced)));
        }
        ASSERT_EQ(hx::NoError, upload(remote.path(), {local / name}));
        EXPECT_EQ("new text", test_support::readFile(remote / name));
        EXPECT_EQ(octal(c.expected), permissionsOf(remote / name));
    }
}

TEST_F(SftpClientServiceTest, AFailedForwardingIsReportedAndAShutDownServiceStartsNothing)
{
    Outcome refused;
    worker.run([&] { rig.redirection->localFailure = hx::sl_ConnectionClosed; });
    transfer(true, refused, remote.path(), {}, serverAddress());
    EXPECT_EQ(hx::sl_ConnectionClosed, refused.result());

    worker.run([&] { rig.redirection->localFailure = hx::NoError; });
    Outcome late;
    worker.run([&] {
        rig.service->uploadFiles(serverAddress(), QString::fromStdString(remote / "late"), {}, late.success(),
                                 late.failure(), late.fileProgress(), late.byteProgress());
        rig.service->onShutdownBegin();
    });
    for (int turn = 0; turn < 5; ++turn)
        worker.run([] {});
    EXPECT_TRUE(late.lines().empty());
    EXPECT_FALSE(test_support::existsNoFollow(remote / "late"));
}

// A transfer has one request in flight: an end that held back the short last segment of a
// request or an answer until the other acknowledged the one before (Nagle) would stall every
// request for the other's delayed acknowledgement.
TEST_F(SftpClientServiceTest, BothEndsOfAnSftpConnectionSendEachSegmentAtOnce)
{
    service::ftp::SftpConnection connection;
    ASSERT_EQ(hx::NoError, connection.open(sl::Url("127.0.0.1", cServerPort), serverAddress()));
    const std::vector<TcpEnds> client = clientConnections();
    ASSERT_EQ(1u, client.size());
    EXPECT_TRUE(client[0].noDelay) << "the client";
    // Connections of earlier cases may still be ending in their processes.
    const std::vector<TcpEnds> server = serverConnections();
    ASSERT_FALSE(server.empty());
    for (const TcpEnds& ends : server)
        EXPECT_TRUE(ends.noDelay) << "the server's end towards port " << ends.peer;
}

// A transfer that runs when the service shuts down ends at its next chunk, before the shutdown
// returns: nothing of it outlives the service, as a process that ends after its services tears
// down the libraries a transfer calls. It fails as others do, and the file it did not finish
// goes, while the one of the same name that was there before stays.
TEST_F(SftpClientServiceTest, AShutdownEndsARunningTransferAtItsNextChunkBeforeItReturns)
{
    const std::string big = local / "big.bin";
    // A hole: nothing to read from disk, and far from sent when the shutdown comes.
    const off_t size = off_t(1) << 30;
    const int file = ::open(big.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(0, ::ftruncate(file, size));
    ::close(file);
    test_support::writeFile(remote / "big.bin", "customer's own text");
    Outcome outcome;
    worker.run([&] {
        rig.service->uploadFiles(serverAddress(), QString::fromStdString(remote.path()), {big}, outcome.success(),
                                 outcome.failure(), outcome.fileProgress(), outcome.byteProgress());
    });
    const auto partialSize = [&] {
        const std::vector<std::string> names = namesIn(remote.path());
        const auto partial = std::find_if(names.begin(), names.end(), [](const std::string& name) { return name[0] == '.'; });
        return partial == names.end() ? -1 : sizeOf(remote / *partial);
    };
    ASSERT_TRUE(test_support::eventually(worker, [&] { return partialSize() > 0; }));
    worker.run([&] { rig.service->onShutdownBegin(); });
    EXPECT_TRUE(clientConnections().empty()) << "the transfer's connection outlived the shutdown";
    ASSERT_TRUE(test_support::eventually(worker, [&] { return outcome.ended(); }));
    EXPECT_EQ(hx::sl_ObjectIsFinishing, outcome.result());
    EXPECT_TRUE("customer's own text" == test_support::readFile(remote / "big.bin"));
    EXPECT_EQ(std::vector<std::string>{"big.bin"}, namesIn(remote.path()));
}

// A tree of folders alone holds no chunk to stop at: the shutdown still ends its transfer, both
// ways, at the next folder, rather than wait out its time for a transfer that then runs on past
// it and makes the rest of the folders; so too for folders the order names one by one.
TEST_F(SftpClientServiceTest, AShutdownEndsATransferOfFoldersAloneAtItsNextFolder)
{
    constexpr std::size_t cFolders = 2000;
    const struct {
        const char* what;
        bool upward;
        bool eachNamed; // the order names the tree's folders rather than the tree
    } rows[] = {{"up", true, false}, {"down", false, false}, {"each", false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string tree = (row.upward ? local : remote) / row.what;
        const std::string arrived = (row.upward ? remote : local) / row.what;
        ASSERT_EQ(0, ::mkdir(tree.c_str(), 0755));
        std::vector<std::string> paths;
        for (std::size_t folder = 0; folder < cFolders; ++folder) {
            paths.push_back(tree + "/" + std::to_string(folder));
            ASSERT_EQ(0, ::mkdir(paths.back().c_str(), 0755));
        }
        if (row.eachNamed)
            ASSERT_EQ(0, ::mkdir(arrived.c_str(), 0755));
        else
            paths = {tree};
        Outcome outcome;
        worker.run([&] {
            const std::string target = row.eachNamed ? arrived : (row.upward ? remote : local).path();
            if (row.upward)
                rig.service->uploadFiles(serverAddress(), QString::fromStdString(target), paths, outcome.success(),
                                         outcome.failure(), outcome.fileProgress(), outcome.byteProgress());
            else
                rig.service->downloadFiles(serverAddress(), QString::fromStdString(target), paths,
                                           outcome.success(), outcome.failure(), outcome.fileProgress(),
                                           outcome.byteProgress());
        });
        ASSERT_TRUE(test_support::eventually(worker, [&] { return namesIn(arrived).size() >= 10; }));
        worker.run([&] { rig.service->onShutdownBegin(); });
        EXPECT_TRUE(test_support::eventually(worker, [&] { return outcome.ended(); }))
            << "the shutdown stopped waiting for the transfer, which reports nothing then";
        EXPECT_EQ(hx::sl_ObjectIsFinishing, outcome.result());
        EXPECT_LT(namesIn(arrived).size(), cFolders);
        rig.release();
        rig.create(true);
    }
}

// A server that takes the connection and never says a word keeps the transfer in its handshake,
// past the shutdown's wait. When it ends at last, its owner has let the service go (here the
// outcome would be gone with a case that gave up): its result reaches no callback.
TEST_F(SftpClientServiceTest, ATransferTheShutdownStoppedWaitingForReportsNothingWhenItEndsAtLast)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(listener, 1));
    ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
    sl::Url_w_SSH_Auth silent = serverAddress();
    silent.setPort(ntohs(address.sin_port));
    Outcome outcome;
    worker.run([&] {
        rig.service->uploadFiles(silent, QString::fromStdString(remote.path()), {}, outcome.success(),
                                 outcome.failure(), outcome.fileProgress(), outcome.byteProgress());
    });
    pollfd waiting{listener, POLLIN, 0};
    ASSERT_EQ(1, ::poll(&waiting, 1, 10000)) << "the transfer never connected";
    const int taken = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    rig.release();
    ::close(taken); // the handshake fails now, and the transfer ends
    ::close(listener);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(std::vector<std::string>{}, outcome.lines());
}

// The same for a transfer stuck in the middle of a file, behind a server that stopped answering:
// the file and byte reports it made before wait with its result on its thread's queue, and go
// with it, none reaching the owner who let the service go.
TEST_F(SftpClientServiceTest, ATransferStuckInAFilePastTheShutdownsWaitDeliversNoneOfItsReports)
{
    const std::string big = local / "big.bin";
    const int file = ::open(big.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(0, ::ftruncate(file, off_t(1) << 30));
    ::close(file);
    Outcome outcome;
    worker.run([&] {
        rig.service->uploadFiles(serverAddress(), QString::fromStdString(remote.path()), {big}, outcome.success(),
                                 outcome.failure(), outcome.fileProgress(), outcome.byteProgress());
    });
    const auto sending = [&] {
        const std::vector<std::string> names = namesIn(remote.path());
        return names.size() == 1 && sizeOf(remote / names.front()) > 0;
    };
    ASSERT_TRUE(test_support::eventually(worker, sending));
    const std::vector<pid_t> server = ownProcessesWith("127.0.0.1:" + std::to_string(cServerPort));
    for (const pid_t process : server)
        ::kill(process, SIGSTOP);
    const std::size_t before = outcome.lines().size();
    rig.release(); // gives up after its wait
    for (const pid_t process : server)
        ::kill(process, SIGCONT);
    EXPECT_TRUE(test_support::eventually(worker, [&] { return namesIn(remote.path()).empty(); }))
        << "the transfer went on and took its partial file away";
    EXPECT_TRUE(test_support::eventually(worker, [] { return clientConnections().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(before, outcome.lines().size()) << "the last: " << outcome.lines().back();
    rig.create(true);
}

// A relay that passes the answers on until it has sent the client more than the bytes given,
// then kills sftp-server, leaves the file "killed" in the account's home and ends: a server
// program killed in the middle of a download, while the SSH connection stays.
const std::string cKillingRelay = cRelayStart + R"PY(
limit = int(sys.argv[1])
sent = 0
while sent <= limit:
    data = server.stdout.read1(65536)
    if not data:
        break
    sys.stdout.buffer.write(data)
    sys.stdout.buffer.flush()
    sent += len(data)
server.kill()
pathlib.Path(os.environ['HOME'], 'killed').touch()
os._exit(0)
)PY";

// A download whose server program was killed half way spun on the socket for good inside
// libssh2's read, a processor core busy and the transfer never ending (or, where libssh2 waited
// for the socket instead, took minutes, each closing call waiting its own 30 s). Once the server
// has sent nothing for the session's time limit (here on the test's clock) the transfer fails,
// the local file of that name as it was and nothing beside it, and a later download is whole.
TEST_F(SftpClientServiceTest, ADownloadWhoseServerProgramWasKilledFailsOnceTheServerStaysSilent)
{
    if (!TestSshd::passwordLoginsPossible())
        GTEST_SKIP() << "needs root: sshd's password login";
    test_support::TempFolder tools;
    TestSshd sshd(2034, "throwaway-secret", "", relayCommand(tools, cKillingRelay, "1000000"));
    ASSERT_TRUE(sshd.listening());
    std::string content(40 * service::ftp::SftpTransfer::cChunkSize, '\0');
    std::mt19937 random(5);
    std::generate(content.begin(), content.end(), [&random] { return char(random()); });
    test_support::writeFile(sshd.home() + "/big", content);
    test_support::writeFile(local / "big", "local text");

    const test_support::FrozenClock clock;
    Outcome outcome;
    worker.run([&] {
        rig.service->downloadFiles(sshdAddress(sshd, 2034), QString::fromStdString(local.path()), {sshd.home() + "/big"},
                                   outcome.success(), outcome.failure(), outcome.fileProgress(), outcome.byteProgress());
    });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return test_support::existsNoFollow(sshd.home() + "/killed"); }));
    // The relay may end before the transfer's first wait for what does not come, and the transfer
    // may then be inside one of libssh2's own waits, which end on the real clock.
    const auto silence = [] { hx::time::test_clock::advance(uint64_t(service::ftp::SftpConnection::cTimeoutMs) * 1000); };
    awaitEnd(outcome, silence, 2 * service::ftp::SftpConnection::cTimeoutMs / 1000);
    EXPECT_EQ(hx::hx_CouldNotReadFile, outcome.result());
    EXPECT_EQ("local text", test_support::readFile(local / "big"));
    EXPECT_EQ(std::vector<std::string>{"big"}, namesIn(local.path()));

    ASSERT_EQ(hx::NoError, download(local.path(), {sshd.home() + "/big"}));
    EXPECT_TRUE(content == test_support::readFile(local / "big"));
}

// libssh2 looks for more bytes, without waiting, after each answer and again before the next
// request: a client that paused between two requests (a slow local disk syncing a received file)
// was taken for one waiting on a silent server, and its next request failed.
TEST_F(SftpClientServiceTest, AClientThatPausesBetweenTwoRequestsKeepsItsConnection)
{
    service::ftp::SftpConnection connection;
    ASSERT_EQ(hx::NoError, connection.open(sl::Url("127.0.0.1", cServerPort), serverAddress()));
    test_support::writeFile(remote / "a.txt", "first");
    const SFTP_ClientService::TransferInformation order{
        serverAddress(), QString::fromStdString(local.path()), {remote / "a.txt"}, [] {}, [](hx::ErrorID) {},
        [](uint64_t, uint64_t, const std::string&, SFTP_ClientService::KindOfProgress) {}, [](uint64_t, uint64_t) {}};
    const std::atomic<bool> stop{false};
    const test_support::FrozenClock clock;
    const auto downloaded = [&] {
        return service::ftp::SftpTransfer(connection, order, stop, std::make_shared<bool>(true)).download();
    };
    ASSERT_EQ(hx::NoError, downloaded());
    hx::time::test_clock::advance(2 * uint64_t(service::ftp::SftpConnection::cTimeoutMs) * 1000);
    test_support::writeFile(remote / "a.txt", "second");
    EXPECT_EQ(hx::NoError, downloaded());
    EXPECT_EQ("second", test_support::readFile(local / "a.txt"));
}

// A call that the session's own time limit ended, the server silent throughout, was followed by
// the calls that close the file and the connection each waiting the whole limit again, so that a
// transfer behind a server that stopped answering took minutes to fail: the silence counted in
// that call goes on into them, and they end at once. The limit is short here; libssh2 waits on
// the real clock.
TEST_F(SftpClientServiceTest, TheClosingCallsAfterACallTheTimeLimitEndedWaitNoFurtherLimit)
{
    using Clock = std::chrono::steady_clock;
    constexpr long cLimitMs = 2000;
    test_support::writeFile(remote / "a.txt", "text");
    service::ftp::SftpConnection connection(cLimitMs);
    ASSERT_EQ(hx::NoError, connection.open(sl::Url("127.0.0.1", cServerPort), serverAddress()));
    const std::string path = remote / "a.txt";
    LIBSSH2_SFTP_HANDLE* const file = connection.call([&] {
        return libssh2_sftp_open_ex(connection.sftp(), path.data(), unsigned(path.size()), LIBSSH2_FXF_READ, 0,
                                    LIBSSH2_SFTP_OPENFILE);
    });
    ASSERT_NE(nullptr, file);

    const std::vector<pid_t> server = ownProcessesWith("127.0.0.1:" + std::to_string(cServerPort));
    for (const pid_t process : server)
        ::kill(process, SIGSTOP);
    char buffer[16];
    const ssize_t read = connection.call([&] { return libssh2_sftp_read(file, buffer, sizeof buffer); });
    const Clock::time_point readEnded = Clock::now();
    connection.call([&] { return libssh2_sftp_close_handle(file); });
    connection.close();
    const auto closingMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - readEnded).count();
    for (const pid_t process : server)
        ::kill(process, SIGCONT);

    EXPECT_EQ(LIBSSH2_ERROR_TIMEOUT, read) << "the session's own time limit did not end the read";
    EXPECT_LT(closingMs, cLimitMs) << "the closing calls waited for the silent server again";
}

// A transfer that begins once the shutdown asked all to stop transfers nothing and was never
// counted in: its end leaves the shutdown waiting for the one that began before and still runs.
TEST(SftpRunningTransfers, ARefusedTransferEndsNoWaitForOneThatStillRuns)
{
    using service::ftp::RunningTransfers;
    RunningTransfers transfers;
    auto running = std::make_unique<RunningTransfers::Job>(transfers);
    ASSERT_TRUE(*running);
    std::packaged_task<bool()> shutdown([&transfers] { return transfers.stop(std::chrono::seconds(10)); });
    std::future<bool> noneRuns = shutdown.get_future();
    std::thread stopping(std::move(shutdown));
    while (!transfers.stopRequested())
        std::this_thread::yield();
    {
        const RunningTransfers::Job late(transfers);
        EXPECT_FALSE(late);
    }
    EXPECT_EQ(noneRuns.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the shutdown stopped waiting while a transfer still ran";
    EXPECT_TRUE(running->end()) << "a transfer that ends within the wait reports";
    EXPECT_TRUE(noneRuns.get());
    stopping.join();
}

// A transfer leaves the running ones once, at its end or when it goes: one that ended before it
// went leaves the shutdown waiting for another that still runs, whose end after the wait reports
// nothing.
TEST(SftpRunningTransfers, ATransferThatEndsBeforeItGoesLeavesOnce)
{
    using service::ftp::RunningTransfers;
    RunningTransfers transfers;
    auto ended = std::make_unique<RunningTransfers::Job>(transfers);
    RunningTransfers::Job running(transfers);
    EXPECT_TRUE(ended->end());
    ended.reset();
    EXPECT_FALSE(transfers.stop(std::chrono::milliseconds(200))) << "the shutdown stopped waiting while a transfer still ran";
    EXPECT_FALSE(running.end()) << "a transfer that ended after the wait reported";
}

TEST(SftpNamesTest, PublishedFingerprintsAndLocalNamesOfRemoteEntries)
{
    using service::ftp::SftpConnection;
    using service::ftp::SftpTransfer;
    const std::string md5 = "0a:1b:2c:3d:4e:5f:60:71:82:93:a4:b5:c6:d7:e8:f9";
    EXPECT_EQ(md5, SftpConnection::publishedMd5("ssh-rsa 3072 " + md5));
    EXPECT_EQ(md5, SftpConnection::publishedMd5("MD5:0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9"));
    for (const char* bad : {"", "ssh-rsa 3072", "SHA256:abc", "0a:1b:2c:3d:4e:5f:60:71:82:93:a4:b5:c6:d7:e8",
                            "0a-1b-2c-3d-4e-5f-60-71-82-93-a4-b5-c6-d7-e8-f9"})
        EXPECT_EQ("", SftpConnection::publishedMd5(bad)) << bad;

    const std::vector<std::pair<std::string, std::string>> names = {
        {"/srv/a.txt", "a.txt"}, {"/srv/dir/", "dir"}, {"plain", "plain"}, {"/", ""}, {"/srv/..", ""},
        {"/srv/.", ""}, {"/srv/a\\b\\", "a\\b\\"}, {std::string("x\0y", 3), ""}, {"", ""},
    };
    for (const auto& [remotePath, name] : names)
        EXPECT_EQ(name, SftpTransfer::localNameOf(remotePath)) << remotePath;
}
