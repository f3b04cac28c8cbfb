// The configuration's stores: which ones a process opens by user storage mode, component role
// and usage mode, their file modes, the default connect id and its sources, the command
// line's session comments, and the announcements passed on from the remote host's settings.
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/config/PrivateSettings.h"
#include "domainmodel/config/RemoteHostSettings.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "network/ProxySettings.h"
#include "support/ConfigurationRig.h"
#include "support/ConsoleLog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using application::dm::Configuration_w_Qt;
using test_support::ConfigurationRig;
using test_support::ConfigurationSetup;
using test_support::existsNoFollow;
using test_support::modeOf;
using test_support::readFile;

namespace {

// The child's wait status once it ended within five seconds; it is killed and none answered
// when it still runs then.
std::optional<int> endedWithinFiveSeconds(pid_t child)
{
    int status = 0;
    for (int waited = 0; waited < 100; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child)
            return status;
        usleep(50000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return std::nullopt;
}

// A child that stores the computer secret in the all-users secrets file under the shared root,
// as the given user when one is given; it ends with 3 when it cannot become that user.
pid_t storeTheSecretInAChild(std::optional<uid_t> as = std::nullopt)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (as && (setgid(*as) != 0 || setuid(*as) != 0))
        _exit(3);
    SettingsPersister::useSharedRootForSystemScope();
    SettingsPersister::Ptr secrets = application::dm::createAllUserSecrets("melko");
    secrets->setValue("computer-secret", QString("0tme4-l7j1y"));
    secrets->sync();
    _exit(0);
}

class ConfigurationStores : public ::testing::Test {
protected:
    ConfigurationRig rig;
};

TEST_F(ConfigurationStores, StoresFollowStorageModeRoleAndUsage)
{
    const struct {
        int userStorage;
        melko::COMPONENT_ROLE role;
        quvenal::UsageMode usage;
        bool perUser;
        bool shared;
        bool remoteHost;
    } cases[] = {
        {3, melko::guest, quvenal::UndefinedUsagemode, true, true, true},
        {1, melko::guest, quvenal::UndefinedUsagemode, false, true, true},
        {0, melko::guest, quvenal::UndefinedUsagemode, true, true, true},
        {3, melko::remoteHost, quvenal::FromInternet, true, true, true},
        {3, melko::remoteHostSetup, quvenal::UndefinedUsagemode, true, true, true},
        {3, melko::guest, quvenal::FromMemStick, true, false, true},
        {1, melko::host, quvenal::FromMemStick, false, false, false},
        {3, melko::guestSetup, quvenal::UndefinedUsagemode, true, true, false},
        {0, melko::roleUndefined, quvenal::UndefinedUsagemode, true, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << row.userStorage << " role " << row.role << " usage " << row.usage);
        ConfigurationRig fresh;
        fresh.create({row.userStorage, row.role, row.usage, "--connectTo 123456789"});
        fresh.run([&] {
            Configuration_w_Qt& config = fresh.config();
            config.setUserAlias("alias");
            EXPECT_EQ(config.getUserAlias(), row.perUser ? "alias" : "");
            EXPECT_EQ(config.getDefaultConnectId(), row.shared ? "123456789" : "");
            config.setAllowRemoteAccess(false);
            EXPECT_EQ(config.getAllowRemoteAccess(), !row.remoteHost);
        });
        fresh.drop();
        EXPECT_EQ(existsNoFollow(fresh.userFile()), row.perUser);
        EXPECT_EQ(existsNoFollow(fresh.sharedConfigFile()), row.shared);
        EXPECT_EQ(existsNoFollow(fresh.remoteHostFile()), row.remoteHost);
        EXPECT_TRUE(existsNoFollow(fresh.allUsersFile()));
    }
}

TEST_F(ConfigurationStores, SecretsLiveInOwnerOnlyFilesTheRestStaysReadableByAll)
{
    rig.create();
    service::ProxySettings proxy;
    proxy.addr = {"proxy.lan", 3128};
    proxy.login = {"user", "", "hunter2"};
    rig.run([&] {
        Configuration_w_Qt& config = rig.config();
        config.setComputerIdentity(application::dm::ComputerIdentity("pc-1"), "computer-secret-text");
        config.sharedProxyLogin(proxy);
        config.cachedNetworkSettings(proxy);
        config.userNetworkSettings(proxy);
        config.setPortalLogin("portal", "portal-password");
        config.setServerAddress(application::dm::Url_w_SSH_Auth(
            application::dm::Url(sl::Url("https://support:server-pass@example.org:443")), sl::Url_w_SSH_Auth()));
        config.setComputerAccessPassword(std::string("access"));
        config.sync();
    });
    rig.drop();

    EXPECT_EQ(modeOf(rig.userFile()), 0600u);
    EXPECT_EQ(modeOf(rig.secretsFile()), 0600u);
    EXPECT_EQ(modeOf(rig.allUsersFile()), 0644u);
    EXPECT_EQ(modeOf(rig.remoteHostFile()), 0644u);
    EXPECT_EQ(modeOf(rig.shared() / SettingsPersister::cCompanyName), 0755u);
    const std::string open = readFile(rig.allUsersFile());
    for (const char* key : {"computer-secret", "shared_login", "cached_network", "anonymous_network"})
        EXPECT_EQ(open.find(key), std::string::npos) << key;
    EXPECT_NE(open.find("computer=pc-1"), std::string::npos);
    EXPECT_NE(open.find("ServerAddress=https://support@example.org:443"), std::string::npos);
    EXPECT_EQ(open.find("server-pass"), std::string::npos);
    const std::string secrets = readFile(rig.secretsFile());
    EXPECT_NE(secrets.find("computer-secret=computer-secret-text"), std::string::npos);
    for (const std::string& text : {open, secrets, readFile(rig.userFile()), readFile(rig.remoteHostFile())}) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos);
        EXPECT_EQ(text.find("portal-password"), std::string::npos);
        EXPECT_EQ(text.find("access\n"), std::string::npos);
    }

    // A later start finds everything again.
    rig.create();
    rig.run([&] {
        EXPECT_EQ(rig.config().getComputerSecret(), "computer-secret-text");
        EXPECT_EQ(rig.config().networkSettings().login.password, "hunter2");
        EXPECT_EQ(rig.config().cachedNetworkSettings().addr.host, "proxy.lan");
        EXPECT_EQ(rig.config().getPortalPassword(), "portal-password");
        EXPECT_TRUE(rig.config().isComputerAccessPassword("access"));
        EXPECT_EQ(rig.config().getServerAddress().url().toEscapedString(),
                  "https://support:server-pass@example.org:443/");
    });
}

