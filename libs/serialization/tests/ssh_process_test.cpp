#include "unix/SSHError.h"
#include "unix/SSHProcess.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sl;
using hx::threading::CommandLineConstructor;
using Words = std::vector<std::string>;

namespace {

const std::string kPem = "-----BEGIN RSA PRIVATE KEY-----\nMIIEtest\n-----END RSA PRIVATE KEY-----\n";

class ArgvProcess : public SSHProcess {
public:
    // The words after the executable, or the refusal.
    hx::ErrorID argv(Words& words)
    {
        CommandLineConstructor line;
        const hx::ErrorID e = constructCall(line);
        words = line.mArguments;
        return e;
    }
    // Only the state: there is no child, so the state must be left again before destruction.
    void setRunning(bool running) { mState = running ? Running : NotStarted; }
};

Words argvOf(ArgvProcess& process)
{
    Words words;
    EXPECT_EQ(process.argv(words), hx::NoError);
    return words;
}

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

// The id of a process that has ended and been collected.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A folder as a run of the client leaves it: 0700, holding a copy named like the folder.
std::string plantCopy(const std::string& prefix, pid_t owner, const std::string& random)
{
    const std::string folder = prefix + std::to_string(owner) + "_" + random;
    ::mkdir(folder.c_str(), 0700);
    test_support::writeFile(folder + "/" + folder.substr(5), kPem);
    return folder;
}

} // namespace

TEST(SSHProcessFiles, CopiesOfAKilledRunAreRemovedByTheNextAndThoseOfRunningProcessesStay)
{
    const pid_t ended = endedProcess();
    const std::vector<std::string> stale = {plantCopy(SSHProcess::kKeyFilePrefix, ended, "stale1"),
                                            plantCopy(SSHProcess::kKnownHostFilePrefix, ended, "stale2"),
                                            plantCopy(SSHProcess::kControlSocketPrefix, ended, "stale3")};
    const std::vector<std::string> kept = {plantCopy(SSHProcess::kKeyFilePrefix, ::getppid(), "alive1"),
                                           plantCopy(SSHProcess::kKeyFilePrefix, ::getpid(), "alive2"),
                                           plantCopy(SSHProcess::kControlSocketPrefix, ::getppid(), "alive3")};
    {
        ArgvProcess master;
        master.mHost = "h";
        master.mPrivateKeyText = kPem;
        master.mServerHostKeyText = "h ssh-ed25519 AAAA";
        master.mControlMaster = true;
        argvOf(master);
        // The new copies and the socket's name lie in private folders that name this process.
        for (const std::string& path : {master.keyFilePath(), master.knownHostsFilePath(), master.mControlSocketPath}) {
            EXPECT_EQ(modeOf(folderOf(path)), 0700u) << path;
            EXPECT_NE(path.find("_" + std::to_string(::getpid()) + "_"), std::string::npos) << path;
        }
        EXPECT_EQ(modeOf(master.keyFilePath()), 0600u);
        EXPECT_EQ(modeOf(master.knownHostsFilePath()), 0600u);
    }
    for (const std::string& folder : stale)
        EXPECT_FALSE(test_support::existsNoFollow(folder)) << folder;
    for (const std::string& folder : kept) {
        EXPECT_TRUE(test_support::existsNoFollow(folder + "/" + folder.substr(5))) << folder;
        ::unlink((folder + "/" + folder.substr(5)).c_str());
        ::rmdir(folder.c_str());
    }
}

