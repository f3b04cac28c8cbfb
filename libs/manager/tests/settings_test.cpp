#include "io/SettingsPersister.h"

#include "support/ConsoleLog.h"
#include "support/DescriptorLimit.h"
#include "support/FailingSync.h"
#include "support/FaultShim.h"
#include "support/FilteredCalls.h"
#include "support/Nobody.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using test_support::existsNoFollow;
using test_support::exitRemovingTempFolders;
using test_support::modeOf;
using test_support::TempFolder;

namespace {

// The two stores below the shared root, each made under a name of the row's own.
using Make = std::function<SettingsPersister::Ptr(const std::string& name)>;

SettingsPersister::Ptr makeAllUsersStore(const std::string& name)
{
    return SettingsPersister::createAllUserSettings(name.c_str());
}

SettingsPersister::Ptr makeSystemStore(const std::string& name)
{
    QCoreApplication::setApplicationName(QString::fromStdString(name));
    return SettingsPersister::createSystemSettings();
}

// Every store of a test lives below its own folders.
class SettingsStores : public testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(SettingsPersister::cOrganisation);
        QCoreApplication::setApplicationName("settings_test");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(mUser.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(mUser.path()));
        setenv("MELKO_SHARED_ROOT", mShared.path().c_str(), 1);
        SettingsPersister::useSharedRootForSystemScope();
    }
    void TearDown() override { unsetenv("MELKO_SHARED_ROOT"); }

    TempFolder mUser;
    TempFolder mShared;
};

TEST_F(SettingsStores, PerUserStoresShareOneFile)
{
    {
        auto writer = SettingsPersister::createUserSettingsBesideApp("/ignored/folder");
        writer->setValue("ipc/endpoint", QString("127.0.0.1:4711"));
        writer->setValue("count", 42);
    }
    auto reader = SettingsPersister::createUserSettingsInRegistry();
    EXPECT_EQ(reader->valueAsString("ipc/endpoint", "none"), "127.0.0.1:4711");
    EXPECT_EQ(reader->valueAsInt("count", -1), 42);
    EXPECT_EQ(reader->fileName().toStdString(), mUser / (std::string(SettingsPersister::cOrganisation) + "/settings_test.ini"));
}

// Under a umask of 000 Qt makes a store's folders 0777 and its file 0666: the user's own stores,
// one of which names the socket a later start hands over to, keep to him, also when an earlier
// start left them open; the all-users store stays readable by all.
TEST_F(SettingsStores, UserStoresKeepToTheirOwnerWhateverTheUmask)
{
    struct UmaskGuard {
        const mode_t before = ::umask(0);
        ~UmaskGuard() { ::umask(before); }
    } permissive;
    const std::string config = mUser / "config";
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config));
    const auto writeEach = [](int round) {
        SettingsPersister::createUserSettingsInRegistry()->setValue("ipc/endpoint", round);
        SettingsPersister::createWithinQuvenalShared()->setValue("connectTo", round);
        SettingsPersister(QSettings::IniFormat, QSettings::UserScope, SettingsPersister::cCompanyName, "records")
            .setValue("count", round);
    };
    // Every folder below the configuration folder is a store's organisation folder.
    const auto expectOwnerOnly = [&] {
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(config)) {
            SCOPED_TRACE(entry.path().string());
            files += entry.is_regular_file();
            EXPECT_EQ(modeOf(entry.path().string()) & 077u, 0u);
        }
        EXPECT_EQ(files, 3);
    };
    writeEach(1);
    expectOwnerOnly();
    // Open to all, or to the group alone as under a umask of 027.
    const struct {
        mode_t folders, files;
    } opened[] = {{0777, 0666}, {0750, 0640}};
    int round = 1;
    for (const auto& modes : opened) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(config))
            ::chmod(entry.path().c_str(), entry.is_directory() ? modes.folders : modes.files);
        writeEach(++round);
        expectOwnerOnly();
    }

    SettingsPersister::createAllUserSettings("melko")->setValue("enableLog", QString("2 1"));
    EXPECT_EQ(modeOf(mShared / SettingsPersister::cCompanyName + "/melko.ini"), 0644u);
    EXPECT_EQ(modeOf(mShared / SettingsPersister::cCompanyName), 0755u);
}

// A windowed start of an earlier version made the folder of the user's store 0755 (and Qt made
// it 0777 less the umask before that): after an update the folder named after the store's
// organisation is the user's alone, while the configuration folder above it and a folder of
// another name, which a store of no application or the user's own link may lead a file into,
// keep their modes but lose the write bits of the group and of others.
TEST_F(SettingsStores, AnEarlierVersionsOpenStoreFolderBecomesTheUsersAlone)
{
    const std::string config = mUser / "config";
    const std::string product = config + "/" + SettingsPersister::cOrganisation;
    const std::string elsewhere = mUser / "dotfiles";
    for (const std::string& folder : {config, product, elsewhere}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    }
    const std::string linked = elsewhere + "/client.ini";
    // Longer than the store it stands in for: Qt's settings cache takes a file of the same size
    // and modification time for unchanged, and the file system's clock ticks coarsely.
    { std::ofstream(linked) << "[General]\nkept=1\nlinked=yes\n"; }
    ASSERT_EQ(chmod(linked.c_str(), 0600), 0);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config));

    SettingsPersister::createUserSettingsInRegistry()->setValue("ipc/endpoint", 1);
    EXPECT_EQ(modeOf(product), 0700u);
    EXPECT_EQ(modeOf(config), 0755u);
    SettingsPersister(SettingsPersister::cOrganisation).setValue("noApplication", 1);
    EXPECT_EQ(modeOf(config), 0755u);

    ASSERT_EQ(chmod(product.c_str(), 0755), 0);
    const std::string store = product + "/settings_test.ini";
    ASSERT_EQ(unlink(store.c_str()), 0);
    ASSERT_EQ(symlink(linked.c_str(), store.c_str()), 0);
    SettingsPersister::createUserSettingsInRegistry()->setValue("ipc/endpoint", 2);
    EXPECT_EQ(modeOf(elsewhere), 0755u);
    EXPECT_EQ(SettingsPersister::createUserSettingsInRegistry()->valueAsInt("kept", 0), 1);
    // A folder of another name open to all loses only the group's and others' write bits.
    ASSERT_EQ(chmod(elsewhere.c_str(), 0777), 0);
    SettingsPersister::createUserSettingsInRegistry()->setValue("ipc/endpoint", 3);
    EXPECT_EQ(modeOf(elsewhere), 0755u);
}

TEST_F(SettingsStores, AllUsersStoreIsCreatedReadableByAllWritableByOwner)
{
    std::string folder = mShared / SettingsPersister::cCompanyName;
    std::string file = folder + "/melko.ini";
    {
        auto store = SettingsPersister::createAllUserSettings("melko");
        EXPECT_EQ(store->fileName().toStdString(), file);
        EXPECT_TRUE(existsNoFollow(file));
        EXPECT_EQ(modeOf(file), 0644u);
        EXPECT_EQ(modeOf(folder), 0755u);
        store->setValue("enableLog", QString("2 1"));
    }
    chmod(file.c_str(), 0666);
    auto again = SettingsPersister::createAllUserSettings("melko");
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(again->valueAsString("enableLog", ""), "2 1");
}

// Another user may put a link at the store's name in a store's folder that lets all add names (a
// sticky one): the store keeps its changes in memory and never writes through it. A link of the
// user's own still leads to the file it names.
TEST_F(SettingsStores, AllUsersStoreDoesNotWriteThroughAnotherUsersLink)
{
    const std::string folder = mShared / SettingsPersister::cCompanyName;
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    TempFolder outside;
    const std::string victim = outside / "important.txt";
    const struct {
        const char* what;
        std::string target;
        bool targetExists;
        uid_t owner;
    } links[] = {
        {"the user's own link to a file", victim, true, geteuid()},
        // (The rows below need root, who alone may hand a link to another user.)
        {"root's link to a file", victim, true, 0},
        {"another user's link to a file", victim, true, 65534},
        {"another user's link to nothing", outside / "created-by-link", false, 65534},
    };
    int row = 0;
    for (const auto& link : links) {
        SCOPED_TRACE(link.what);
        // A store of its own for each row: Qt keeps what it read of a file for the process.
        const std::string name = "melko" + std::to_string(++row);
        const std::string file = folder + "/" + name + ".ini";
        if (link.owner != geteuid() && geteuid() != 0)
            GTEST_SKIP() << "handing a link to another user needs root";
        test_support::writeFile(victim, "line one of my thesis\nline two\n");
        ASSERT_EQ(symlink(link.target.c_str(), file.c_str()), 0);
        ASSERT_EQ(lchown(file.c_str(), link.owner, link.owner), 0);
        const bool trusted = link.owner == geteuid() || link.owner == 0;
        {
            auto store = SettingsPersister::createAllUserSettings(name.c_str());
            store->setValue("computer", QString("vm"));
            store->sync();
            EXPECT_EQ(store->valueAsString("computer", ""), "vm") << "kept in memory";
        }
        if (link.targetExists) {
            const std::string target = test_support::readFile(link.target);
            EXPECT_EQ(target == "line one of my thesis\nline two\n", !trusted) << target;
        } else {
            EXPECT_FALSE(existsNoFollow(link.target));
        }
        struct stat atName {};
        ASSERT_EQ(lstat(file.c_str(), &atName), 0);
        EXPECT_TRUE(S_ISLNK(atName.st_mode)) << "the link stays";
        ASSERT_EQ(unlink(file.c_str()), 0);
    }
}