// Stores that cannot write (a file-size limit here, a full disk at a customer's) answer that the
// computer's name and secret are not stored; they stay pending, and a later sync that can write
// stores them.
TEST_F(ConfigurationStores, AnIdentityTheStoresCannotWriteIsAnsweredUnstoredAndALaterSyncStoresIt)
{
    rig.create();
    const application::dm::ComputerIdentity identity("pc-1");
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    rlimit tiny = unlimited;
    tiny.rlim_cur = 16;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    bool storedWhenFull = true, storedLater = false;
    rig.run([&] {
        setrlimit(RLIMIT_FSIZE, &tiny);
        storedWhenFull = rig.config().setComputerIdentity(identity, "computer-secret-text");
        setrlimit(RLIMIT_FSIZE, &unlimited);
        EXPECT_EQ(rig.config().getComputerSecret(), "computer-secret-text") << "kept in memory";
        rig.config().sync();
        storedLater = rig.config().setComputerIdentity(identity, "computer-secret-text");
    });
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(storedWhenFull);
    EXPECT_TRUE(storedLater);
    rig.drop();
    EXPECT_NE(readFile(rig.allUsersFile()).find("computer=pc-1"), std::string::npos);
    EXPECT_NE(readFile(rig.secretsFile()).find("computer-secret=computer-secret-text"), std::string::npos);
}

// An earlier version stored the server's address whole, passphrase and all: it still reads so,
// and the next start moves the passphrase into the owner-only companion.
TEST_F(ConfigurationStores, AServerAddressStoredWithItsPassphraseReadsWholeAndLosesItFromTheOpenFile)
{
    rig.create();
    rig.drop();
    {
        SettingsPersister::Ptr store = SettingsPersister::createAllUserSettings("melko");
        store->setValue("ServerAddress", QString("https://support:old-pass@example.org:443/"));
        store->sync();
    }
    rig.create();
    rig.run([&] {
        EXPECT_EQ(rig.config().getServerAddress().url().getPassphrase(), "old-pass");
        rig.config().sync();
    });
    rig.drop();
    EXPECT_EQ(readFile(rig.allUsersFile()).find("old-pass"), std::string::npos);
    EXPECT_NE(readFile(rig.secretsFile()).find("old-pass"), std::string::npos);
    rig.create();
    rig.run([&] {
        EXPECT_EQ(rig.config().getServerAddress().url().toEscapedString(),
                  "https://support:old-pass@example.org:443/");
    });
}