TEST(SSHProcessArgv, TheMasterWithAPinnedHostKey)
{
    ArgvProcess master;
    master.mPrivateKeyText = kPem;
    master.mServerHostKeyText = "server.example ssh-ed25519 AAAA";
    master.mHostKeyAlias = "server.example";
    master.mNoHostIpCheck = true;
    master.mControlMaster = true;
    master.mHost = "server.example";
    master.mPort = 443;
    master.mUser = "deploy";
    const Words words = argvOf(master);
    const Words expected = {"-F", "/dev/null", "-p", "443", "-o", "IdentityFile=\"" + master.keyFilePath() + "\"", "-o",
                            "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o", "PasswordAuthentication=no", "-oUser=deploy",
                            "-N", "-M", "-o", "ClearAllForwardings=yes", "-o", "ServerAliveInterval=7", "-S",
                            master.mControlSocketPath, "-o", "StrictHostKeyChecking=yes", "-o",
                            "UserKnownHostsFile=\"" + master.knownHostsFilePath() + "\"", "-o", "GlobalKnownHostsFile=/dev/null",
                            "-o", "HostKeyAlias=server.example", "-o", "CheckHostIP=no", "--", "server.example"};
    EXPECT_EQ(words, expected);
    // Key, pinned host key and control socket each lie in a private folder of their own.
    for (const std::string& path : {master.keyFilePath(), master.knownHostsFilePath(), master.mControlSocketPath}) {
        EXPECT_EQ(modeOf(folderOf(path)), 0700u) << path;
        EXPECT_EQ(path.compare(0, 11, "/tmp/melko_"), 0) << path;
    }
    EXPECT_EQ(modeOf(master.keyFilePath()), 0600u);
    EXPECT_EQ(modeOf(master.mControlSocketPath), 0u) << "the socket's name is only reserved";
    EXPECT_TRUE(test_support::existsNoFollow(master.keyFilePath()));
}

TEST(SSHProcessArgv, WithoutAPinnedKeyTheProductsKnownHostsFileAcceptsAFirstKeyOnly)
{
    ArgvProcess master;
    master.mPrivateKeyText = "/home/user/client_key";
    master.mKnownHostsFile = "/home/user/.config/melko/ssh_known_hosts";
    master.mHostKeyAlias = "server.example";
    master.mControlMaster = true;
    master.mHost = "127.0.0.1";
    master.mPort = 16000;
    const Words words = argvOf(master);
    const Words expected = {"-F", "/dev/null", "-p", "16000", "-o", "IdentityFile=\"/home/user/client_key\"", "-o",
                            "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o", "PasswordAuthentication=no", "-N", "-M",
                            "-o", "ClearAllForwardings=yes", "-o", "ServerAliveInterval=7", "-S",
                            master.mControlSocketPath, "-o", "StrictHostKeyChecking=accept-new", "-o",
                            "UserKnownHostsFile=\"/home/user/.config/melko/ssh_known_hosts\"", "-o",
                            "GlobalKnownHostsFile=/dev/null", "-o", "HostKeyAlias=server.example", "--", "127.0.0.1"};
    EXPECT_EQ(words, expected);
    EXPECT_TRUE(master.keyFilePath().empty()) << "a key path is used as it is";
}

// ssh itself reads the known-hosts option back as the one path it was given.
TEST(SSHProcessArgv, AKnownHostsPathWithBlanksQuotesAndPercentSignsReachesSshWhole)
{
    for (const std::string path : {"/home/a user/.config/melko/ssh_known_hosts",
                                   "/home/u/100% \"sure\" \\ no/.config/melko/ssh_known_hosts"}) {
        ArgvProcess master;
        master.mKnownHostsFile = path;
        master.mHost = "127.0.0.1";
        QStringList arguments{"-G"};
        for (const std::string& word : argvOf(master))
            arguments << QString::fromStdString(word);
        QProcess ssh;
        ssh.start(QString::fromStdString(SSHProcess().executablePath()), arguments);
        ASSERT_TRUE(ssh.waitForFinished(5000));
        const std::string config = ssh.readAllStandardOutput().toStdString();
        EXPECT_NE(config.find("\nuserknownhostsfile " + path + "\n"), std::string::npos) << config;
    }
}

namespace {

// Where the run of words begins in words; words.size() when it is absent.
size_t indexOf(const Words& words, const Words& neighbours)
{
    for (size_t i = 0; i + neighbours.size() <= words.size(); ++i)
        if (std::equal(neighbours.begin(), neighbours.end(), words.begin() + i))
            return i;
    return words.size();
}

} // namespace