// Whoever may write the shared root may put a pipe at a store's name, or at the maker's file
// that Qt also reads for every all-users store: no store waits on one, and a pipe at the
// store's own name leaves its changes in memory.
TEST_F(SettingsStores, AllUsersStoresAreNotHeldByAPipeAtTheirFiles)
{
    const std::string folder = mShared / SettingsPersister::cCompanyName;
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const struct {
        const char* what;
        std::string pipe;
    } pipes[] = {
        {"a pipe at the store's name", folder + "/melko1.ini"},
        {"a pipe at the maker's file", mShared / (std::string(SettingsPersister::cCompanyName) + ".ini")},
    };
    int row = 0;
    for (const auto& pipe : pipes) {
        SCOPED_TRACE(pipe.what);
        // A store of its own for each row: Qt keeps what it read of a file for the process.
        const std::string name = "melko" + std::to_string(++row);
        ASSERT_EQ(mkfifo(pipe.pipe.c_str(), 0666), 0);
        auto stored = std::async(std::launch::async, [&] {
            auto store = SettingsPersister::createAllUserSettings(name.c_str());
            store->setValue("computer", QString("vm"));
            store->sync();
            EXPECT_EQ(store->valueAsString("computer", ""), "vm");
        });
        const bool returned = stored.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the store waits on the pipe";
        // A writer that closes at once lets a held read go on.
        const int release = returned ? -1 : open(pipe.pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0)
            close(release);
        stored.wait();
        struct stat atName {};
        ASSERT_EQ(lstat(pipe.pipe.c_str(), &atName), 0);
        EXPECT_TRUE(S_ISFIFO(atName.st_mode)) << "the pipe stays";
        ASSERT_EQ(unlink(pipe.pipe.c_str()), 0);
    }
}

// The remote-host settings lie below the shared root as well: another user's link at their name
// is never written through, and no pipe at their name or at the organisation's file that Qt
// also reads holds the store, which then keeps its changes in memory.
TEST_F(SettingsStores, SystemStoreIsNeitherHeldNorWrittenThroughByWhatOthersPlant)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a link to another user needs root";
    const std::string folder = mShared / SettingsPersister::cOrganisation;
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    TempFolder outside;
    const std::string victim = outside / "important.txt";
    const auto plantLink = [&](const std::string& at) {
        ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
        ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
    };
    const auto plantPipe = [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); };
    const struct {
        const char* what;
        bool atStoresName;
        std::function<void(const std::string&)> plant;
    } plants[] = {
        {"another user's link at the store's name", true, plantLink},
        {"a pipe at the store's name", true, plantPipe},
        {"a pipe at the organisation's file", false, plantPipe},
    };
    int row = 0;
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.what);
        // A store of its own for each row: Qt keeps what it read of a file for the process.
        const std::string name = "settings_test" + std::to_string(++row);
        QCoreApplication::setApplicationName(QString::fromStdString(name));
        const std::string at = plant.atStoresName ? folder + "/" + name + ".ini"
                                                  : mShared / (std::string(SettingsPersister::cOrganisation) + ".ini");
        test_support::writeFile(victim, "line one of my thesis\n");
        plant.plant(at);
        auto stored = std::async(std::launch::async, [&] {
            auto store = SettingsPersister::createSystemSettings();
            store->setValue("computer", QString("vm"));
            store->sync();
            EXPECT_EQ(store->valueAsString("computer", ""), "vm");
        });
        const bool returned = stored.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the store waits on the pipe";
        // A writer that closes at once lets a held read go on.
        const int release = returned ? -1 : open(at.c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0)
            close(release);
        stored.wait();
        EXPECT_EQ(test_support::readFile(victim), "line one of my thesis\n");
        struct stat atName {};
        ASSERT_EQ(lstat(at.c_str(), &atName), 0);
        EXPECT_FALSE(S_ISREG(atName.st_mode)) << "what was planted stays";
        ASSERT_EQ(unlink(at.c_str()), 0);
    }
}

// The store's folder below the shared root is a name others may take as well: another user's
// link there, or something else than a folder, keeps the store's changes in memory, and no file
// of this user's in the folder such a link names is made, changed or made readable by others.
// A link of the user's own or of root's still leads the store into the folder it names.
TEST_F(SettingsStores, StoresAreNotLedElsewhereByAnotherUsersLinkAtTheirFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a link to another user needs root";
    const struct {
        const char* what;
        const char* folder;
        Make make;
        uid_t linkOwner;
        bool fileAtFolder;
    } rows[] = {
        {"the all-users store, another user's link", SettingsPersister::cCompanyName, makeAllUsersStore, 65534, false},
        {"the system store, another user's link", SettingsPersister::cOrganisation, makeSystemStore, 65534, false},
        {"the all-users store, a file at the folder", SettingsPersister::cCompanyName, makeAllUsersStore, 0, true},
        {"the all-users store, root's link", SettingsPersister::cCompanyName, makeAllUsersStore, 0, false},
    };
    int row = 0;
    for (const auto& plant : rows) {
        SCOPED_TRACE(plant.what);
        // A store of its own for each row: Qt keeps what it read of a file for the process.
        const std::string name = "folder_test" + std::to_string(++row);
        const std::string at = mShared / plant.folder;
        TempFolder victim;
        const std::string mine = victim / (name + ".ini");
        test_support::writeFile(mine, "[General]\nMine=1\n");
        ASSERT_EQ(chmod(mine.c_str(), 0600), 0);
        if (plant.fileAtFolder) {
            test_support::writeFile(at, "");
        } else {
            ASSERT_EQ(symlink(victim.path().c_str(), at.c_str()), 0);
            ASSERT_EQ(lchown(at.c_str(), plant.linkOwner, plant.linkOwner), 0);
        }
        const bool followed = !plant.fileAtFolder && plant.linkOwner == 0;
        {
            auto store = plant.make(name);
            EXPECT_EQ(store->keepsInMemoryOnly(), !followed);
            store->setValue("computer", QString("vm"));
            store->sync();
            EXPECT_EQ(store->valueAsString("computer", ""), "vm");
        }
        const std::string content = test_support::readFile(mine);
        EXPECT_EQ(content.find("computer=vm") != std::string::npos, followed) << content;
        if (!followed) {
            EXPECT_EQ(content, "[General]\nMine=1\n");
            EXPECT_EQ(modeOf(mine), 0600u);
            EXPECT_EQ(modeOf(victim.path()), 0700u);
        }
        ASSERT_EQ(unlink(at.c_str()), 0);
    }
}

// A store's folder below the shared root that another user owns, or that others may write to,
// lets him put a link at the store's name after the store looked at it: the store keeps its
// changes in memory and makes no file there. A sticky folder of root's keeps names to their
// owners and is used.
TEST_F(SettingsStores, StoresKeepOutOfAFolderAnotherUserOwnsOrOthersMayWriteTo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool used;
        std::optional<gid_t> group = std::nullopt;
    } folders[] = {
        {"another user's", 65534, 0755, false},
        {"another user's, sticky", 65534, 01777, false},
        {"root's, open to all", 0, 0777, false},
        {"root's, open to a group many users share", 0, 0775, false, test_support::cGroupOfManyUsers},
        {"root's, sticky and open to all", 0, 01777, true},
    };
    const struct {
        const char* what;
        const char* folder;
        Make make;
    } stores[] = {
        {"the all-users store", SettingsPersister::cCompanyName, makeAllUsersStore},
        {"the system store", SettingsPersister::cOrganisation, makeSystemStore},
    };
    int row = 0;
    for (const auto& folder : folders) {
        for (const auto& kind : stores) {
            SCOPED_TRACE(std::string(kind.what) + " in a folder " + folder.what);
            // A store of its own for each row: Qt keeps what it read of a file for the process.
            const std::string name = "owner_test" + std::to_string(++row);
            const std::string at = mShared / kind.folder;
            ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
            ASSERT_TRUE(test_support::handFolderTo(at, folder.owner, folder.mode, folder.group));
            {
                auto store = kind.make(name);
                EXPECT_EQ(store->keepsInMemoryOnly(), !folder.used);
                store->setValue("computer", QString("vm"));
                store->sync();
                EXPECT_EQ(store->valueAsString("computer", ""), "vm");
            }
            const std::string file = at + "/" + name + ".ini";
            EXPECT_EQ(existsNoFollow(file), folder.used);
            if (folder.used) {
                EXPECT_NE(test_support::readFile(file).find("computer=vm"), std::string::npos);
            }
            unlink(file.c_str());
            ASSERT_EQ(rmdir(at.c_str()), 0);
        }
    }
}