// Two processes of one user write the all-users store at once: each key keeps the last value its
// writer gave it, none is lost to the other process's write of another key.
TEST_F(ConfigurationStores, WritesOfTwoProcessesToTheAllUsersStoreLoseNoKey)
{
    rig.create();
    constexpr int cRounds = 40;
    const pid_t child = ::fork();
    if (child == 0) {
        SettingsPersister::useSharedRootForSystemScope();
        SettingsPersister::Ptr store = SettingsPersister::createAllUserSettings("melko");
        for (int round = 1; round <= cRounds; ++round) {
            store->setValue("ServerAddress", QString("https://127.0.0.2:%1").arg(round));
            store->sync();
        }
        ::_exit(store->status() == QSettings::NoError ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    rig.run([&] {
        for (int round = 1; round <= cRounds; ++round)
            rig.config().setServerKeys("key", "host ssh-ed25519 " + std::to_string(round));
    });
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string stored = readFile(rig.allUsersFile());
    EXPECT_NE(stored.find("ServerAddress=https://127.0.0.2:" + std::to_string(cRounds) + "\n"), std::string::npos)
        << stored;
    EXPECT_NE(stored.find("SSHServerHostKey=host ssh-ed25519 " + std::to_string(cRounds) + "\n"), std::string::npos)
        << stored;
}

TEST_F(ConfigurationStores, SecretsOfAnOlderAllUsersStoreMoveIntoTheCompanion)
{
    ASSERT_EQ(mkdir((rig.shared() / SettingsPersister::cCompanyName).c_str(), 0755), 0);
    test_support::writeFile(rig.allUsersFile(),
                            "[General]\ncomputer=pc-9\ncomputer-secret=old-secret\nUpdateAdress=updates.lan:8080/u.xml\n");
    rig.create();
    rig.run([&] {
        EXPECT_EQ(rig.config().getComputerSecret(), "old-secret");
        EXPECT_EQ(rig.config().getComputerIdentity(), application::dm::ComputerIdentity("pc-9"));
        rig.config().sync();
    });
    EXPECT_EQ(readFile(rig.allUsersFile()).find("old-secret"), std::string::npos);
    EXPECT_NE(readFile(rig.allUsersFile()).find("UpdateAdress"), std::string::npos);
    EXPECT_NE(readFile(rig.secretsFile()).find("old-secret"), std::string::npos);
}

// A version that knows no companion, run after this one moved the secrets (a step back to an
// earlier version), finds none in the open file and writes its own there: a new computer record
// with its secret, a new client key. Back on this version those are the ones that hold, and the
// companion's older copies give way to them.
TEST_F(ConfigurationStores, SecretsAnEarlierVersionWroteAfterTheMoveReplaceTheCompanionsOlderCopies)
{
    ASSERT_EQ(mkdir((rig.shared() / SettingsPersister::cCompanyName).c_str(), 0755), 0);
    test_support::writeFile(rig.secretsFile(), "[General]\ncomputer-secret=secret-before\nSSHClientKey=key-before\n");
    ASSERT_EQ(chmod(rig.secretsFile().c_str(), 0600), 0);
    test_support::writeFile(rig.allUsersFile(),
                            "[General]\ncomputer=pc-after\ncomputer-secret=secret-after\nSSHClientKey=key-after\n");
    rig.create();
    rig.run([&] {
        EXPECT_EQ(rig.config().getComputerSecret(), "secret-after");
        EXPECT_EQ(rig.config().getServerAddress().auth().getClientPrivateKey(), "key-after");
        rig.config().sync();
    });
    rig.drop();
    const std::string open = readFile(rig.allUsersFile());
    EXPECT_NE(open.find("computer=pc-after"), std::string::npos) << open;
    EXPECT_EQ(open.find("secret-after"), std::string::npos) << open;
    EXPECT_EQ(open.find("key-after"), std::string::npos) << open;
    const std::string secrets = readFile(rig.secretsFile());
    EXPECT_NE(secrets.find("computer-secret=secret-after"), std::string::npos) << secrets;
    EXPECT_NE(secrets.find("SSHClientKey=key-after"), std::string::npos) << secrets;
    EXPECT_EQ(secrets.find("-before"), std::string::npos) << secrets;
}

// An open file that cannot be written (here held by another user's lock file) keeps a secret the
// move could never take out of it: the companion's copy, which this version may have changed
// since, holds, and the open file stays as it was.
TEST_F(ConfigurationStores, ASecretInAnOpenFileThatCannotBeWrittenGivesWayToTheCompanions)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's lock file";
    ASSERT_EQ(mkdir((rig.shared() / SettingsPersister::cCompanyName).c_str(), 0755), 0);
    test_support::writeFile(rig.secretsFile(), "[General]\ncomputer-secret=secret-changed\n");
    ASSERT_EQ(chmod(rig.secretsFile().c_str(), 0600), 0);
    const std::string open = "[General]\ncomputer=pc\ncomputer-secret=secret-stale\n";
    test_support::writeFile(rig.allUsersFile(), open);
    const std::string lock = rig.allUsersFile() + ".lock";
    test_support::writeFile(lock, "");
    ASSERT_EQ(lchown(lock.c_str(), 65534, 65534), 0);
    rig.create();
    rig.run([&] {
        EXPECT_EQ(rig.config().getComputerSecret(), "secret-changed");
        rig.config().sync();
    });
    rig.drop();
    EXPECT_EQ(readFile(rig.allUsersFile()), open);
    const std::string secrets = readFile(rig.secretsFile());
    EXPECT_NE(secrets.find("computer-secret=secret-changed"), std::string::npos) << secrets;
}

// Whatever another user put at the companion's name before, the secret lands only in a 0600 file
// of the user who stores it, or in no file at all; another user's companion closed to others
// stays as it is. A companion's folder that others may write to, or that another user owns, is
// not used: he could put a link at the name after the look.
TEST_F(ConfigurationStores, TheSecretsCompanionIsTheUsersOwnOnlyFileWhateverLayAtItsName)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant as another user";
    constexpr uid_t cStorer = 65534;
    // Planted by root, another user than the one who stores; files and pipes open to all.
    const auto plantFile = [](const std::string& at, const std::string&) {
        test_support::writeFile(at, "");
        ASSERT_EQ(chmod(at.c_str(), 0666), 0);
    };
    const auto plantClosedFile = [](const std::string& at, const std::string&) {
        test_support::writeFile(at, "");
        ASSERT_EQ(chmod(at.c_str(), 0600), 0);
    };
    const auto plantPipe = [](const std::string& at, const std::string&) {
        ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
        ASSERT_EQ(chmod(at.c_str(), 0666), 0);
    };
    const auto plantLink = [](const std::string& at, const std::string& victim) {
        ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
    };
    // The storer's own link (a dotfile manager's), to a file of his that all may read.
    const auto plantOwnLink = [](const std::string& at, const std::string& victim) {
        ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
        ASSERT_EQ(lchown(at.c_str(), cStorer, cStorer), 0);
        ASSERT_EQ(chown(victim.c_str(), cStorer, cStorer), 0);
        ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
    };
    const auto plantOwnLinkToOthersFile = [](const std::string& at, const std::string& victim) {
        ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
        ASSERT_EQ(lchown(at.c_str(), cStorer, cStorer), 0);
    };
    enum Lands { InTheCompanion, WhereTheLinkLeads, Nowhere };
    const struct {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        std::function<void(const std::string& companion, const std::string& victim)> plant;
        Lands lands;
    } plants[] = {
        {"a file readable by all", 0755, cStorer, plantFile, InTheCompanion},
        {"a pipe", 0755, cStorer, plantPipe, InTheCompanion},
        {"a link to another file", 0755, cStorer, plantLink, InTheCompanion},
        // In a sticky folder the planted file cannot be replaced: nothing is stored.
        {"a file in a sticky folder", 01777, 0, plantFile, Nowhere},
        // Another user's own companion, closed to others, keeps that user's secrets.
        {"another user's closed file", 0755, cStorer, plantClosedFile, Nowhere},
        {"the storer's own link to a file of his open to all", 0755, cStorer, plantOwnLink, WhereTheLinkLeads},
        {"the storer's own link to another user's file", 0755, cStorer, plantOwnLinkToOthersFile, Nowhere},
        {"a file in a folder open to all", 0777, 0, plantFile, Nowhere},
        {"a file in another user's folder", 0755, 65533, plantFile, Nowhere},
    };
    for (const auto& row : plants) {
        SCOPED_TRACE(row.what);
        ConfigurationRig fresh;
        const std::string folder = fresh.shared() / SettingsPersister::cCompanyName;
        const std::string companion = fresh.secretsFile();
        // The storer's own file lies where he may write, as the store replaces it on each write.
        const std::string victim = row.lands == WhereTheLinkLeads ? folder + "/dotfiles-secrets.ini"
                                                                   : fresh.shared() / "victim.txt";
        ASSERT_EQ(chmod(fresh.shared().path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), row.folderOwner, row.folderOwner), 0);
        ASSERT_EQ(chmod(folder.c_str(), row.folderMode), 0);
        test_support::writeFile(victim, "untouched\n");
        ASSERT_EQ(chmod(victim.c_str(), 0666), 0);
        row.plant(companion, victim);
        struct stat planted {};
        ASSERT_EQ(lstat(companion.c_str(), &planted), 0);

        const pid_t child = storeTheSecretInAChild(cStorer);
        ASSERT_GE(child, 0);
        const std::optional<int> ended = endedWithinFiveSeconds(child);
        if (!ended) {
            ADD_FAILURE() << "the store waits on what lies at the companion's name";
            continue;
        }
        const int status = *ended;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        struct stat after {};
        ASSERT_EQ(lstat(companion.c_str(), &after), 0);
        const std::string landedIn = row.lands == WhereTheLinkLeads ? victim : companion;
        struct stat landed {};
        ASSERT_EQ(stat(landedIn.c_str(), &landed), 0);
        if (row.lands != WhereTheLinkLeads) {
            EXPECT_EQ(readFile(victim), "untouched\n");
        }
        if (row.lands == Nowhere) {
            EXPECT_EQ(after.st_ino, planted.st_ino);
            EXPECT_EQ(readFile(companion).find("0tme4-l7j1y"), std::string::npos);
            continue;
        }
        EXPECT_EQ(S_ISLNK(after.st_mode), row.lands == WhereTheLinkLeads) << "an own link stays";
        EXPECT_TRUE(S_ISREG(landed.st_mode));
        EXPECT_EQ(landed.st_uid, cStorer);
        EXPECT_EQ(landed.st_mode & 07777, 0600u);
        EXPECT_NE(readFile(landedIn).find("computer-secret=0tme4-l7j1y"), std::string::npos);
    }
}