// A person's ~/.ssh/config or the system's file would otherwise add a proxy command, his own
// keys and known hosts, or another port for port 22, to every ssh the product starts.
TEST(SSHProcessArgv, EverySshReadsNoConfigurationFileAndIsGivenItsPort)
{
    struct Case {
        const char* name;
        std::string controlCommand;
        bool master, pinned;
    };
    for (const Case& c : {Case{"master", "", true, true}, Case{"plain connection", "", false, false},
                          Case{"forwarding client", "forward", false, false},
                          Case{"proxy client", "proxy", false, false}}) {
        ArgvProcess process;
        process.mHost = "server.example";
        process.mControlMaster = c.master;
        process.mControlCommand = c.controlCommand;
        if (!c.master)
            process.mControlSocketPath = "/tmp/melko_SSH_Socket_abc/melko_SSH_Socket_abc";
        if (c.pinned)
            process.mServerHostKeyText = "server.example ssh-ed25519 AAAA";
        else if (c.controlCommand.empty())
            process.mKnownHostsFile = "/home/user/.config/melko/ssh_known_hosts";
        const Words words = argvOf(process);
        const size_t destination = indexOf(words, {"--", "server.example"});
        ASSERT_LT(destination, words.size()) << c.name;
        EXPECT_LT(indexOf(words, {"-F", "/dev/null"}), destination) << c.name;
        EXPECT_LT(indexOf(words, {"-p", "22"}), destination) << c.name;
        if (c.controlCommand.empty()) {
            EXPECT_LT(indexOf(words, {"-o", "GlobalKnownHostsFile=/dev/null"}), destination) << c.name;
        }
    }
}

TEST(SSHProcessArgv, AForwardingIsHandedToTheMasterAndNeverOpensAConnectionOfItsOwn)
{
    struct Case {
        const char* kind;
        Words expectedForwarding;
    };
    for (const Case& c : {Case{"D", {"-D", "/tmp/melko_SSH_Socket_abc/socks_15500"}}, Case{"L", {"-L", "127.0.0.1:15000:10.1.2.3:8123"}},
                          Case{"R", {"-R", "127.0.0.1:40000:127.0.0.1:5900"}}, Case{"R-", {"-R", "40000:127.0.0.1:5900"}}}) {
        ArgvProcess forward;
        forward.mControlSocketPath = "/tmp/melko_SSH_Socket_abc/melko_SSH_Socket_abc";
        forward.mHost = "server.example";
        const std::string kind = c.kind;
        // The master takes no dynamic forwarding on a socket: a client in its proxy mode holds it.
        const bool proxy = kind == "D";
        forward.mControlCommand = proxy ? "proxy" : "forward";
        if (proxy)
            forward.mDynamicForwardingSocket = "/tmp/melko_SSH_Socket_abc/socks_15500";
        else if (kind == "L")
            forward.mLocalForwarding = {{"127.0.0.1", 15000}, "10.1.2.3", 8123};
        else
            forward.mRemoteForwarding = {{kind == "R" ? "127.0.0.1" : "", 40000}, "127.0.0.1", 5900};
        Words expected = {"-F", "/dev/null", "-p", "22", "-o", "BatchMode=yes", "-S", forward.mControlSocketPath,
                          "-O", forward.mControlCommand};
        if (proxy)
            expected.insert(expected.end(), {"-N", "-o", "ExitOnForwardFailure=yes"});
        expected.insert(expected.end(), c.expectedForwarding.begin(), c.expectedForwarding.end());
        expected.insert(expected.end(), {"--", "server.example"});
        EXPECT_EQ(argvOf(forward), expected) << kind;
    }
}