// The shared root comes from the environment: each line that names a store's file, or the
// organisation's file beside it, names it escaped, so that a line end in it starts no line of
// its own.
TEST_F(SettingsStores, TheFilesOfAStoreAreNamedEscaped)
{
    const struct {
        const char* what;
        const char* told;
        std::function<void(const std::string& root)> meet;
        bool rootAlone = false; // only root can hand a file to another user
    } cases[] = {
        {"refused when made", "changes are kept in memory only",
         [](const std::string& root) {
             ASSERT_EQ(chmod(root.c_str(), 0777), 0);
             EXPECT_TRUE(makeSystemStore("escaped_test")->keepsInMemoryOnly());
         }},
        {"the organisation's file no file", "is no file: it is not read",
         [](const std::string& root) {
             const std::string organisations = root + "/" + SettingsPersister::cOrganisation + ".ini";
             ASSERT_EQ(mkdir(organisations.c_str(), 0700), 0);
             EXPECT_FALSE(makeSystemStore("escaped_test")->keepsInMemoryOnly());
         }},
        {"refused at a later write", "are no longer reached as when they were opened",
         [](const std::string& root) {
             const SettingsPersister::Ptr store = makeSystemStore("escaped_test");
             ASSERT_FALSE(store->keepsInMemoryOnly());
             ASSERT_EQ(chmod(root.c_str(), 0777), 0);
             store->setValue("computer", QString("vm"));
             store->sync();
         }},
        {"locked by another user's lock file", "are locked by another user's lock file",
         [](const std::string& root) {
             const std::string folder = root + "/" + SettingsPersister::cOrganisation;
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
             const std::string lock = folder + "/escaped_test.ini.lock";
             test_support::writeFile(lock, "");
             ASSERT_EQ(chown(lock.c_str(), test_support::cNobody, test_support::cNobody), 0);
             EXPECT_TRUE(makeSystemStore("escaped_test")->keepsInMemoryOnly());
         },
         true},
    };
    int row = 0;
    for (const auto& c : cases) {
        if (c.rootAlone && geteuid() != 0)
            continue;
        SCOPED_TRACE(c.what);
        // The log takes a shared root of its own: the store's comes after it.
        test_support::ConsoleLog log;
        const std::string root = mShared / ("x" + std::to_string(++row) + "\nforged line \x1b[2J");
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        setenv("MELKO_SHARED_ROOT", root.c_str(), 1);
        SettingsPersister::useSharedRootForSystemScope();
        c.meet(root);
        const std::string written = log.stop();
        EXPECT_NE(written.find(c.told), std::string::npos) << written;
        EXPECT_EQ(written.find("\nforged"), std::string::npos) << written;
        EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
    }
}

// In a sticky folder another user may still take a store's name while no file holds it, after
// the store looked at it: his link there is taken away before the next write, at a sync or at
// the store's end, and never written through.
TEST_F(SettingsStores, AnotherUsersLinkPutAtAStoresNameLaterIsNeverWrittenThrough)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a link to another user needs root";
    const struct {
        const char* what;
        const char* folder;
        Make make;
        bool syncs;
    } rows[] = {
        {"the all-users store, a sync", SettingsPersister::cCompanyName, makeAllUsersStore, true},
        {"the all-users store, its end", SettingsPersister::cCompanyName, makeAllUsersStore, false},
        {"the system store, a sync", SettingsPersister::cOrganisation, makeSystemStore, true},
        {"the system store, its end", SettingsPersister::cOrganisation, makeSystemStore, false},
    };
    for (const char* folder : {SettingsPersister::cCompanyName, SettingsPersister::cOrganisation}) {
        const std::string at = mShared / folder;
        ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
        ASSERT_EQ(chmod(at.c_str(), 01777), 0);
    }
    int row = 0;
    for (const auto& plant : rows) {
        SCOPED_TRACE(plant.what);
        // A store of its own for each row: Qt keeps what it read of a file for the process.
        const std::string name = "later_test" + std::to_string(++row);
        const std::string file = mShared / (std::string(plant.folder) + "/" + name + ".ini");
        TempFolder outside;
        const std::string victim = outside / "notes.txt";
        test_support::writeFile(victim, "my notes\n");
        ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
        {
            auto store = plant.make(name);
            ASSERT_FALSE(store->keepsInMemoryOnly());
            store->setValue("computer", QString("vm-1"));
            store->sync();
            ASSERT_EQ(unlink(file.c_str()), 0);
            ASSERT_EQ(symlink(victim.c_str(), file.c_str()), 0);
            ASSERT_EQ(lchown(file.c_str(), 65534, 65534), 0);
            store->setValue("computer", QString("vm-2"));
            if (plant.syncs)
                store->sync();
        }
        EXPECT_EQ(test_support::readFile(victim), "my notes\n");
        EXPECT_EQ(modeOf(victim), 0644u);
        struct stat atName {};
        ASSERT_EQ(lstat(file.c_str(), &atName), 0);
        EXPECT_TRUE(S_ISREG(atName.st_mode)) << "the link is taken away";
        EXPECT_NE(test_support::readFile(file).find("computer=vm-2"), std::string::npos);
    }
}

// Qt writes a store's file under the lock file beside it ("<file>.lock") and waits for good
// while one lies there that this process may not take away: another user may put his own in a
// store's folder that lets all add names (a sticky one of root's). A store that finds one
// answers what its file holds and keeps its changes in memory, also at its end, while a lock
// file of the writer's own that an ended process left is taken away and the file written. A link
// of another user's at the lock's name, to an old lock of the writer's own, holds the write as
// his lock does: it is his to take away.
struct PlantedLock {
    const char* what;
    const char* folder;
    Make make;
    uid_t lockOwner;
    bool written;
    bool throughLink = false;
};
constexpr uid_t cLockPlanter = test_support::cNobody - 1;
const PlantedLock cPlantedLocks[] = {
    {"the all-users store, another user's lock", SettingsPersister::cCompanyName, makeAllUsersStore, cLockPlanter,
     false},
    {"the system store, another user's lock", SettingsPersister::cOrganisation, makeSystemStore, cLockPlanter, false},
    {"the all-users store, his own old lock", SettingsPersister::cCompanyName, makeAllUsersStore,
     test_support::cNobody, true},
    {"the system store, another user's link to his own old lock", SettingsPersister::cOrganisation, makeSystemStore,
     cLockPlanter, false, true},
};

std::string plantedLockStore(int row)
{
    return "planted_lock_test" + std::to_string(row);
}

TEST_F(SettingsStores, AnotherUsersLockFileHoldsNoWrite)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing files to other users needs root";
    ASSERT_EQ(chmod(mShared.path().c_str(), 0755), 0);
    for (const char* folder : {SettingsPersister::cCompanyName, SettingsPersister::cOrganisation}) {
        const std::string at = mShared / folder;
        ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
        ASSERT_TRUE(test_support::handFolderTo(at, 0, 01777));
    }
    int row = 0;
    for (const PlantedLock& plant : cPlantedLocks) {
        const std::string file = mShared / (std::string(plant.folder) + "/" + plantedLockStore(++row) + ".ini");
        test_support::writeFile(file, "[General]\ncomputer=vm-0\n");
        ASSERT_EQ(chown(file.c_str(), test_support::cNobody, test_support::cNobody), 0);
        const std::string lock = plant.throughLink ? file + ".old-lock" : file + ".lock";
        test_support::writeFile(lock, "");
        ASSERT_EQ(chown(lock.c_str(), plant.throughLink ? test_support::cNobody : plant.lockOwner,
                        plant.throughLink ? test_support::cNobody : plant.lockOwner),
                  0);
        if (plant.throughLink) {
            ASSERT_EQ(symlink(lock.c_str(), (file + ".lock").c_str()), 0);
            ASSERT_EQ(lchown((file + ".lock").c_str(), plant.lockOwner, plant.lockOwner), 0);
        }
        // An hour old: Qt takes a lock file that old for one its holder left.
        const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (file + ".lock").c_str(), anHourAgo, 0), 0);
    }
    EXPECT_EQ(test_support::rerunTestProgram("SettingsStoresOfAnotherUser.WriteBesidePlantedLocks",
                                             {{"MELKO_CHILD_SHARED_ROOT", mShared.path()}}),
              0);
    row = 0;
    for (const PlantedLock& plant : cPlantedLocks) {
        SCOPED_TRACE(plant.what);
        const std::string file = mShared / (std::string(plant.folder) + "/" + plantedLockStore(++row) + ".ini");
        const std::string text = test_support::readFile(file);
        EXPECT_NE(text.find(plant.written ? "computer=vm-1" : "computer=vm-0"), std::string::npos) << text;
    }
}

// The child of the test above, run as nobody: each store is made, read, written, synced and
// let go, and must be done within seconds; one held by a lock is left behind.
TEST(SettingsStoresOfAnotherUser, WriteBesidePlantedLocks)
{
    const char* root = std::getenv("MELKO_CHILD_SHARED_ROOT");
    if (!root)
        GTEST_SKIP() << "played by a second process of AnotherUsersLockFileHoldsNoWrite";
    ASSERT_TRUE(test_support::becomeNobody());
    setenv("MELKO_SHARED_ROOT", root, 1);
    QCoreApplication::setOrganizationName(SettingsPersister::cOrganisation);
    SettingsPersister::useSharedRootForSystemScope();
    int row = 0;
    for (const PlantedLock& plant : cPlantedLocks) {
        SCOPED_TRACE(plant.what);
        const std::string name = plantedLockStore(++row);
        std::string read;
        std::string kept;
        auto use = std::async(std::launch::async, [&] {
            auto store = plant.make(name);
            read = store->valueAsString("computer", "");
            store->setValue("computer", QString("vm-1"));
            store->sync();
            kept = store->valueAsString("computer", "");
        });
        if (use.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "%s: the store is still held after 10 s\n", plant.what);
            std::_Exit(3);
        }
        EXPECT_EQ(read, "vm-0");
        EXPECT_EQ(kept, "vm-1");
    }
}