// The user's own store holds his secrets too: a link of his at its name may lead it elsewhere,
// but only into a file of his, made his alone; else the store keeps its changes in memory.
TEST_F(ConfigurationStores, TheUsersOwnStoreIsHisAloneWhereverHisLinkLeadsIt)
{
    const struct {
        const char* what;
        uid_t targetOwner;
        bool targetExists;
        bool kept;
    } links[] = {
        {"to a file of his open to all", geteuid(), true, true},
        {"to nothing yet", geteuid(), false, true},
        // (This row needs root, who alone may hand a file to another user.)
        {"to another user's file", 65534, true, false},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.what);
        if (link.targetOwner != geteuid() && geteuid() != 0)
            GTEST_SKIP() << "handing a file to another user needs root";
        test_support::TempFolder user;
        test_support::TempFolder elsewhere;
        const std::string file = user / "client.ini";
        const std::string target = elsewhere / "dotfiles-client.ini";
        if (link.targetExists) {
            test_support::writeFile(target, "");
            ASSERT_EQ(chmod(target.c_str(), 0644), 0);
            ASSERT_EQ(chown(target.c_str(), link.targetOwner, link.targetOwner), 0);
        }
        ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
        SettingsPersister::Ptr store(new SettingsPersister(QString::fromStdString(file), QSettings::IniFormat));
        application::dm::keepOwnerOnly(store);
        store->setValue("portal-password", QString("pw"));
        store->sync();
        EXPECT_EQ(store->keepsInMemoryOnly(), !link.kept);
        EXPECT_EQ(store->valueAsString("portal-password", ""), "pw");
        EXPECT_EQ(modeOf(target), link.kept ? 0600u : 0644u);
        EXPECT_EQ(readFile(target).find("pw") != std::string::npos, link.kept);
    }
}