// ssh parts a forwarding's fields at colons, so it reads an IPv6 address there only in
// brackets; the server may name its own address in either form.
TEST(SSHProcessArgv, AnIPv6AddressInAForwardingIsBracketed)
{
    struct Case {
        std::string listenHost, targetHost, expected;
    };
    for (const Case& c : {Case{"127.0.0.1", "127.0.0.1", "127.0.0.1:40000:127.0.0.1:5900"},
                          Case{"::1", "127.0.0.1", "[::1]:40000:127.0.0.1:5900"},
                          Case{"[::1]", "127.0.0.1", "[::1]:40000:127.0.0.1:5900"},
                          Case{"fe80::1:2", "::1", "[fe80::1:2]:40000:[::1]:5900"},
                          Case{"", "[::1]", "40000:[::1]:5900"},
                          Case{"server.example", "localhost", "server.example:40000:localhost:5900"}}) {
        const SSHProcess::ForwardingSetting forwarding{{c.listenHost, 40000}, c.targetHost, 5900};
        EXPECT_EQ(forwarding.toString(), c.expected) << c.listenHost << " / " << c.targetHost;
    }
}

TEST(SSHProcessArgv, OptionalWordsFollowTheirSettings)
{
    ArgvProcess plain;
    plain.mHost = "h";
    plain.mPort = 2222;
    plain.mBackground = true;
    plain.mRemoteCommand = "true";
    plain.mLocalForwarding = {{"127.0.0.1", 0}, "x", 1}; // listen port 0: no forwarding
    EXPECT_EQ(argvOf(plain), (Words{"-F", "/dev/null", "-p", "2222", "-o", "BatchMode=yes", "-o", "PasswordAuthentication=no",
                                    "-N", "-f", "-o", "ExitOnForwardFailure=yes", "--", "h", "true"}));

    ArgvProcess skipping;
    skipping.mHost = "h";
    skipping.mServerHostKeyText = "h ssh-ed25519 AAAA";
    skipping.mSkipHostKeyCheck = true;
    const Words words = argvOf(skipping);
    EXPECT_EQ(Words(words.end() - 8, words.end()), (Words{"-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                                                          "-o", "GlobalKnownHostsFile=/dev/null", "--", "h"}));
    EXPECT_FALSE(skipping.knownHostsFilePath().empty()) << "the file is written all the same";
}

// ssh expands "%" tokens in a key path after it has connected, and ends at an unknown one.
TEST(SSHProcessArgv, AKeyPathIsOneQuotedOptionValueAndOneThatSshWouldExpandIsRefused)
{
    struct Case {
        std::string path, word;
        hx::ErrorID expected;
    };
    for (const Case& c : {Case{"/home/u/keys 100%/id", "IdentityFile=\"/home/u/keys 100%%/id\"", hx::NoError},
                          Case{"/home/u/a \"b\" \\c/id", "IdentityFile=\"/home/u/a \\\"b\\\" \\\\c/id\"", hx::NoError},
                          Case{"/home/u/${HOME}/id", "", hx::sl_WrongSSHTunnelCredentials}}) {
        ArgvProcess process;
        process.mHost = "h";
        process.mPrivateKeyText = c.path;
        Words words;
        EXPECT_EQ(process.argv(words), c.expected) << c.path;
        if (c.expected)
            EXPECT_TRUE(words.empty()) << c.path;
        else
            EXPECT_EQ(Words(words.begin() + 4, words.begin() + 6), (Words{"-o", c.word})) << c.path;
    }
}

TEST(SSHProcessArgv, HostsUsersAndAliasesThatCouldReadAsOptionsAreRefused)
{
    struct Case {
        std::string host, user, alias;
        hx::ErrorID expected;
    };
    for (const Case& c : {Case{"", "", "", hx::hx_WrongParameter}, Case{"-oProxyCommand=touch /tmp/x", "", "", hx::hx_WrongParameter},
                          Case{"host name", "", "", hx::hx_WrongParameter}, Case{"h", "-oProxyCommand=x", "", hx::hx_WrongParameter},
                          Case{"h", "a b", "", hx::hx_WrongParameter}, Case{"h", "u;x", "", hx::hx_WrongParameter},
                          Case{"h", "", "-x", hx::hx_WrongParameter}, Case{"[::1]", "user.name_1-a", "srv.example", hx::NoError},
                          Case{"10.0.0.1", "deploy", "", hx::NoError}}) {
        ArgvProcess process;
        process.mHost = c.host;
        process.mUser = c.user;
        process.mHostKeyAlias = c.alias;
        process.mPrivateKeyText = kPem;
        Words words;
        EXPECT_EQ(process.argv(words), c.expected) << c.host << " / " << c.user << " / " << c.alias;
        if (c.expected) {
            EXPECT_TRUE(process.keyFilePath().empty()) << "nothing is written for a refused call";
        }
    }
}

// ssh would take a port of no TCP for another or end with its own words in the error output.
TEST(SSHProcessArgv, APortOutsideOneTo65535IsRefused)
{
    for (const int port : {0, -1, 65536, INT_MAX}) {
        ArgvProcess process;
        process.mHost = "h";
        process.mPort = port;
        process.mPrivateKeyText = kPem;
        Words words;
        EXPECT_EQ(process.argv(words), hx::hx_WrongParameter) << port;
        EXPECT_TRUE(words.empty()) << port;
        EXPECT_TRUE(process.keyFilePath().empty()) << "nothing is written for a refused call";
    }
    for (const int port : {1, 65535}) {
        ArgvProcess process;
        process.mHost = "h";
        process.mPort = port;
        EXPECT_LT(indexOf(argvOf(process), {"-p", std::to_string(port)}), 4u) << port;
    }
}

namespace {

// No file may grow while it is held: every write fails, as on a full disk.
class FilesCannotGrow {
public:
    FilesCannotGrow()
    {
        ::getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = mOld;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FilesCannotGrow()
    {
        ::setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
};

} // namespace

// Without its key ssh would offer the user's own keys; without the pin it would hold to the
// user's own known hosts and settings. A copy that cannot be written (a full or read-only /tmp)
// is a local failure, not a refusal of the credentials, which would stop the connection's
// retries until the user changes his settings.
TEST(SSHProcessFiles, AKeyOrPinnedHostKeyThatCannotBeWrittenRefusesTheStart)
{
    struct Case {
        const char* name;
        std::string privateKey, hostKey;
        hx::ErrorID expected;
    };
    const std::vector<Case> cases = {
        {"the client key", kPem, "", hx::hx_CouldNotCreateFile},
        {"the pinned host key", "/home/user/client_key", "h ssh-ed25519 AAAA", hx::hx_CouldNotCreateFile},
    };
    for (const Case& c : cases) {
        ArgvProcess master;
        master.mHost = "h";
        master.mPrivateKeyText = c.privateKey;
        master.mServerHostKeyText = c.hostKey;
        master.mControlMaster = true;
        Words words;
        hx::ErrorID answer = hx::NoError;
        {
            FilesCannotGrow full;
            answer = master.argv(words);
        }
        EXPECT_EQ(answer, c.expected) << c.name;
        EXPECT_TRUE(words.empty()) << c.name << ": no ssh without it";
        EXPECT_TRUE(master.keyFilePath().empty()) << c.name;
        EXPECT_TRUE(master.knownHostsFilePath().empty()) << c.name;
    }
}

TEST(SSHProcessFiles, DestructionRemovesKeyHostKeyAndTheMastersSocketFolder)
{
    std::string key, knownHosts, socketFolder;
    {
        ArgvProcess master;
        master.mHost = "h";
        master.mPrivateKeyText = kPem;
        master.mServerHostKeyText = "h ssh-ed25519 AAAA";
        master.mControlMaster = true;
        argvOf(master);
        key = master.keyFilePath();
        knownHosts = master.knownHostsFilePath();
        socketFolder = folderOf(master.mControlSocketPath);
        EXPECT_EQ(test_support::readFile(key), kPem);
        EXPECT_EQ(test_support::readFile(knownHosts), "h ssh-ed25519 AAAA");
    }
    for (const std::string& path : {key, folderOf(key), knownHosts, folderOf(knownHosts), socketFolder})
        EXPECT_FALSE(test_support::existsNoFollow(path)) << path;
}

// ssh looks the pinned key up under the alias alone.
TEST(SSHProcessFiles, ThePinnedHostKeyIsFiledUnderTheAliasWhateverHostItNames)
{
    struct Case {
        std::string alias, pinned, written;
    };
    for (const Case& c : {
             Case{"s.example", "[s.example]:443 ssh-ed25519 AAAAC3 me@there", "s.example ssh-ed25519 AAAAC3 me@there"},
             Case{"s.example", "other,10.0.0.1 ssh-ed25519 AAAAC3", "s.example ssh-ed25519 AAAAC3"},
             Case{"s.example", "ssh-ed25519 AAAAC3 me@there", "s.example ssh-ed25519 AAAAC3 me@there"},
             Case{"s.example", "@cert-authority *.example\tssh-ed25519 AAAAC3",
                  "@cert-authority s.example\tssh-ed25519 AAAAC3"},
             Case{"s.example", "# pinned\n\nh ssh-rsa AAAAB3\n  h\tecdsa-sha2-nistp256 AAAAE2\n",
                  "# pinned\n\ns.example ssh-rsa AAAAB3\n  s.example\tecdsa-sha2-nistp256 AAAAE2\n"},
             Case{"", "[h]:443 ssh-ed25519 AAAAC3", "[h]:443 ssh-ed25519 AAAAC3"},
         }) {
        ArgvProcess master;
        master.mHost = "h";
        master.mHostKeyAlias = c.alias;
        master.mServerHostKeyText = c.pinned;
        argvOf(master);
        EXPECT_EQ(test_support::readFile(master.knownHostsFilePath()), c.written) << c.pinned;
    }
}

TEST(SSHProcessSocket, RefusalsAndATimeOutOfZeroProbesOnce)
{
    ArgvProcess process;
    EXPECT_EQ(process.controlSocketExists(), hx::sl_WrongState);
    process.setRunning(true);
    EXPECT_EQ(process.controlSocketExists(), hx::hx_NotInitialized);
    process.mControlSocketPath = "/nonexistent/melko_socket";
    EXPECT_EQ(process.waitForControlSocket(0), hx::sl_TimeOut);
    EXPECT_EQ(process.controlSocketExists(), hx::hx_FileDoesNotExists);
    process.setRunning(false);
}

TEST(SSHErrorOutput, TheFirstTextOfTheTableDecides)
{
    struct Case {
        const char* output;
        hx::ErrorID expected;
    };
    for (const Case& c : {
             Case{"", hx::NoError},
             Case{"ssh: Could not resolve hostname nowhere.invalid: Name or service not known\r\n", hx::sl_ServerNotFound},
             Case{"ssh: connect to host 127.0.0.2 port 2223: Connection refused\r\n", hx::sl_ConnectionRefused},
             Case{"root@127.0.0.2: Permission denied (publickey).\r\n", hx::sl_WrongSSHTunnelCredentials},
             Case{"Connection closed by remote host\r\n", hx::sl_DisconnectByServer},
             Case{"ssh: connect to host 10.0.0.1 port 22: Connection timed out\r\n", hx::sl_TimeOut},
             Case{"@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@\nHost key verification failed.\r\n",
                  hx::sl_ServerCertificateCorrupted},
             Case{"Permission denied\nConnection timed out", hx::sl_WrongSSHTunnelCredentials},
             Case{"mux_client_forward: forwarding request failed: Port forwarding failed\r\n", hx::hx_UnknownOsNetworkError},
         })
        EXPECT_EQ(classifySshErrorOutput(c.output), c.expected) << c.output;
}