TEST_F(SettingsStores, ReadersAnswerTheFallbackForMissingOrUnconvertibleValues)
{
    auto store = SettingsPersister::createUserSettingsInRegistry();
    store->setValue("text", QString("abc"));
    store->setValue("negative", -5);
    store->setValue("flag", true);
    store->setValue("number", QString("17"));
    EXPECT_FALSE(store->hasValue("missing"));
    EXPECT_TRUE(store->hasValue("text"));
    EXPECT_EQ(store->valueAsInt("missing", 7), 7);
    EXPECT_EQ(store->valueAsInt("text", 7), 7);
    EXPECT_EQ(store->valueAsInt("number", 7), 17);
    EXPECT_EQ(store->valueAsUInt("text", 9u), 9u);
    EXPECT_EQ(store->valueAsUInt("negative", 9u), 9u);
    EXPECT_TRUE(store->valueAsBool("text", true));
    EXPECT_FALSE(store->valueAsBool("text", false));
    EXPECT_TRUE(store->valueAsBool("flag", false));
    EXPECT_TRUE(store->valueAsBool("number", false));
    EXPECT_EQ(store->valueAsString("missing", "fb"), "fb");
    store->sync();
    auto reread = SettingsPersister::createUserSettingsInRegistry();
    EXPECT_TRUE(reread->valueAsBool("flag", false));
    EXPECT_EQ(reread->valueAsInt("negative", 0), -5);
}

// A sync that writes replaces the file with a new one, so its inode tells whether it wrote.
ino_t inodeOf(const std::string& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(SettingsStores, StoringTheHeldValuesLeavesTheFileUntouched)
{
    // Written by an earlier run: every value reads back as text.
    const std::string folder = mUser / SettingsPersister::cOrganisation;
    const std::string file = folder + "/settings_test.ini";
    {
        ::mkdir(folder.c_str(), 0700);
        std::ofstream earlier(file);
        earlier << "[General]\ntext=abc\nempty=\nflag=true\ncount=42\n";
    }
    const ino_t written = inodeOf(file);
    ASSERT_NE(written, 0u);
    {
        auto store = SettingsPersister::createUserSettingsInRegistry();
        store->setValue("text", QString("abc"));
        store->setValue("empty", QString(""));
        store->setValue("flag", true);
        store->setValue("count", 42);
        store->sync();
        store->setValue("count", 42);
    }
    EXPECT_EQ(inodeOf(file), written);

    struct Change {
        const char* key;
        QVariant value;
        const char* readBack;
    };
    for (const Change& change : {Change{"text", QString("abd"), "abd"}, Change{"flag", false, "false"},
                                 Change{"count", 43, "43"}, Change{"fresh", QString(), ""}}) {
        SCOPED_TRACE(change.key);
        const ino_t before = inodeOf(file);
        {
            auto store = SettingsPersister::createUserSettingsInRegistry();
            store->setValue(change.key, change.value);
        }
        EXPECT_NE(inodeOf(file), before);
        EXPECT_EQ(SettingsPersister::createUserSettingsInRegistry()->valueAsString(change.key, "missing"),
                  change.readBack);
    }
}

std::string contentsOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string("<missing>");
}

// No event loop runs here, so Qt's own deferred write never comes: only the sync writes.
TEST_F(SettingsStores, SyncWritesWhatWasWrittenThroughTheStoreSinceTheLastSync)
{
    struct Write {
        const char* name;
        std::function<void(SettingsPersister&)> write;
        const char* expected;
        const char* gone;
    };
    const Write writes[] = {
        {"std::string key", [](SettingsPersister& s) { s.setValue(std::string("count"), 43); }, "count=43", "count=42"},
        {"QString key", [](SettingsPersister& s) { s.setValue(QString("geometry"), QByteArray("ab")); },
         "geometry=@ByteArray(ab)", nullptr},
        {"remove", [](SettingsPersister& s) { s.remove("count"); }, "text=abc", "count="},
        {"clear", [](SettingsPersister& s) { s.clear(); }, "", "text="},
    };
    for (const Write& change : writes) {
        SCOPED_TRACE(change.name);
        auto store = SettingsPersister::createUserSettingsInRegistry();
        store->clear();
        store->setValue("text", QString("abc"));
        store->setValue("count", 42);
        store->sync();
        store->sync();
        change.write(*store);
        store->sync();
        const std::string written = contentsOf(store->fileName());
        EXPECT_NE(written.find(change.expected), std::string::npos) << written;
        if (change.gone) {
            EXPECT_EQ(written.find(change.gone), std::string::npos) << written;
        }
    }
}

// What another process writes shows after the next sync, whether it replaces the file or
// rewrites it in place to the same size.
TEST_F(SettingsStores, SyncReadsWhatAnotherProcessWroteSinceTheLastSync)
{
    auto store = SettingsPersister::createUserSettingsInRegistry();
    store->setValue("peer", QString("a"));
    store->sync();
    const std::string file = store->fileName().toStdString();
    ASSERT_EQ(store->valueAsString("peer", ""), "a");

    {
        std::ofstream replacement(file + ".new");
        replacement << "[General]\npeer=bb\n";
    }
    ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
    store->sync();
    EXPECT_EQ(store->valueAsString("peer", ""), "bb");

    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        std::fstream inPlace(file, std::ios::in | std::ios::out);
        inPlace.seekp(static_cast<std::streamoff>(std::string("[General]\npeer=").size()));
        inPlace << "cc";
    }
    // A writer a second later: Qt compares the time to the millisecond, the kernel's clock for
    // file times may not have moved yet.
    const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    store->sync();
    EXPECT_EQ(store->valueAsString("peer", ""), "cc");
}

// Another process's save: its whole file put in place by a rename.
void putInPlace(const std::string& file, const std::string& text)
{
    {
        std::ofstream replacement(file + ".new");
        replacement << text;
    }
    ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
}