// The folders the user's own store is made in hold his secrets' names and times: whatever the
// umask, each folder made for it is his alone, and one that was there keeps its mode.
TEST_F(ConfigurationStores, TheFoldersMadeForTheUsersOwnStoreAreHisAlone)
{
    const struct {
        mode_t umask;
        bool configFolderThere;
    } rows[] = {{022, false}, {077, false}, {000, false}, {022, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << row.umask << ", ~/.config there "
                                        << row.configFolderThere);
        test_support::TempFolder home;
        const std::string config = home / ".config";
        const std::string company = config + "/quvenal Software (melko)";
        if (row.configFolderThere) {
            ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
            ASSERT_EQ(chmod(config.c_str(), 0751), 0);
        }
        const mode_t before = umask(row.umask);
        SettingsPersister::Ptr store(
            new SettingsPersister(QString::fromStdString(company + "/quvenal client.ini"), QSettings::IniFormat));
        application::dm::keepOwnerOnly(store);
        umask(before);
        EXPECT_EQ(modeOf(config), row.configFolderThere ? 0751u : 0700u);
        EXPECT_EQ(modeOf(company), 0700u);
        EXPECT_EQ(modeOf(company + "/quvenal client.ini"), 0600u);
    }
}

// A folder on the way to the user's own store may be another user's link: no folder for the
// store is made through it, in a place where he could watch the store's names or swap them.
TEST_F(ConfigurationStores, NoFolderForTheUsersOwnStoreIsMadeThroughAnotherUsersLink)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant as another user";
    test_support::TempFolder home;
    test_support::TempFolder his;
    ASSERT_TRUE(test_support::handFolderTo(his.path(), 65534, 0755));
    const std::string config = home / ".config";
    ASSERT_EQ(symlink(his.path().c_str(), config.c_str()), 0);
    ASSERT_EQ(lchown(config.c_str(), 65534, 65534), 0);
    SettingsPersister::Ptr store(new SettingsPersister(
        QString::fromStdString(config + "/quvenal Software (melko)/quvenal client.ini"), QSettings::IniFormat));
    application::dm::keepOwnerOnly(store);
    EXPECT_FALSE(existsNoFollow(his / "quvenal Software (melko)"));
}

// Another user may make the companion's folder below a shared root all may write to before this
// user's first start: in a folder of his, or one open to all, the secrets stay in memory, and a
// link he puts at the companion's name later leads no write into the file it names.
TEST_F(ConfigurationStores, TheSecretsStayInMemoryInAFolderAnotherUserOwnsOrAllMayWrite)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant as another user";
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
    } folders[] = {
        {"another user's, open to all", 65534, 0777},
        {"another user's", 65534, 0755},
        {"root's, open to all", 0, 0777},
    };
    for (const auto& made : folders) {
        SCOPED_TRACE(made.what);
        ConfigurationRig fresh;
        ASSERT_EQ(chmod(fresh.shared().path().c_str(), 01777), 0);
        const std::string folder = fresh.shared() / SettingsPersister::cCompanyName;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(test_support::handFolderTo(folder, made.owner, made.mode));
        test_support::TempFolder victim;
        const std::string notes = victim / "notes.txt";
        test_support::writeFile(notes, "my notes\n");
        ASSERT_EQ(chmod(notes.c_str(), 0644), 0);
        SettingsPersister::useSharedRootForSystemScope();
        {
            SettingsPersister::Ptr secrets = application::dm::createAllUserSecrets("melko");
            EXPECT_TRUE(secrets->keepsInMemoryOnly());
            secrets->setValue("ComputerSecret", QString("S3CRET-1"));
            secrets->sync();
            ASSERT_EQ(symlink(notes.c_str(), fresh.secretsFile().c_str()), 0);
            ASSERT_EQ(lchown(fresh.secretsFile().c_str(), 65534, 65534), 0);
            secrets->setValue("ComputerSecret", QString("S3CRET-2"));
            secrets->sync();
            EXPECT_EQ(secrets->valueAsString("ComputerSecret", ""), "S3CRET-2") << "kept in memory";
        }
        EXPECT_EQ(readFile(notes), "my notes\n");
        EXPECT_EQ(modeOf(notes), 0644u);
    }
}

// After the start the name of the secrets file or of the user's own store may be swapped for a
// link (a file removed and a name taken while it was free): each later write, a sync's or one at
// the store's end, puts a file of the user's own, 0600, in its place and never follows it.
TEST_F(ConfigurationStores, ALinkPutAtASecretsFileLaterLeadsNoWriteElsewhere)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant as another user";
    const auto companion = [](const ConfigurationRig& rig) {
        SettingsPersister::useSharedRootForSystemScope();
        return std::make_pair(application::dm::createAllUserSecrets("melko"), rig.secretsFile());
    };
    const auto ownStore = [](const ConfigurationRig& rig) {
        const std::string file = rig.userRoot() + "/own.ini";
        SettingsPersister::Ptr store(new SettingsPersister(QString::fromStdString(file), QSettings::IniFormat));
        application::dm::keepOwnerOnly(store);
        return std::make_pair(store, file);
    };
    const struct {
        const char* what;
        std::function<std::pair<SettingsPersister::Ptr, std::string>(const ConfigurationRig&)> open;
        bool syncs;
    } rows[] = {
        {"the secrets file, a sync", companion, true},
        {"the secrets file, its end", companion, false},
        {"the user's own store, a sync", ownStore, true},
        {"the user's own store, its end", ownStore, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ConfigurationRig fresh;
        test_support::TempFolder victim;
        const std::string notes = victim / "notes.txt";
        test_support::writeFile(notes, "my notes\n");
        ASSERT_EQ(chmod(notes.c_str(), 0644), 0);
        std::string file;
        {
            auto [store, name] = row.open(fresh);
            file = name;
            ASSERT_FALSE(store->keepsInMemoryOnly());
            store->setValue("ComputerSecret", QString("S3CRET-1"));
            store->sync();
            ASSERT_EQ(unlink(file.c_str()), 0);
            ASSERT_EQ(symlink(notes.c_str(), file.c_str()), 0);
            ASSERT_EQ(lchown(file.c_str(), 65534, 65534), 0);
            store->setValue("ComputerSecret", QString("S3CRET-2"));
            if (row.syncs)
                store->sync();
        }
        EXPECT_EQ(readFile(notes), "my notes\n");
        EXPECT_EQ(modeOf(notes), 0644u);
        struct stat atName {};
        ASSERT_EQ(lstat(file.c_str(), &atName), 0);
        EXPECT_TRUE(S_ISREG(atName.st_mode)) << "the link is taken away";
        EXPECT_EQ(atName.st_mode & 07777, 0600u);
        EXPECT_NE(readFile(file).find("ComputerSecret=S3CRET-2"), std::string::npos);
    }
}

// The stores' folders are names another user may take in the shared root before this user: his
// link there, to this user's own settings folder or to another folder of his, leads none of the
// shared stores into the folder it names, and the user's own store stays his alone.
TEST_F(ConfigurationStores, NoSharedStoreIsLedElsewhereByAnotherUsersLinkAtItsFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant as another user";
    const std::string usersFolder = rig.userRoot() + "/" + SettingsPersister::cOrganisation;
    ASSERT_EQ(mkdir(usersFolder.c_str(), 0700), 0);
    test_support::writeFile(rig.userFile(), "[General]\nMine=1\n");
    ASSERT_EQ(chmod(rig.userFile().c_str(), 0600), 0);
    test_support::TempFolder victim;
    const auto plantLink = [](const std::string& to, const std::string& at) {
        ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0);
        ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
    };
    plantLink(usersFolder, rig.shared() / SettingsPersister::cOrganisation);
    plantLink(victim.path(), rig.shared() / SettingsPersister::cCompanyName);
    rig.create();
    rig.run([&] {
        rig.config().setComputerIdentity(application::dm::ComputerIdentity("pc-1"), "computer-secret-text");
        rig.config().setAllowRemoteAccess(false);
        rig.config().sync();
        EXPECT_EQ(rig.config().getComputerSecret(), "computer-secret-text") << "kept in memory";
    });
    rig.drop();
    EXPECT_EQ(modeOf(rig.userFile()), 0600u);
    const std::string users = readFile(rig.userFile());
    EXPECT_EQ(users.find("pc-1"), std::string::npos) << users;
    EXPECT_EQ(users.find("computer-secret-text"), std::string::npos) << users;
    EXPECT_FALSE(existsNoFollow(victim / "melko.ini"));
    EXPECT_FALSE(existsNoFollow(victim / "melko-secrets.ini"));
    EXPECT_EQ(modeOf(victim.path()), 0700u);
}