// A value set back to what the store last read must win over the one another process stored
// meanwhile, in a group too and also at the store's end without a sync; one removed after it is
// set back stays removed.
TEST_F(SettingsStores, AValueSetBackAfterAnotherProcessChangedItIsStored)
{
    auto store = SettingsPersister::createUserSettingsInRegistry();
    store->setValue("peer", QString("a"));
    store->setValue("proxy/host", QString("here"));
    store->setValue("gone", QString("x"));
    store->sync();
    const std::string file = store->fileName().toStdString();
    putInPlace(file, "[General]\ngone=y\npeer=bb\n\n[proxy]\nhost=there\n");
    store->setValue("peer", QString("a"));
    {
        SettingsPersister::Group group(*store, "proxy");
        store->setValue("host", QString("here"));
    }
    store->setValue("gone", QString("x"));
    store->remove("gone");
    store->sync();
    EXPECT_EQ(store->valueAsString("peer", ""), "a");
    EXPECT_EQ(store->valueAsString("proxy/host", ""), "here");
    EXPECT_FALSE(store->hasValue("gone"));
    const std::string written = contentsOf(store->fileName());
    EXPECT_NE(written.find("peer=a\n"), std::string::npos) << written;
    EXPECT_NE(written.find("host=here\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("gone="), std::string::npos) << written;

    putInPlace(file, "[General]\npeer=ccc\n\n[proxy]\nhost=here\n");
    store->setValue("peer", QString("a"));
    store.reset();
    EXPECT_EQ(SettingsPersister::createUserSettingsInRegistry()->valueAsString("peer", ""), "a");
}

// A value set to what it held and then removed with its group, or with the whole store, is
// not stored again by the next sync.
TEST_F(SettingsStores, AValueSetBackStaysRemovedWithItsGroupOrTheStore)
{
    for (const bool wholeStore : {false, true}) {
        SCOPED_TRACE(wholeStore ? "store cleared" : "group removed");
        auto store = SettingsPersister::createUserSettingsInRegistry();
        store->setValue("proxy/host", QString("here"));
        store->sync();
        store->setValue("proxy/host", QString("here"));
        if (wholeStore)
            store->clear();
        else
            store->remove(QString("proxy"));
        store->sync();
        EXPECT_FALSE(store->hasValue("proxy/host"));
        EXPECT_EQ(contentsOf(store->fileName()).find("host="), std::string::npos);
    }
}

const char* const cChangingRole = "MELKO_SETTINGS_CHANGED_ALONE";

// Whether a process waits for a lock on that file (the kernel lists such waits with "->").
bool someoneWaitsToLock(const std::string& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

// Two processes change one record of a file at the same moment, each from what it reads there:
// the second one's change, started while the first is between its read and its write, must
// neither be written over by the first nor miss what the first wrote.
TEST(SettingsStoresChangedAlone, AChangeOfAnotherProcessAtTheSameMomentIsKept)
{
    if (std::getenv(cChangingRole))
        GTEST_SKIP() << "runs in the parent only";
    const TempFolder folder;
    const std::string file = folder / "changed.ini";
    SettingsPersister store(QString::fromStdString(file), QSettings::IniFormat);
    store.setValue("record", QString("a"));
    store.sync();
    std::future<int> other;
    store.changeAlone([&] {
        const std::string read = store.valueAsString("record", "");
        other = std::async(std::launch::async, [&file] {
            return test_support::rerunTestProgram("SettingsStoresChangedAlone.AppendsToTheRecord",
                                                  {{cChangingRole, file}});
        });
        while (other.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
               !someoneWaitsToLock(file + ".change.lock")) {
        }
        store.setValue("record", QString::fromStdString(read + "p"));
    });
    EXPECT_EQ(other.get(), 0);
    EXPECT_EQ(SettingsPersister(QString::fromStdString(file), QSettings::IniFormat).valueAsString("record", ""),
              "apc");
}

// The other process of the test above.
TEST(SettingsStoresChangedAlone, AppendsToTheRecord)
{
    const char* file = std::getenv(cChangingRole);
    if (!file)
        GTEST_SKIP() << "played by a second process of AChangeOfAnotherProcessAtTheSameMomentIsKept";
    SettingsPersister store(QString::fromUtf8(file), QSettings::IniFormat);
    store.changeAlone([&store] { store.setValue("record", QString::fromStdString(store.valueAsString("record", "") + "c")); });
}

// What stands at the name of the lock's file and is no file (a pipe, which an open that waits
// would hold for a writer, a folder, a link to a name elsewhere) leaves the change to run
// without the lock, and nothing is made where the link leads.
TEST(SettingsStoresChangedAlone, ALockNameThatHoldsNoFileLeavesTheChangeToRunWithoutIt)
{
    const TempFolder folder;
    const std::string file = folder / "changed.ini";
    const std::string lock = file + ".change.lock";
    const std::string elsewhere = folder / "elsewhere";
    const std::pair<const char*, std::function<int()>> cases[] = {
        {"a pipe", [&] { return ::mkfifo(lock.c_str(), 0600); }},
        {"a folder", [&] { return ::mkdir(lock.c_str(), 0700); }},
        {"a link", [&] { return ::symlink(elsewhere.c_str(), lock.c_str()); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(lock);
        ASSERT_EQ(make(), 0);
        SettingsPersister store(QString::fromStdString(file), QSettings::IniFormat);
        std::future<void> change = std::async(std::launch::async, [&store, name = name] {
            store.changeAlone([&store, name] { store.setValue("record", QString(name)); });
        });
        if (change.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the change waits at the lock's name";
            ::close(::open(lock.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)); // a writer lets it go on
        }
        change.get();
        EXPECT_EQ(SettingsPersister(QString::fromStdString(file), QSettings::IniFormat).valueAsString("record", ""),
                  name);
        EXPECT_FALSE(existsNoFollow(elsewhere));
    }
}

// A value set back reaches the file at the deferred write, as a changed one does: a sync long
// after it must not put it over a value another process stored later.
TEST_F(SettingsStores, AValueSetBackIsStoredByTheDeferredWrite)
{
    int noArguments = 0;
    QCoreApplication application(noArguments, nullptr);
    auto store = SettingsPersister::createUserSettingsInRegistry();
    store->setValue("peer", QString("a"));
    QCoreApplication::sendPostedEvents();
    const std::string file = store->fileName().toStdString();
    putInPlace(file, "[General]\npeer=bb\n");
    store->setValue("peer", QString("a"));
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(contentsOf(store->fileName()).find("peer=a\n"), std::string::npos);

    putInPlace(file, "[General]\npeer=ccc\n");
    store->sync();
    EXPECT_EQ(store->valueAsString("peer", ""), "ccc");
}

// A sync in a process that has no file descriptor left: Qt can open neither the file nor its
// lock, writes nothing and keeps the changes.
void syncWithoutAFreeDescriptor(SettingsPersister& store)
{
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    ::close(lowestFree);
    rlimit kept {};
    ::getrlimit(RLIMIT_NOFILE, &kept);
    const rlimit none{static_cast<rlim_t>(lowestFree), kept.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
    store.sync();
    ::setrlimit(RLIMIT_NOFILE, &kept);
}

// In a child process, which alone changes its limit; the file itself tells what reached it.
TEST_F(SettingsStores, AChangeThatASyncCouldNotWriteIsWrittenByTheNextSync)
{
    // The child is this program run again for this test alone: a bare fork of a process with
    // other threads can hang on a lock one of them held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString file =
        QString::fromStdString(mUser / (std::string(SettingsPersister::cOrganisation) + "/settings_test.ini"));
    EXPECT_EXIT(
        {
            auto store = SettingsPersister::createUserSettingsInRegistry();
            store->setValue("other", QString("kept"));
            store->sync();
            store->setValue("alias", QString("bob"));
            syncWithoutAFreeDescriptor(*store);
            if (contentsOf(file).find("alias=") != std::string::npos)
                exitRemovingTempFolders(2);
            store->sync();
            const std::string written = contentsOf(file);
            const bool both =
                written.find("alias=bob") != std::string::npos && written.find("other=kept") != std::string::npos;
            exitRemovingTempFolders(both ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

QString valueOf(int key, char letter)
{
    return QString(200, QChar(letter + key % 26));
}

bool holds(const std::string& written, int key, const QString& value)
{
    return written.find("key" + std::to_string(key) + "=" + value.toStdString() + "\n") != std::string::npos;
}

// A file-size limit just above the file's size stands in for a disk with a little room left.
// The answer is the exit status of the child below: 0 when every step went as it should. The
// store's file may be a link to the file written.
SettingsPersister::Ptr storeWithTenValues()
{
    auto store = SettingsPersister::createUserSettingsInRegistry();
    for (int key = 0; key < 10; ++key)
        store->setValue("key" + std::to_string(key), valueOf(key, 'a'));
    store->sync();
    return store;
}

// Syncs sixty values, without the fourth, in a file too big for the little room left; answers
// the file-size limit before.
rlimit syncWithLittleRoom(SettingsPersister& store, const QString& file)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit kept {};
    ::getrlimit(RLIMIT_FSIZE, &kept);
    const rlimit little{static_cast<rlim_t>(QFile(file).size() + 100), kept.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &little);
    for (int key = 0; key < 60; ++key)
        store.setValue("key" + std::to_string(key), valueOf(key, 'A'));
    store.remove("key3");
    store.sync();
    return kept;
}

int syncWithLittleRoomThenWithEnough(const QString& file, const QString& target)
{
    auto store = storeWithTenValues();
    const rlimit kept = syncWithLittleRoom(*store, file);
    std::string written = contentsOf(file);
    for (int key = 0; key < 10; ++key) {
        if (!holds(written, key, valueOf(key, 'a')))
            return 2;
    }
    if (store->valueAsString("key59", "") != valueOf(59, 'A').toStdString() || store->hasValue("key3"))
        return 3;
    ::setrlimit(RLIMIT_FSIZE, &kept);
    store->sync();
    written = contentsOf(file);
    for (int key = 0; key < 60; ++key) {
        if (key != 3 && !holds(written, key, valueOf(key, 'A')))
            return 4;
    }
    if (written.find("key3=") != std::string::npos || QFile::exists(target + ".before-sync"))
        return 5;
    return file == target || QFileInfo(file).isSymLink() ? 0 : 6;
}

// A store's first sync, cut short, leaves no file to be read as the store's at the next start;
// its values are written at the next sync with room.
int firstSyncWithLittleRoomThenWithEnough()
{
    auto store = SettingsPersister::createUserSettingsInRegistry();
    const QString file = store->fileName();
    if (QFile::exists(file))
        return 2;
    const rlimit kept = syncWithLittleRoom(*store, file);
    if (QFile::exists(file) || !store->holdsUnwrittenChanges())
        return 3;
    ::setrlimit(RLIMIT_FSIZE, &kept);
    store->sync();
    return holds(contentsOf(file), 59, valueOf(59, 'A')) ? 0 : 4;
}

// Another process writes a key this store never changed while the store's cut sync waits for
// room: the next sync writes this store's changes, not its copy of that key.
int othersWriteWhileACutSyncWaitsThenSyncWithEnough()
{
    auto store = storeWithTenValues();
    store->setValue("peer", QString("a"));
    store->sync();
    const QString file = store->fileName();
    const rlimit kept = syncWithLittleRoom(*store, file);
    ::setrlimit(RLIMIT_FSIZE, &kept);
    std::string others = contentsOf(file);
    const size_t peer = others.find("peer=a\n");
    if (peer == std::string::npos)
        return 2;
    others.replace(peer, 7, "peer=bb\n");
    {
        std::ofstream replacement(file.toStdString() + ".new");
        replacement << others;
    }
    if (std::rename((file.toStdString() + ".new").c_str(), file.toStdString().c_str()) != 0)
        return 3;
    store->sync();
    const std::string written = contentsOf(file);
    if (written.find("peer=bb\n") == std::string::npos)
        return 4;
    return holds(written, 59, valueOf(59, 'A')) && written.find("key3=") == std::string::npos ? 0 : 5;
}

// Qt's ini writer keeps the last part of the text in a buffer until its commit, whose failed
// flush it does not report: the file it puts in place is cut short.
TEST_F(SettingsStores, ASyncThatLeftTheFileCutShortKeepsTheOldFileAndWritesAgainLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = mUser / SettingsPersister::cOrganisation;
    const QString file = QString::fromStdString(folder + "/settings_test.ini");
    EXPECT_EXIT(exitRemovingTempFolders(syncWithLittleRoomThenWithEnough(file, file)), testing::ExitedWithCode(0), "");

    // A store file the person keeps as a link into another folder: the file there is kept and
    // put back, and the link stays.
    const std::string elsewhere = mUser / "dotfiles";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    const QString target = QString::fromStdString(elsewhere + "/settings_test.ini");
    // (The first case wrote its file in its child's folders, not in these.)
    ASSERT_TRUE(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
    ASSERT_EQ(::symlink(target.toStdString().c_str(), file.toStdString().c_str()), 0);
    EXPECT_EXIT(exitRemovingTempFolders(syncWithLittleRoomThenWithEnough(file, target)), testing::ExitedWithCode(0),
                "");
}

TEST_F(SettingsStores, ACutSyncWrittenAgainKeepsWhatAnotherProcessStoredMeanwhile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitRemovingTempFolders(othersWriteWhileACutSyncWaitsThenSyncWithEnough()), testing::ExitedWithCode(0),
                "");
}

TEST_F(SettingsStores, AFirstSyncThatLeftItsFileCutShortLeavesNoFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitRemovingTempFolders(firstSyncWithLittleRoomThenWithEnough()), testing::ExitedWithCode(0), "");
}

// The check of a written file counts its lines as Qt's ini writer makes them, whatever the keys
// and values hold: a whole file taken as cut short would never be written.
TEST_F(SettingsStores, UnusualKeysAndValuesAreWrittenWhole)
{
    const std::vector<std::pair<QString, QVariant>> entries = {
        {"plain", QString("abc")},
        {"lines", QString("one\ntwo\r\nthree\\")},
        {"with = sign; and space", QString("a=b;c")},
        {"proxy/host", QString("localhost")},
        {"proxy/deep/port", 8080},
        {"General/x", QString("not the general section")},
        {"general", QString("%General")},
        {QString::fromUtf8("gr\xc3\xbc\xc3\x9f/t\xc3\xa4st"), QString::fromUtf8("\xe2\x82\xac\n")},
        {"list", QStringList{"a", "b\nc", ""}},
        {"bytes", QByteArray("x\ny\0z", 5)},
        {"empty", QString()},
    };
    auto store = SettingsPersister::createUserSettingsInRegistry();
    store->setValue("old", QString("gone"));
    store->sync();
    store->remove("old");
    for (const auto& entry : entries)
        store->setValue(entry.first, entry.second);
    store->sync();

    const std::string copy = mUser / "copy.ini";
    ASSERT_TRUE(QFile::copy(store->fileName(), QString::fromStdString(copy)));
    QSettings reread(QString::fromStdString(copy), QSettings::IniFormat);
    EXPECT_EQ(reread.allKeys().size(), static_cast<int>(entries.size()));
    for (const auto& entry : entries) {
        EXPECT_EQ(reread.value(entry.first).toString(), entry.second.toString()) << entry.first.toStdString();
    }
    EXPECT_EQ(reread.value("list").toStringList(), entries[8].second.toStringList());
    EXPECT_EQ(reread.value("bytes").toByteArray(), entries[9].second.toByteArray());
}

TEST_F(SettingsStores, GroupsPrefixTheirKeys)
{
    auto store = SettingsPersister::createUserSettingsInRegistry();
    {
        SettingsPersister::Group group(*store, "proxy");
        store->setValue("host", QString("localhost"));
    }
    EXPECT_EQ(store->valueAsString("proxy/host", ""), "localhost");
    EXPECT_FALSE(store->hasValue("host"));
}

TEST_F(SettingsStores, SharedConfigurationAndSystemStores)
{
    {
        auto shared = SettingsPersister::createWithinQuvenalShared();
        shared->setValue("language", QString::fromUtf8("d\xc3\xa9"));
    }
    EXPECT_EQ(SettingsPersister::createWithinQuvenalShared()->valueAsString("language", ""), "d\xc3\xa9");
    auto system = SettingsPersister::createSystemSettings();
    EXPECT_EQ(system->scope(), QSettings::SystemScope);
    EXPECT_EQ(system->fileName().toStdString(),
              mShared / (std::string(SettingsPersister::cOrganisation) + "/settings_test.ini"));
}

} // namespace

// A store opened and synced in a moment without descriptors could not read its file: the next
// sync reads it, so that the run neither goes on with the defaults nor stores values chosen on
// them (a new identity of the computer) over the stored ones.
TEST_F(SettingsStores, AStoreThatCouldNotReadItsFileReadsItAtTheNextSync)
{
    const std::string file = SettingsPersister::allUsersFileName("unread");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // Written past Qt, which would otherwise serve the new store from what it holds of the file.
    std::ofstream(file) << "[General]\ncomputer=stored-id\n";
    SettingsPersister::Ptr store;
    {
        const test_support::NoDescriptorsLeft none;
        store = SettingsPersister::createAllUserSettings("unread");
        store->sync();
    }
    store->sync();
    EXPECT_EQ(store->valueAsString("computer", "none"), "stored-id");
}

// Qt's read of a store's file that failed for want of descriptors or memory is done again by the
// next sync, whichever of the store's own looks at the file, before and after Qt's read, met the
// shortage; a file that could not be read for another reason (no right to read it) is not read
// again while it has not changed. The opens of the file are answered in a child: the store's
// looks open it without waiting, Qt's reads with waiting, the store's keeping it to its owner
// without waiting and without following a link.
TEST_F(SettingsStores, AReadThatFailedForWantOfResourcesIsDoneAgainByTheNextSync)
{
    const struct {
        const char* what;
        int before, read, after; // the errors of the look before Qt's read, of its reads, of the look after
        bool readAgain;
    } cases[] = {
        {"descriptors gone during Qt's read", 0, EMFILE, EMFILE, true},
        {"descriptors back before the look after it", ENFILE, ENFILE, 0, true},
        {"no memory throughout", ENOMEM, ENOMEM, ENOMEM, true},
        {"no right to read the file", EACCES, EACCES, EACCES, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "reread" + std::to_string(index++);
        const std::string file = SettingsPersister::allUsersFileName(name.c_str());
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "[General]\ncomputer=stored-id\n";
        std::atomic<bool> failing{false};
        std::atomic<int> looks{0}, reads{0};
        const int code = test_support::exitCodeWithCallsAnswered(
            {__NR_openat},
            [&](const seccomp_notif& call) {
                if (file != reinterpret_cast<const char*>(static_cast<std::uintptr_t>(call.data.args[1])))
                    return 0;
                const int flags = static_cast<int>(call.data.args[2]);
                if ((flags & O_NONBLOCK) == 0) {
                    ++reads;
                    return failing ? c.read : 0;
                }
                if ((flags & O_NOFOLLOW) != 0 || !failing)
                    return 0;
                return looks++ == 0 ? c.before : c.after;
            },
            [&] {
                failing = true;
                const SettingsPersister::Ptr store = SettingsPersister::createAllUserSettings(name.c_str());
                store->sync();
                failing = false;
                const int readsBefore = reads;
                store->sync();
                if ((reads > readsBefore) != c.readAgain)
                    return 1;
                return !c.readAgain || store->valueAsString("computer", "none") == "stored-id" ? 0 : 2;
            });
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(code, 0) << (code == 1 ? (c.readAgain ? "not read again" : "read again") : "read without its value");
    }
}

namespace {

// Where the child of the test below finds its store; the row names the store's kind.
void pointStoresAt(const std::string& user, const std::string& shared)
{
    QCoreApplication::setOrganizationName(SettingsPersister::cOrganisation);
    QCoreApplication::setApplicationName("read_fault");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(user));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(user));
    setenv("MELKO_SHARED_ROOT", shared.c_str(), 1);
    SettingsPersister::useSharedRootForSystemScope();
}

// The store of the row's kind; "system beside a folder" is the system store while a folder lies
// at the organisation's file.
SettingsPersister::Ptr openReadFaultStore(const std::string& kind)
{
    if (kind == "user")
        return SettingsPersister::createUserSettingsInRegistry();
    if (kind == "shared")
        return SettingsPersister::createWithinQuvenalShared();
    if (kind.rfind("system", 0) == 0)
        return SettingsPersister::createSystemSettings();
    return SettingsPersister::createAllUserSettings("read_fault");
}

// The plan that fails the first reads (0: all) or renames of the store's file, which the child's
// run names.
test_support::FaultPlan failing(const char* call, int times)
{
    return {call, 1, times, "EIO", -1, ""};
}

// Runs the child in a process where the plan fails calls on the store's file of two keys.
// Whether the child passed, calls were failed and the file stayed as it was.
void expectChildWithFailingCalls(const char* child, const std::string& kind, const test_support::FaultPlan& plan,
                                 std::map<std::string, std::string> environment)
{
    const TempFolder user;
    const TempFolder shared;
    pointStoresAt(user.path(), shared.path());
    if (kind == "system beside a folder")
        std::filesystem::create_directory(shared / (std::string(SettingsPersister::cOrganisation) + ".ini"));
    const std::string file = openReadFaultStore(kind)->fileName().toStdString();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    const std::string stored = "[General]\nkept=one\nother=two\n";
    std::ofstream(file) << stored;
    test_support::FaultPlan onTheFile = plan;
    onTheFile.path = std::filesystem::path(file).filename();
    const test_support::FaultShim shim(onTheFile);
    environment.merge(shim.environment());
    environment["MELKO_CHILD_USER_ROOT"] = user.path();
    environment["MELKO_CHILD_SHARED_ROOT"] = shared.path();
    environment["MELKO_CHILD_STORE_KIND"] = kind;
    EXPECT_EQ(test_support::rerunTestProgram(child, environment), 0);
    EXPECT_GE(shim.changedCalls(), 1);
    EXPECT_EQ(test_support::readFile(file), stored);
}

} // namespace

// Qt takes a read of a store's file that fails (a disk error, a network home that stops
// answering) for an empty file and keeps no status of it, and its sync does not read a file
// again whose size and time are unchanged: a write would replace the stored keys by the new one
// alone. The store then keeps its changes in memory for the run, and the file stays as it is.
TEST_F(SettingsStores, AStoreWhoseFileReadFailedWritesNoneOfItsKeysAway)
{
    const struct {
        const char* kind;
        int times; // how many of the reads of the file fail, 0 for all
        bool valuesRead; // whether the run still sees the stored values
    } cases[] = {
        {"all-users", 1, true},
        {"all-users", 0, false},
        {"user", 1, true},
        {"user", 0, false},
        // Qt's read and both checked reads fail, the reads of the sync after them do not.
        {"all-users", 3, false},
        {"user", 3, false},
        {"shared", 1, true},
        {"system", 1, true},
        {"system beside a folder", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ", " + (c.times == 0 ? "every" : std::to_string(c.times)) + " read fails");
        expectChildWithFailingCalls("SettingsStoreWithFailingReads.SetsOneKeyAndSyncs", c.kind, failing("read", c.times),
                                    {{"MELKO_CHILD_VALUES_READ", c.valuesRead ? "1" : "0"}});
    }
    pointStoresAt(mUser.path(), mShared.path());
}

// The child of the test above: it sets one key of the store and syncs it.
TEST(SettingsStoreWithFailingReads, SetsOneKeyAndSyncs)
{
    const char* kind = std::getenv("MELKO_CHILD_STORE_KIND");
    if (!kind)
        GTEST_SKIP() << "played by a second process of AStoreWhoseFileReadFailedWritesNoneOfItsKeysAway";
    pointStoresAt(std::getenv("MELKO_CHILD_USER_ROOT"), std::getenv("MELKO_CHILD_SHARED_ROOT"));
    test_support::ConsoleLog log;
    const auto store = openReadFaultStore(kind);
    store->setValue("added", QString("three"));
    store->sync();
    // Kept in memory, the store writes nothing and so finds nothing in its way either.
    const std::string said = log.stop();
    EXPECT_EQ(said.find("are no longer reached"), std::string::npos) << said;
    EXPECT_EQ(store->valueAsString("added", ""), "three");
    if (std::string(std::getenv("MELKO_CHILD_VALUES_READ")) == "1") {
        EXPECT_EQ(store->valueAsString("kept", ""), "one");
        EXPECT_EQ(store->valueAsString("other", ""), "two");
    }
}

// The user's own store and the remote host's settings have files of one name in two folders
// ("<application>.ini"). Kept in memory both, as a link of the user's own that cannot be kept to
// him and a shared root that others may write to make them, each keeps its own values.
TEST_F(SettingsStores, StoresKeptInMemoryForFilesOfOneNameKeepTheirOwnValues)
{
    const auto user = SettingsPersister::createInMemoryOnly(
        SettingsPersister::createUserSettingsInRegistry()->fileName().toStdString());
    ASSERT_EQ(chmod(mShared.path().c_str(), 0777), 0);
    const auto system = SettingsPersister::createSystemSettings();
    ASSERT_TRUE(system->keepsInMemoryOnly());
    user->setValue("computer", QString("mine"));
    system->setValue("allowRemoteAccess", false);
    EXPECT_FALSE(system->hasValue("computer"));
    EXPECT_FALSE(user->hasValue("allowRemoteAccess"));
}

// A store kept in memory as its file was refused, and a later one of that file kept in memory as
// another user's lock file now holds it, share what they hold: the later one's opening must not
// set the first one's changes back to what the file holds.
TEST_F(SettingsStores, AStoreKeptInMemoryBesideALockKeepsTheChangesOfARefusedOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a lock file to another user needs root";
    ASSERT_EQ(chmod(mShared.path().c_str(), 0777), 0);
    const auto refused = makeAllUsersStore("refused_then_locked");
    ASSERT_TRUE(refused->keepsInMemoryOnly());
    refused->setValue("computer", QString("changed"));
    ASSERT_EQ(chmod(mShared.path().c_str(), 0755), 0);
    const std::string file = SettingsPersister::allUsersFileName("refused_then_locked");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    test_support::writeFile(file, "[General]\ncomputer=stored\n");
    test_support::writeFile(file + ".lock", "");
    ASSERT_EQ(chown((file + ".lock").c_str(), test_support::cNobody, test_support::cNobody), 0);
    const auto locked = makeAllUsersStore("refused_then_locked");
    ASSERT_TRUE(locked->keepsInMemoryOnly());
    EXPECT_EQ(refused->valueAsString("computer", ""), "changed");
    EXPECT_EQ(locked->valueAsString("computer", ""), "changed");
}

// A store kept in memory as another user's lock file holds its file starts from what the file
// holds, also when an earlier one of the file has ended: it shares nothing with a store gone.
TEST_F(SettingsStores, AStoreKeptInMemoryAfterAnEndedOneOfItsFileStartsFromTheFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a lock file to another user needs root";
    const std::string file = SettingsPersister::allUsersFileName("locked_twice");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    test_support::writeFile(file, "[General]\ncomputer=stored\n");
    test_support::writeFile(file + ".lock", "");
    ASSERT_EQ(chown((file + ".lock").c_str(), test_support::cNobody, test_support::cNobody), 0);
    for (int opening = 0; opening < 2; ++opening) {
        const auto locked = makeAllUsersStore("locked_twice");
        ASSERT_TRUE(locked->keepsInMemoryOnly()) << opening;
        EXPECT_EQ(locked->valueAsString("computer", ""), "stored") << opening;
    }
}

// Each store's file is read again through a file in memory, which Qt takes for the one it read
// before when name, size and time are alike: files of the same size opened one after the other
// are still each read as they are, and stay their stores' own.
TEST_F(SettingsStores, StoresOfFilesAlikeInSizeAreEachTheirFilesOwn)
{
    for (int row = 10; row < 40; ++row) {
        const std::string name = "alike" + std::to_string(row);
        const std::string file = mUser / (std::string(SettingsPersister::cOrganisation) + "/" + name + ".ini");
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        test_support::writeFile(file, "[General]\nkey=" + std::to_string(row) + "\n");
    }
    for (int row = 10; row < 40; ++row) {
        QCoreApplication::setApplicationName(QString::fromStdString("alike" + std::to_string(row)));
        const auto store = SettingsPersister::createUserSettingsInRegistry();
        EXPECT_FALSE(store->keepsInMemoryOnly()) << row;
        EXPECT_EQ(store->valueAsString("key", ""), std::to_string(row));
    }
}

// The child for the all-users store and for the user's own, each with the plan's failing calls.
void expectChildOfEachKindWithFailingCalls(const char* child, const test_support::FaultPlan& plan)
{
    for (const char* kind : {"all-users", "user"}) {
        SCOPED_TRACE(kind);
        expectChildWithFailingCalls(child, kind, plan, {});
    }
}

// A second store of a file whose read by Qt failed is kept in memory as well, under the same name
// as the first: its opening must not set the first one's changes back to what the file holds.
TEST_F(SettingsStores, ASecondStoreOfAFileWhoseReadFailedKeepsTheFirstOnesChanges)
{
    expectChildOfEachKindWithFailingCalls("SettingsStoreWithFailingReads.OpensASecondStoreAfterAChange",
                                          failing("read", 1));
    pointStoresAt(mUser.path(), mShared.path());
}

// The child of the test above: it changes a key of one store and then opens another.
TEST(SettingsStoreWithFailingReads, OpensASecondStoreAfterAChange)
{
    const char* kind = std::getenv("MELKO_CHILD_STORE_KIND");
    if (!kind)
        GTEST_SKIP() << "played by a second process of ASecondStoreOfAFileWhoseReadFailedKeepsTheFirstOnesChanges";
    pointStoresAt(std::getenv("MELKO_CHILD_USER_ROOT"), std::getenv("MELKO_CHILD_SHARED_ROOT"));
    const auto first = openReadFaultStore(kind);
    ASSERT_TRUE(first->keepsInMemoryOnly());
    first->setValue("kept", QString("changed"));
    const auto second = openReadFaultStore(kind);
    EXPECT_EQ(first->valueAsString("kept", ""), "changed");
    EXPECT_EQ(second->valueAsString("kept", ""), "changed");
    EXPECT_EQ(second->valueAsString("other", ""), "two");
}

// A change that could not be written (a full disk, a home that refuses writes) is part of what Qt
// holds of the file for every store of it in the process, not of what the file holds: a store
// opened then is no store whose read failed, also beside another store of the file that holds no
// change of its own. It shares the change and writes to the file.
TEST_F(SettingsStores, AStoreOpenedBesideAnUnwrittenChangeSharesIt)
{
    expectChildOfEachKindWithFailingCalls("SettingsStoreWithFailingWrites.OpensASecondStoreAfterAnUnwrittenChange",
                                          failing("rename", 0));
    pointStoresAt(mUser.path(), mShared.path());
}

// The child of the test above: a change of one store stays unwritten, and another store opens.
TEST(SettingsStoreWithFailingWrites, OpensASecondStoreAfterAnUnwrittenChange)
{
    const char* kind = std::getenv("MELKO_CHILD_STORE_KIND");
    if (!kind)
        GTEST_SKIP() << "played by a second process of AStoreOpenedBesideAnUnwrittenChangeSharesIt";
    pointStoresAt(std::getenv("MELKO_CHILD_USER_ROOT"), std::getenv("MELKO_CHILD_SHARED_ROOT"));
    const auto first = openReadFaultStore(kind);
    first->setValue("kept", QString("changed"));
    first->sync();
    ASSERT_TRUE(first->holdsUnwrittenChanges());
    const auto second = openReadFaultStore(kind);
    EXPECT_FALSE(second->keepsInMemoryOnly());
    EXPECT_EQ(second->valueAsString("kept", ""), "changed");
    EXPECT_EQ(second->valueAsString("other", ""), "two");
    const auto third = openReadFaultStore(kind);
    EXPECT_FALSE(third->keepsInMemoryOnly());
    EXPECT_EQ(third->valueAsString("kept", ""), "changed");
}

namespace {

// Whether the thread of this process waits for a lock now: /proc names the call a thread is
// blocked in, and tells "running" of one that is not.
bool waitsForALock(pid_t thread)
{
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return (call >> number) && number == SYS_futex;
}

// Opens a store on a thread of its own, answered once the opening is done or waits for a lock
// (that of a store of its file which it asks); the store opened goes to `store` where one is given.
std::thread openingAStore(const std::function<SettingsPersister::Ptr()>& open, SettingsPersister::Ptr* store)
{
    const auto opening = std::make_shared<std::atomic<pid_t>>(0);
    const auto opened = std::make_shared<std::atomic<bool>>(false);
    std::thread opener([opening, opened, open, store] {
        *opening = static_cast<pid_t>(::syscall(SYS_gettid));
        SettingsPersister::Ptr made = open();
        if (store)
            *store = std::move(made);
        *opened = true;
    });
    while (!*opened && (*opening == 0 || !waitsForALock(*opening)))
        std::this_thread::yield();
    return opener;
}

// A store's write check that holds each write of the store until it is let go, then answers as
// it was told; it notes the threads it was asked on.
class HeldWrites {
public:
    explicit HeldWrites(bool answer) : mAnswer(answer) {}

    SettingsPersister::WriteCheck check()
    {
        return [this](const std::string&) {
            std::unique_lock<std::mutex> guard(mLock);
            mAskedOn.push_back(std::this_thread::get_id());
            mChanged.notify_all();
            mChanged.wait(guard, [&] { return mLetGo; });
            return mAnswer;
        };
    }

    // Opens a store on a thread of its own once a write is held, and lets the writes go when the
    // opening is done or waits for a lock; the holder thread ends, and the store opened is given.
    SettingsPersister::Ptr openWhileAWriteIsHeld(std::thread& holder,
                                                 const std::function<SettingsPersister::Ptr()>& open)
    {
        {
            std::unique_lock<std::mutex> guard(mLock);
            mChanged.wait(guard, [&] { return !mAskedOn.empty(); });
        }
        SettingsPersister::Ptr store;
        std::thread opener = openingAStore(open, &store);
        {
            const std::lock_guard<std::mutex> guard(mLock);
            mLetGo = true;
        }
        mChanged.notify_all();
        holder.join();
        opener.join();
        return store;
    }

    std::vector<std::thread::id> askedOn()
    {
        const std::lock_guard<std::mutex> guard(mLock);
        return mAskedOn;
    }

private:
    const bool mAnswer;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::thread::id> mAskedOn;
    bool mLetGo = false;
};

} // namespace

// A store ends with whoever lets it go last, on that one's thread, also while a store of its file
// opens on another thread and asks it whether it holds changes it could not write: the opening
// must not keep it alive, or its end writes what it holds on the opening thread, where Qt also
// lets go of what it keeps for the store's own thread. The store's write check refuses and holds
// its holder's sync until the opening waits for the store; the store's end asks it once more.
TEST_F(SettingsStores, AStoreEndsOnItsLastHoldersThreadWhileAnotherOfItsFileOpens)
{
    HeldWrites refused(false);
    SettingsPersister::Ptr store = SettingsPersister::createUserSettingsInRegistry();
    store->checkBeforeEachWrite(refused.check());
    store->setValue("kept", QString("changed"));
    std::thread holder([held = std::move(store)]() mutable {
        held->sync();
        held.reset();
    });
    const std::thread::id holderThread = holder.get_id();
    refused.openWhileAWriteIsHeld(holder, [] { return SettingsPersister::createUserSettingsInRegistry(); });
    EXPECT_EQ(refused.askedOn(), (std::vector<std::thread::id>{holderThread, holderThread}));
}

// A store opened on another thread while a store of its file ends with a change it could not
// write shares that change, as beside a living one: it is no store whose read failed, kept in
// memory with the file's old value and writing none of its own changes.
TEST_F(SettingsStores, AStoreOpenedWhileAnotherOfItsFileEndsSharesItsUnwrittenChange)
{
    expectChildOfEachKindWithFailingCalls("SettingsStoreWithFailingWrites.OpensASecondStoreWhileTheFirstEnds",
                                          failing("rename", 0));
    pointStoresAt(mUser.path(), mShared.path());
}

// The child of the test above: the first store's end holds its last write in the write check
// until the second store has opened or waits for the first.
TEST(SettingsStoreWithFailingWrites, OpensASecondStoreWhileTheFirstEnds)
{
    const char* kind = std::getenv("MELKO_CHILD_STORE_KIND");
    if (!kind)
        GTEST_SKIP() << "played by a second process of AStoreOpenedWhileAnotherOfItsFileEndsSharesItsUnwrittenChange";
    pointStoresAt(std::getenv("MELKO_CHILD_USER_ROOT"), std::getenv("MELKO_CHILD_SHARED_ROOT"));
    SettingsPersister::Ptr first = openReadFaultStore(kind);
    first->setValue("kept", QString("changed"));
    first->sync();
    ASSERT_TRUE(first->holdsUnwrittenChanges());
    HeldWrites allowed(true);
    first->checkBeforeEachWrite(allowed.check());
    std::thread holder([held = std::move(first)]() mutable { held.reset(); });
    const auto second = allowed.openWhileAWriteIsHeld(holder, [kind] { return openReadFaultStore(kind); });
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->keepsInMemoryOnly());
    EXPECT_EQ(second->valueAsString("kept", ""), "changed");
    EXPECT_EQ(second->valueAsString("other", ""), "two");
}

// A store of a file that opens while another store of it syncs asks that one whether it holds
// changes it could not write, while the sync waits (here held in its write check, as a home that
// stops answering holds a write). The stores of every other file open and end meanwhile: the
// all-users store on another thread is not held up by the user's store.
TEST_F(SettingsStores, AStoreWhoseSyncWaitsHoldsUpNoStoreOfAnotherFile)
{
    std::atomic<bool> checking{false};
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    SettingsPersister::Ptr store = SettingsPersister::createUserSettingsInRegistry();
    store->checkBeforeEachWrite([&checking, released](const std::string&) {
        checking = true;
        released.wait();
        return false;
    });
    store->setValue("kept", QString("changed"));
    std::thread holder([held = std::move(store)]() mutable { held->sync(); });
    while (!checking)
        std::this_thread::yield();
    std::thread opener = openingAStore([] { return SettingsPersister::createUserSettingsInRegistry(); }, nullptr);

    auto other = std::async(std::launch::async, [] { SettingsPersister::createAllUserSettings("other"); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the all-users store waited for the user's store's sync";
    release.set_value();
    other.get();
    holder.join();
    opener.join();
}

// A power loss shortly after a sync keeps the file's new name only once its folder is on the
// disk too: the computer's secret, say, is used on the server at once, and a start after the
// loss would find the old file and make itself another record. The sync of the folder is looked
// for after the rename that gave the new file its name.
TEST_F(SettingsStores, AWritingSyncPutsTheFolderOfTheNewFileOnTheDisk)
{
    auto store = SettingsPersister::createUserSettingsInRegistry();
    store->setValue("computer-secret", QString("old"));
    store->sync();
    const std::string folder = QFileInfo(store->fileName()).absolutePath().toStdString();
    const int code = test_support::exitCodeWatchingTheFolderSync(folder, false, [&](const std::atomic<bool>& synced) {
        store->setValue("computer-secret", QString("new"));
        store->sync();
        return store->holdsUnwrittenChanges() ? 2 : synced ? 0 : 1;
    });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(code, 0) << "1: the folder was not synced after the new file took its name";
}

// The old file put back over one cut short has to outlast a power loss as well: the cut file,
// which Qt renamed into place, would otherwise come back, and with it not all the values.
TEST_F(SettingsStores, AFileCutShortThatWasPutBackHasItsFolderOnTheDisk)
{
    auto store = storeWithTenValues();
    const QString file = store->fileName();
    const std::string folder = QFileInfo(file).absolutePath().toStdString();
    const int code = test_support::exitCodeWatchingTheFolderSync(folder, false, [&](const std::atomic<bool>& synced) {
        syncWithLittleRoom(*store, file);
        const bool putBack = store->holdsUnwrittenChanges() && holds(contentsOf(file), 9, valueOf(9, 'a'));
        return !putBack ? 2 : synced ? 0 : 1;
    });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(code, 0) << "1: the folder was not synced after the old file was put back";
}