// Qt also reads the maker's file at the shared root for the companion: a pipe that someone who
// may write there put at its name does not hold the store.
TEST_F(ConfigurationStores, TheSecretsCompanionIsNotHeldByAPipeAtTheMakersFile)
{
    const std::string makersFile = rig.shared() / (std::string(SettingsPersister::cCompanyName) + ".ini");
    ASSERT_EQ(mkfifo(makersFile.c_str(), 0666), 0);
    const pid_t child = storeTheSecretInAChild();
    ASSERT_GE(child, 0);
    const std::optional<int> ended = endedWithinFiveSeconds(child);
    if (!ended)
        FAIL() << "the store waits on the pipe";
    const int status = *ended;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(readFile(rig.secretsFile()).find("computer-secret=0tme4-l7j1y"), std::string::npos);
}

// The start screen takes the number with its blanks and an "S" before it left out, as typed:
// a start for the number in any of the forms the field takes enters its session by itself.
TEST_F(ConfigurationStores, AStartForASessionNumberEntersItInEveryFormTheFieldTakes)
{
    const struct {
        const char* commandLine;
        bool enters;
    } cases[] = {
        {"--SessionId 12345678", true},
        {"--SessionId \"1234 5678\"", true},
        {"--SessionId \"12345678 \"", true},
        {"--SessionId \"S 1234 5678\"", true},
        {"--SessionId 12345679", false},
        {"--connectTo 12345678", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.commandLine);
        ConfigurationRig fresh;
        fresh.create({3, melko::guest, quvenal::UndefinedUsagemode, row.commandLine});
        fresh.run([&] { EXPECT_EQ(fresh.config().useAutoConnectFor("12345678"), row.enters); });
    }
}

TEST_F(ConfigurationStores, DefaultConnectIdTakesTheLastSourceThatGivesOne)
{
    const struct {
        const char* commandLine;
        const char* stored;
        const char* expected;
    } cases[] = {
        {"--connectTo A --SessionId B", "S", "B"},
        {"--connectTo A", "S", "A"},
        {"", "S", "S"},
        {"--SessionId B", "", "B"},
        {"--connectTo \"\"", "S", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.commandLine);
        ConfigurationRig fresh;
        fresh.create({3, melko::guest, quvenal::UndefinedUsagemode, ""});
        fresh.run([&] { fresh.config().setDefaultConnectId(row.stored); });
        fresh.create({3, melko::guest, quvenal::UndefinedUsagemode, row.commandLine});
        fresh.run([&] {
            EXPECT_EQ(fresh.config().getDefaultConnectId(), row.expected);
            EXPECT_EQ(fresh.config().useAutoConnectFor("B"), std::string(row.commandLine).find("SessionId B") != std::string::npos);
            EXPECT_FALSE(fresh.config().useAutoConnectFor(""));
        });
        EXPECT_EQ(fresh.announcements(), 1) << "only the remote host settings' first announcement";
    }
}

TEST_F(ConfigurationStores, CommandLineCommentsReplaceOrJoinTheDefaults)
{
    rig.create({3, melko::guest, quvenal::UndefinedUsagemode,
                "--CustomSessionComment1 3 mine \"Wie war es?\" gut 4 7 --CustomSessionComment7 1 seven Sieben \"\" 2 0"});
    rig.run([&] {
        const application::dm::SessionComments comments = rig.config().getSessionComments();
        ASSERT_EQ(comments.size(), 4u);
        EXPECT_EQ(comments.at(0), application::dm::Comment::createDefaultSessionStartComment());
        const application::dm::Comment& one = comments.at(1);
        EXPECT_EQ(one.timing, 3);
        EXPECT_EQ(one.name, "mine");
        EXPECT_EQ(one.caption, "Wie war es?");
        EXPECT_EQ(one.presetValue, "gut");
        EXPECT_EQ(one.displayMode, 4);
        EXPECT_EQ(one.option, 7);
        EXPECT_EQ(comments.at(2), application::dm::Comment::createDefaultSessionEndComment());
        EXPECT_EQ(comments.at(7).caption, "Sieben");
    });
}

// Remote-host settings kept in memory, as a pipe at their name makes them, have no file whose
// mode is opened up for all, and the folder their name gives, /dev/null, keeps its mode. (In a
// child of its own mounts, where a file of the test stands in for /dev/null.)
TEST_F(ConfigurationStores, RemoteHostSettingsKeptInMemoryLeaveDevNullAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    const std::string folder = rig.shared() / SettingsPersister::cOrganisation;
    const std::string standIn = rig.shared() / "null";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(mkfifo((folder + "/" + ConfigurationRig::cApplication + ".ini").c_str(), 0666), 0);
    test_support::writeFile(standIn, "");
    ASSERT_EQ(chmod(standIn.c_str(), 0666), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(standIn.c_str(), "/dev/null", nullptr, MS_BIND, nullptr) != 0)
            _exit(3);
        SettingsPersister::useSharedRootForSystemScope();
        SmartPtr<application::dm::RemoteHostSettings> settings =
            application::dm::RemoteHostSettings::createWithoutIPC_Support();
        _exit(0);
    }
    const std::optional<int> ended = endedWithinFiveSeconds(child);
    if (!ended)
        FAIL() << "the settings did not end";
    const int status = *ended;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "no mount namespace here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(modeOf(standIn), 0666u);
}

// A change the remote host's settings cannot write, here with the folder of their file gone, is
// refused and logged at its fixed place.
TEST_F(ConfigurationStores, RemoteHostSettingsRefuseAndLogAChangeTheyCannotWrite)
{
    SettingsPersister::useSharedRootForSystemScope();
    SmartPtr<application::dm::RemoteHostSettings> settings =
        application::dm::RemoteHostSettings::createWithoutIPC_Support();
    std::filesystem::remove_all(std::filesystem::path(settings->fileName()).parent_path());
    test_support::ConsoleLog log(hx::LogError);
    EXPECT_FALSE(settings->setValue("allowRemoteAccess", false));
    EXPECT_FALSE(settings->remove("allowRemoteAccess"));
    EXPECT_EQ(test_support::recordAt(log.stop(), "libs/application/src/domainmodel/impl/private/RemoteHostSettings(173)"),
              "registry access failed due to: hx_AccessDenied");
}

// The remote host's settings keep a value as its text, announce every change, also the removal of
// a key they do not hold, and clear without an announcement.
TEST_F(ConfigurationStores, RemoteHostSettingsKeepTextsAndAnnounceEveryChangeButAClear)
{
    struct Counter : hx::delegate::CallBack {
        ~Counter() override { disconnect_all(); }
        void onChange() { ++count; }
        int count = 0;
    } counter;
    SmartPtr<application::dm::RemoteHostSettings> settings;
    rig.run([&] {
        SettingsPersister::useSharedRootForSystemScope();
        settings = application::dm::RemoteHostSettings::createWithoutIPC_Support();
        settings->getChangeEvent().connect(&counter, &Counter::onChange);
    });
    rig.run([&] { EXPECT_TRUE(settings->setValue("remotehost/usePrintKeyForSupportRequest", true)); });
    EXPECT_EQ(counter.count, 1);
    rig.run([&] {
        EXPECT_EQ(settings->valueAsString("remotehost/usePrintKeyForSupportRequest", ""), "true");
        EXPECT_TRUE(settings->valueAsBool("remotehost/usePrintKeyForSupportRequest", false));
        EXPECT_TRUE(settings->valueAsBool("remotehost/missing", true));
        EXPECT_FALSE(settings->valueAsBool("remotehost/missing", false));
    });

    rig.run([&] { EXPECT_TRUE(settings->remove("remotehost/missing")); });
    EXPECT_EQ(counter.count, 2) << "a removal is announced also when the key was not there";

    rig.run([&] { settings->clear(); });
    EXPECT_EQ(counter.count, 2) << "clearing is not announced";
    rig.run([&] {
        EXPECT_FALSE(settings->hasValue("remotehost/usePrintKeyForSupportRequest"));
        settings.reset();
    });
}

TEST_F(ConfigurationStores, RemoteHostSettingsAnnounceThroughTheConfigurationUntilShutdown)
{
    rig.create({3, melko::guestSetup, quvenal::UndefinedUsagemode, ""});
    EXPECT_EQ(rig.announcements(), 0) << "no remote host settings for this role";

    rig.create({3, melko::remoteHost, quvenal::UndefinedUsagemode, ""});
    EXPECT_EQ(rig.announcements(), 1);
    rig.run([&] { rig.config().setAllowRemoteAccess(false); });
    EXPECT_EQ(rig.announcements(), 1) << "one setter, one merged announcement";
    rig.run([&] {
        rig.config().onShutdownBegin();
        rig.config().setAllowRemoteAccess(true);
    });
    EXPECT_EQ(rig.announcements(), 1) << "the configuration's own; the settings' is no longer passed on";
}

} // namespace
