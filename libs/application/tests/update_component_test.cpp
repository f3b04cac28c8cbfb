// The generic updater over update descriptions and archives given as file addresses (and
// archives served by the loopback HTTPS server of the tests), with a repository in a temporary
// folder: which installed packages findApps reports, how updateApps fetches, files and unpacks
// a missing package, and what a failure leaves.
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "service/private/GenericUpdate.h"

#include "deflate/Zip.h"
#include "log/FullLog.h"
#include "log/LogTiming.h"
#include "middleware/common/NetworkErrorMapping.h"
#include "threading/Posting.h"
#include "threading/ThreadPool.h"
#include "transport/Url.h"
#include "support/AvatarServer.h"
#include "support/ConsoleLog.h"
#include "support/CoreApplication.h"
#include "support/Eventually.h"
#include "support/LoopDisk.h"
#include "support/TempFolder.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

using service::GenericUpdate;

namespace {

struct Outcome {
    int answers = 0;
    hx::ErrorID error = hx::NoError;
};

std::string runningOs()
{
    std::ostringstream name;
    name << melko::currentOS();
    return name.str();
}

// A package of the running system for the role, its item in the repository's app folder, its
// archive "<name>.zip" unless named otherwise.
std::string package(const std::string& name, const char* role, const std::string& item, const std::string& version,
                    const std::string& startParams = "", const std::string& archive = "")
{
    return "<package name=\"" + name + "\" os=\"" + runningOs() + "\" role=\"" + role + "\" version=\"" + version + "\" startParams=\"" + startParams +
           "\"><item local=\"$(localrepository)/" + name + "/$(version)/" + item +
           "\" remote=\"$(updates)/" + (archive.empty() ? name + ".zip" : archive) + "\"/></package>";
}

class UpdateComponent : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::coreApplication();
        // Straight to the loopback server, without a server connection's SOCKS5 proxy.
        repository.registerType<test_support::DirectWebAccess>();
        update.set(&repository);
    }

    // The description with the repository "updates" on the served folder, or at that address.
    std::string describe(const std::string& packages, const std::string& updates = "")
    {
        const std::string url = updates.empty() ? "file://" + served.path() + "/" : updates;
        test_support::writeFile(served / "updateinfo", "<updateinfo><repositories><repository name=\"updates\" url=\"" +
                                                           url + "\"/></repositories><packages>" + packages +
                                                           "</packages></updateinfo>");
        return "file://" + served / "updateinfo";
    }
    void install(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        test_support::writeFile(path, text);
    }
    // An archive of one script with the comment as its version (none when null).
    void serveArchive(const std::string& name, const std::string& script, const char* comment,
                      const std::string& text = "#version=2.1\n")
    {
        install(served / ("staging/" + script), text);
        void* archive = zipOpen((served / name).c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(archive, nullptr);
        ASSERT_EQ(hx::deflate::zipFile(archive, "", served / ("staging/" + script)), ZIP_OK);
        ASSERT_EQ(zipClose(archive, comment), ZIP_OK);
    }
    // The archive "app.zip" of version 2.1 with each staged file in its folder of the archive.
    void serveStaged(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        void* archive = zipOpen((served / "app.zip").c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(archive, nullptr);
        for (const auto& [folder, file] : entries)
            ASSERT_EQ(hx::deflate::zipFile(archive, folder, served / ("staging/" + file)), ZIP_OK);
        ASSERT_EQ(zipClose(archive, "2.1"), ZIP_OK);
    }
    // The address of a package whose item "setup.sh" (2.1) and its "zlib" are installed whole.
    std::string installedWithZlib()
    {
        install(served / "staging/setup.sh", "#version=2.1\n");
        install(served / "staging/zlib", "new");
        serveStaged({{"", "setup.sh"}, {"", "zlib"}});
        const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
        EXPECT_EQ(updateApps(address).error, hx::NoError);
        return address;
    }
    Outcome wait(const std::shared_ptr<Outcome>& outcome)
    {
        EXPECT_TRUE(test_support::eventuallyOnMainThread([outcome] { return outcome->answers != 0; }));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(outcome->answers, 1);
        return *outcome;
    }
    Outcome findApps(const std::string& address, melko::COMPONENT_ROLE role = melko::guest)
    {
        auto outcome = std::make_shared<Outcome>();
        update.findApps(role, {melko::VersionInfo(0, 0, 0, 0), melko::VersionInfo(0, 0, 0, 0)}, address,
                        [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; });
        return wait(outcome);
    }
    static std::shared_ptr<Outcome> startUpdateApps(GenericUpdate& updater, const std::string& address)
    {
        auto outcome = std::make_shared<Outcome>();
        updater.updateApps(melko::guestSetup, {melko::VersionInfo(0, 0, 0, 0), melko::VersionInfo(0, 0, 0, 0)},
                           address, [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; }, {});
        return outcome;
    }
    Outcome updateApps(const std::string& address) { return wait(startUpdateApps(update, address)); }

    test_support::TempFolder root;
    test_support::TempFolder served;
    service::ServiceRepository repository;
    GenericUpdate update{root.path()};
};

} // namespace

TEST_F(UpdateComponent, FindAppsReportsTheInstalledPackagesOfTheRole)
{
    install(root / "second/2.0/run.sh", "#version=2.0\n");
    install(root / "plain/1.0/data", "no version");
    struct Case {
        std::string packages;
        hx::ErrorID error;
        size_t entries;
    };
    const std::string first = package("first", "guest", "run.sh", "*");
    const std::string second = package("second", "guest", "run.sh", "*", "-x");
    for (const Case& c : {Case{first + second, hx::NoError, 1}, Case{first, hx::hx_DoesNotExists, 0},
                          Case{package("second", "guestSetup", "run.sh", "*"), hx::NoError, 0},
                          // A file without a readable version is not taken, whatever the bounds.
                          Case{package("plain", "guest", "data", "*"), hx::hx_DoesNotExists, 0}}) {
        EXPECT_EQ(findApps(describe(c.packages)).error, c.error) << c.packages;
        EXPECT_EQ(update.entries().size(), c.entries) << c.packages;
        EXPECT_TRUE(update.done());
    }
    findApps(describe(first + second));
    ASSERT_EQ(update.entries().size(), 1u);
    EXPECT_EQ(update.entries()[0].entry, root / "second/2.0/run.sh");
    EXPECT_EQ(update.entries()[0].version, melko::VersionInfo(2, 0, 0, 0));
    EXPECT_EQ(update.entries()[0].startParams, "-x");
    // A description that cannot be fetched gives its code and no entry.
    EXPECT_NE(findApps("file://" + served / "missing").error, hx::NoError);
    EXPECT_TRUE(update.entries().empty());
}

TEST_F(UpdateComponent, UpdateAppsFilesTheArchiveUnderItsVersionAndUnpacksIt)
{
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*", "--quiet"));
    EXPECT_EQ(updateApps(address).error, hx::NoError);
    ASSERT_EQ(update.entries().size(), 1u);
    EXPECT_EQ(update.entries()[0].entry, root / "app/2.1.0.0/setup.sh");
    EXPECT_EQ(update.entries()[0].version, melko::VersionInfo(2, 1, 0, 0));
    EXPECT_EQ(update.entries()[0].startParams, "--quiet");
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "app/2.1.0.0/app.zip"));
    EXPECT_FALSE(std::filesystem::exists(root / "app/$(version)"));
    // Present now: found again without a download, even with the archive gone.
    std::filesystem::remove(served / "app.zip");
    EXPECT_EQ(updateApps(address).error, hx::NoError);
    EXPECT_EQ(update.entry(), root / "app/2.1.0.0/setup.sh");
}

// The kept archive is unpacked again whenever its item is found damaged: under a umask of 000 it
// would be there for another user to swap, and the program he put in it installed and started.
TEST_F(UpdateComponent, UnderAUmaskOf000NoFiledOrUnpackedFileIsWritableByOthers)
{
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    const mode_t saved = ::umask(0);
    const hx::ErrorID result = updateApps(address).error;
    ::umask(saved);
    ASSERT_EQ(result, hx::NoError);
    for (const auto& item : std::filesystem::recursive_directory_iterator(root.path())) {
        struct stat facts {};
        ASSERT_EQ(::lstat(item.path().c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 022, 0u) << item.path() << std::oct << " " << (facts.st_mode & 07777);
    }
}

// Under a umask that takes the owner's own bits (277) the unpacking folder was 0500, and every
// install by a user who is no root failed. The child takes such a user's identity, the
// repository and the served folder handed to him, and tells by its exit code whether the install
// succeeded. The install folder holds a file the archive replaces: it is set aside in the
// unpacking folder's own folder for what entries replace.
TEST_F(UpdateComponent, UnderAUmaskThatTakesTheOwnersBitsAUserWhoIsNoRootInstalls)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking another user's identity needs root";
    // This program run again for this test alone: the identity is taken for the whole process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    install(served / "staging/setup.sh", "#version=2.1\n");
    install(served / "staging/x", "new");
    serveStaged({{"", "setup.sh"}, {"lib/", "x"}});
    install(root / "app/2.1.0.0/lib/x", "old");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    const auto installAsNobody = [&] {
        constexpr uid_t cNobody = 65534;
        for (const std::string& folder : {root.path(), served.path()}) {
            if (::lchown(folder.c_str(), cNobody, cNobody) != 0)
                test_support::exitRemovingTempFolders(2);
            for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
                if (::lchown(item.path().c_str(), cNobody, cNobody) != 0)
                    test_support::exitRemovingTempFolders(2);
        }
        // Root stays the saved identity, taken again to remove the test's other folders.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(cNobody, cNobody, 0) != 0 ||
            ::setresuid(cNobody, cNobody, 0) != 0)
            test_support::exitRemovingTempFolders(2);
        ::umask(0277);
        const bool installed = updateApps(address).error == hx::NoError &&
                               test_support::readFile(root / "app/2.1.0.0/lib/x") == "new";
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)
            test_support::exitRemovingTempFolders(2);
        test_support::exitRemovingTempFolders(installed ? 0 : 1);
    };
    EXPECT_EXIT(installAsNobody(), testing::ExitedWithCode(0), "");
}

// An archive named percent-encoded is filed, and looked for, under its decoded name: found
// there, it is unpacked again with nothing served.
TEST_F(UpdateComponent, AnArchiveNamedPercentEncodedIsFiledAndFoundUnderItsDecodedName)
{
    serveArchive("my app.zip", "setup.sh", "2.1");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*", "", "my%20app.zip"));
    EXPECT_EQ(updateApps(address).error, hx::NoError);
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "app/2.1.0.0/my app.zip"));
    std::filesystem::remove(served / "my app.zip");
    std::filesystem::remove(root / "app/2.1.0.0/setup.sh");
    EXPECT_EQ(updateApps(address).error, hx::NoError) << "from the filed archive";
    EXPECT_EQ(test_support::readFile(root / "app/2.1.0.0/setup.sh"), "#version=2.1\n");
}

// A power loss soon after an install by a version that did not sync what it unpacked leaves the
// entry at its name but empty, zero-filled or cut, its version line read or not: the next update
// finds it not whole and unpacks it again from the archive kept beside it, with the served
// archive gone.
TEST_F(UpdateComponent, AnEntryLeftEmptyOrZeroFilledIsUnpackedAgainFromTheKeptArchive)
{
    const std::string whole = "#version=2.1\n" + std::string(20000, 'x') + "\n";
    serveArchive("app.zip", "setup.sh", "2.1", whole);
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    ASSERT_EQ(updateApps(address).error, hx::NoError);
    std::filesystem::remove(served / "app.zip");
    const std::string entry = root / "app/2.1.0.0/setup.sh";
    const std::string versionLine = whole.substr(0, whole.find('\n') + 1);
    const struct {
        const char* what;
        std::string left;
    } cuts[] = {
        {"empty", ""},
        {"zeros", std::string(whole.size(), '\0')},
        {"cut in its version line", whole.substr(0, 4)},
        {"its version line, then zeros", versionLine + std::string(whole.size() - versionLine.size(), '\0')},
        {"cut after its version line", whole.substr(0, 4096)},
    };
    for (const auto& [what, left] : cuts) {
        SCOPED_TRACE(what);
        test_support::writeFile(entry, left);
        EXPECT_EQ(updateApps(address).error, hx::NoError);
        EXPECT_EQ(update.entry(), entry);
        EXPECT_TRUE(test_support::readFile(entry) == whole);
    }
}

// An archive's name comes from the update's description, percent-escaped there, as do the
// package's and the entry's: the lines about its download's file, about an entry unlike it and
// about an install it ended half way name them escaped, so that a line end or a terminal control
// in them starts no log line of its own.
TEST_F(UpdateComponent, TheLinesAboutAnArchiveNameItEscaped)
{
    const std::string name = "x\nLogError:1: forged\x1b[2J.zip";
    const std::string app = "app\x1b[1m";
    const std::string entry = "setup\x1b[1m.sh";
    serveArchive(name, entry, "2.1");
    const std::string address =
        describe(package(app, "guestSetup", entry, "*", "", "x%0ALogError:1:%20forged%1B%5B2J.zip"));
    ASSERT_EQ(updateApps(address).error, hx::NoError);
    const std::string folder = root / (app + "/2.1.0.0/");
    test_support::TempFolder taken;
    std::filesystem::create_symlink(served / "elsewhere", taken / name);
    const struct {
        const char* what;
        std::function<hx::ErrorID()> run;
        const char* told;
    } cases[] = {
        {"a file that cannot be written",
         [&] {
             auto outcome = std::make_shared<Outcome>();
             update.downloadArchive(
                 taken.path(), "file://" + served / name, [outcome](const std::string&) { ++outcome->answers; },
                 [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; }, {});
             return wait(outcome).error;
         },
         "could not created file for downloaded content"},
        {"an entry unlike the archive",
         [&] {
             test_support::writeFile(folder + entry, "");
             return updateApps(address).error;
         },
         "is not what"},
        {"an install ended half way",
         [&] {
             install(root / (app + "/.unpacking-2.1.0.0-Kil1ed/replaced/0"), "old");
             return updateApps(address).error;
         },
         "ended half way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ConsoleLog log(hx::LogError);
        c.run();
        const std::string written = log.stop();
        EXPECT_NE(written.find(c.told), std::string::npos) << written;
        EXPECT_NE(written.find("x\\nLogError:1: forged\\x1b[2J.zip"), std::string::npos) << written;
        EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
    }
}

// What lies at an installed entry's name, or at the kept archive's beside it, may be a pipe: the
// update waits for no writer to come to it, takes a pipe for no entry and unpacks the entry again
// from the kept archive, and a pipe for no archive to unpack from. So may one lie at the name where
// the update looks for an archive already in place before it fetches one (the version still
// unknown in its folder's name): the archive is fetched.
TEST_F(UpdateComponent, APipeAtAnInstalledEntrysOrAnArchivesNameHoldsNoUpdate)
{
    const std::string whole = "#version=2.1\n" + std::string(20000, 'x') + "\n";
    const struct {
        const char* pipeAt;
        bool installedFirst;
        bool entryMade;
    } rows[] = {{"app/2.1.0.0/setup.sh", true, true},
                {"app/2.1.0.0/app.zip", true, false},
                {"app/-1.-1.-1.-1/app.zip", false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pipeAt);
        std::filesystem::remove_all(root / "app");
        serveArchive("app.zip", "setup.sh", "2.1", whole);
        const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
        const std::string entry = root / "app/2.1.0.0/setup.sh";
        const std::string pipe = root / row.pipeAt;
        if (row.installedFirst) {
            ASSERT_EQ(updateApps(address).error, hx::NoError);
            ASSERT_TRUE(std::filesystem::is_regular_file(pipe)) << "the install keeps no file there";
            std::filesystem::remove(pipe);
        } else {
            std::filesystem::create_directories(std::filesystem::path(pipe).parent_path());
        }
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        // A writer that closes at once lets a held read go on, after five seconds.
        std::promise<void> answered;
        std::future<bool> released = std::async(std::launch::async, [&pipe, done = answered.get_future()] {
            if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
                return false;
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            return true;
        });
        const Outcome outcome = updateApps(address);
        answered.set_value();
        EXPECT_FALSE(released.get()) << "the update waits on the pipe";
        EXPECT_EQ(outcome.error, hx::NoError);
        if (row.entryMade) {
            ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entry)));
            EXPECT_TRUE(test_support::readFile(entry) == whole);
        }
    }
}

TEST_F(UpdateComponent, UpdateAppsFailuresLeaveNoEntry)
{
    serveArchive("nocomment.zip", "setup.sh", nullptr);
    struct Case {
        std::string packages;
        hx::ErrorID error;
    };
    for (const Case& c :
         {Case{package("nocomment", "guestSetup", "setup.sh", "*"), hx::sl_UnknownVersion},
          Case{package("absent", "guestSetup", "setup.sh", "*"),
               service::getMelkoErrorId(QNetworkReply::ContentNotFoundError)},
          Case{package("app", "guest", "setup.sh", "*"), hx::hx_UpdateInfoNotFound},
          Case{"<package name=\"bare\" os=\"" + runningOs() + "\" role=\"guestSetup\"/>", hx::hx_WrongParameter}}) {
        const Outcome outcome = updateApps(describe(c.packages));
        EXPECT_EQ(outcome.error, c.error) << c.packages;
        EXPECT_TRUE(update.entries().empty()) << c.packages;
        EXPECT_TRUE(update.done());
    }
}

// An archive of the right version that does not hold the package's item (the server served
// another's under its name) is filed under its version before its unpack shows that: kept there,
// every later update would unpack it again without fetching, and the good archive the server
// serves once it is mended would never be installed.
TEST_F(UpdateComponent, AnArchiveThatDoesNotInstallIsFetchedAgainAtTheNextUpdate)
{
    serveArchive("app.zip", "other.sh", "2.1");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    EXPECT_EQ(updateApps(address).error, hx::hx_DoesNotExists);
    EXPECT_TRUE(update.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(root / "app/2.1.0.0/app.zip"));
    std::filesystem::remove(served / "app.zip");
    serveArchive("app.zip", "setup.sh", "2.1");
    EXPECT_EQ(updateApps(address).error, hx::NoError);
    EXPECT_EQ(update.entry(), root / "app/2.1.0.0/setup.sh");
}

TEST_F(UpdateComponent, AnItemOutsideTheRepositoryIsRefusedBeforeItIsSearched)
{
    test_support::TempFolder elsewhere;
    install(elsewhere / "setup.sh", "#version=20.0\n");
    std::filesystem::create_directory_symlink(elsewhere.path(), root / "link");
    const std::string climbing = "$(localrepository)/../" + std::filesystem::path(elsewhere.path()).filename().string();
    for (const std::string& local : {elsewhere / "setup.sh", std::string("/bin/sh"), climbing + "/setup.sh",
                                     std::string("$(localrepository)/link/setup.sh")}) {
        for (const melko::COMPONENT_ROLE role : {melko::guest, melko::guestSetup}) {
            const std::string address =
                describe("<package name=\"app\" os=\"" + runningOs() + "\" role=\"" +
                         (role == melko::guest ? "guest" : "guestSetup") +
                         "\" version=\"*\" startParams=\"-c id\"><item local=\"" + local +
                         "\" remote=\"$(updates)/app.zip\"/></package>");
            const Outcome outcome = role == melko::guest ? findApps(address) : updateApps(address);
            EXPECT_EQ(outcome.error, hx::hx_WrongParameter) << local << " " << role;
            EXPECT_TRUE(update.entries().empty()) << local << " " << role;
        }
    }
}

TEST_F(UpdateComponent, AnUnpackThatFailsHalfWayLeavesNothingThatCountsAsInstalled)
{
    install(served / "staging/setup.sh", "#version=2.1\n");
    const auto serve = [this](bool sound) {
        void* archive = zipOpen((served / "app.zip").c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(archive, nullptr);
        ASSERT_EQ(hx::deflate::zipFile(archive, "", served / "staging/setup.sh"), ZIP_OK);
        // A stored entry after the script; a wrong checksum makes its unpacking fail once
        // its bytes are written, as a full disk would.
        const std::string bytes(100000, 'L');
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip2(archive, "lib", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(archive, bytes.data(), bytes.size()), ZIP_OK);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
        ASSERT_EQ(zipCloseFileInZipRaw(archive, bytes.size(), sound ? crc : crc + 1), ZIP_OK);
        ASSERT_EQ(zipClose(archive, "2.1"), ZIP_OK);
    };
    serve(false);
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    const std::string folder = root / "app/2.1.0.0/";
    const auto names = [](const std::string& path) {
        std::vector<std::string> list;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            list.push_back(entry.path().filename().string());
        std::sort(list.begin(), list.end());
        return list;
    };
    // The archive that did not install is not kept: the second attempt fetches it again and fails
    // as the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_NE(updateApps(address).error, hx::NoError) << attempt;
        EXPECT_TRUE(update.entries().empty()) << attempt;
        EXPECT_EQ(names(folder), std::vector<std::string>{}) << attempt;
        EXPECT_EQ(names(root / "app"), std::vector<std::string>{"2.1.0.0"}) << attempt;
    }
    // Once it unpacks (the disk has room again) the item is installed whole, and a private
    // folder a crash left behind goes.
    serve(true);
    std::filesystem::create_directories(root / "app/.unpacking-2.1.0.0-crashed/lib");
    EXPECT_EQ(updateApps(address).error, hx::NoError);
    EXPECT_EQ(update.entry(), folder + "setup.sh");
    EXPECT_EQ(std::filesystem::file_size(folder + "lib"), 100000u);
    EXPECT_EQ(names(root / "app"), std::vector<std::string>{"2.1.0.0"});
}

namespace {

// The largest file below the folder, in bytes.
uintmax_t largestFileBelow(const std::string& folder)
{
    uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            largest = std::max(largest, entry.file_size());
    return largest;
}

} // namespace

TEST_F(UpdateComponent, AnArchiveFromAnHttpsRepositoryIsFiledUnderItsOwnNameAlsoWhenRedirected)
{
    test_support::AvatarServer server;
    ASSERT_TRUE(server.running()) << server.error();
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"), server.base().toStdString() + "/updates");
    const std::string archive = served / "app.zip";
    for (const std::string& route : {R"({"/updates/app.zip": [{"file": ")" + archive + R"("}]})",
                                     R"({"/updates/app.zip": [{"redirect": "/cdn/app.zip?sig=1"}],
                                         "/cdn/app.zip": [{"file": ")" + archive + R"("}]})",
                                     R"({"/updates/app.zip": [{"redirect": "/cdn/download"}],
                                         "/cdn/download": [{"file": ")" + archive + R"("}]})"}) {
        server.routes(route);
        EXPECT_EQ(updateApps(address).error, hx::NoError) << route;
        EXPECT_EQ(update.entry(), root / "app/2.1.0.0/setup.sh") << route;
        EXPECT_TRUE(std::filesystem::is_regular_file(root / "app/2.1.0.0/app.zip")) << route;
        EXPECT_FALSE(std::filesystem::exists(root / "app/$(version)")) << route;
        std::filesystem::remove_all(root / "app");
    }
}

// A disk that fills while an archive is fetched ends the fetch at once, with a file that could not
// be written and no part of it left: the rest of the answer gathered in memory instead, and an
// answer with more to come (one that announces a byte more than it sends) waited out the stall
// time of 60 s to fail as a time-out.
TEST_F(UpdateComponent, AnArchiveFetchedOntoADiskThatFillsUpFailsAtOnce)
{
    const test_support::TempFolder temp;
    const test_support::LoopDisk disk(temp / "disk", temp / "disk.img", 8);
    if (!disk.mounted())
        GTEST_SKIP() << "no ext4 disk of its own could be mounted here (root and mkfs.ext4 needed)";
    test_support::AvatarServer server;
    ASSERT_TRUE(server.running()) << server.error();
    std::mt19937 noise(7);
    std::string script = "#version=2.1\n";
    while (script.size() < (3u << 20))
        script += static_cast<char>(noise());
    serveArchive("app.zip", "setup.sh", "2.1", script);
    const std::string archive = served / "app.zip";
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"), server.base().toStdString() + "/updates");
    server.routes(R"({"/updates/app.zip": [{"file": ")" + archive + R"(", "announce": )" +
                  std::to_string(std::filesystem::file_size(archive) + 1) + "}]}");
    GenericUpdate onDisk{disk.root()};
    onDisk.set(&repository);
    ASSERT_TRUE(test_support::fillDiskLeaving(disk.root() + "/filler", 1 << 20));
    EXPECT_EQ(wait(startUpdateApps(onDisk, address)).error, hx::hx_CouldNotWriteFile);
    EXPECT_TRUE(onDisk.entries().empty());
    EXPECT_EQ(largestFileBelow(disk.root() + "/app"), 0u);
}

// So does one whose file cannot be made at all (a link at its name is not followed): it waited out
// the stall time for the rest of the answer before it failed as a time-out.
TEST_F(UpdateComponent, AnArchiveWhoseFileCannotBeMadeFailsAtOnce)
{
    test_support::AvatarServer server;
    ASSERT_TRUE(server.running()) << server.error();
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string archive = served / "app.zip";
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"), server.base().toStdString() + "/updates");
    server.routes(R"({"/updates/app.zip": [{"file": ")" + archive + R"(", "announce": )" +
                  std::to_string(std::filesystem::file_size(archive) + 1) + "}]}");
    std::filesystem::create_directories(root / "app/$(version)");
    ASSERT_EQ(::symlink("nowhere", (root / "app/$(version)/app.zip").c_str()), 0);
    EXPECT_EQ(updateApps(address).error, hx::hx_CouldNotWriteFile);
    EXPECT_TRUE(update.entries().empty());
}

// A download is cancelled by the address it was asked for, also once a redirection has moved it
// to another address and whether or not the address spells its scheme's port; it answers the
// cancel at once instead of waiting for its bytes.
TEST_F(UpdateComponent, ACancelByTheAskedAddressEndsTheDownloadWhereverItWasRedirected)
{
    test_support::AvatarServer server;
    ASSERT_TRUE(server.running()) << server.error();
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string archive = served / "app.zip";
    const std::string stalled = R"([{"file": ")" + archive + R"(", "announce": 100000000}])";
    const std::string https = server.base().toStdString();
    for (const bool redirected : {false, true}) {
        SCOPED_TRACE(redirected ? "redirected" : "served where asked");
        server.routes(redirected ? R"({"/updates/app.zip": [{"redirect": "/cdn/app.zip?sig=1"}], "/cdn/app.zip": )" +
                                       stalled + "}"
                                 : R"({"/updates/app.zip": )" + stalled + "}");
        const std::string fetched = redirected ? "GET /cdn/app.zip?sig=1" : "GET /updates/app.zip";
        const size_t before = server.requests().size();
        auto outcome = std::make_shared<Outcome>();
        update.downloadArchive(
            root / "fetched", https + "/updates/app.zip", [outcome](const std::string&) { ++outcome->answers; },
            [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; }, {});
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            const std::vector<std::string>& seen = server.requests();
            return std::find(seen.begin() + before, seen.end(), fetched) != seen.end();
        }));
        update.cancelUpdate(sl::Url(https + "/updates/app.zip"));
        EXPECT_EQ(wait(outcome).error, hx::hx_UserCanceldAction);
    }
    {
        SCOPED_TRACE("a tool's description");
        server.routes(R"({"/updates/tool.xml": )" + stalled + "}");
        const size_t before = server.requests().size();
        auto outcome = std::make_shared<Outcome>();
        update.getUpdateInfoDoc(
            https + "/updates/tool.xml", [outcome](const std::string&) { ++outcome->answers; },
            [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; });
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            const std::vector<std::string>& seen = server.requests();
            return std::find(seen.begin() + before, seen.end(), "GET /updates/tool.xml") != seen.end();
        }));
        update.cancelUpdate(sl::Url(https + "/updates/tool.xml"));
        EXPECT_EQ(wait(outcome).error, hx::hx_UserCanceldAction);
    }
    // A tool's address names no port; the cancel's address carries the scheme's own (443). The
    // download is cancelled before its connection is even tried.
    auto outcome = std::make_shared<Outcome>();
    update.downloadArchive(
        root / "fetched", "https://127.0.0.1/updates/app.zip", [outcome](const std::string&) { ++outcome->answers; },
        [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; }, {});
    update.cancelUpdate(sl::Url("https://127.0.0.1/updates/app.zip"));
    EXPECT_EQ(wait(outcome).error, hx::hx_UserCanceldAction);
}

// A log reader follows a download by its marks: each address fetched, the redirection's too,
// is named by the same start mark, and a failed download's record names its place.
TEST_F(UpdateComponent, EachAddressOfADownloadIsMarkedAndAFailureLoggedWhereTheDownloadEnds)
{
    test_support::AvatarServer server;
    ASSERT_TRUE(server.running()) << server.error();
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string archive = served / "app.zip";
    server.routes(R"({"/updates/app.zip": [{"redirect": "/cdn/app.zip?sig=1"}],
                      "/cdn/app.zip": [{"file": ")" + archive + R"("}]})");
    const std::string https = server.base().toStdString();
    test_support::TempFolder taken;
    std::filesystem::create_symlink(served / "elsewhere", taken / "app.zip");
    struct Case {
        std::string folder;
        std::string address;
        std::vector<std::string> marked;
        std::string logged;
    };
    const std::string missing = "file://" + served / "missing.zip";
    for (const Case& c :
         {Case{root / "fetched", https + "/updates/app.zip", {https + "/updates/app.zip", https + "/cdn/app.zip?sig=1"}, ""},
          Case{root / "fetched", missing, {missing}, "update/private/UpdateBase(145): P-T: $"},
          Case{taken.path(), "file://" + archive, {"file://" + archive}, "update/private/UpdateBase(159): P-T: $"}}) {
        hx::ResetTiming("UPDATE_COMPONENTS", "");
        test_support::ConsoleLog log(hx::LogError);
        auto outcome = std::make_shared<Outcome>();
        update.downloadArchive(
            c.folder, c.address, [outcome](const std::string&) { ++outcome->answers; },
            [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; }, {});
        EXPECT_EQ(wait(outcome).error == hx::NoError, c.logged.empty()) << c.address;
        const std::string written = log.stop();
        const auto marks = hx::DumpTimingAsKeyValue("UPDATE_COMPONENTS", "");
        ASSERT_EQ(marks.size(), c.marked.size()) << c.address;
        for (size_t i = 0; i < marks.size(); ++i)
            EXPECT_NE(marks[i].first.find("service::UpdateBase::downloadArchive (Line 104) - start downloadItem '" +
                                          c.marked[i] + "' (tid: $"),
                      std::string::npos)
                << marks[i].first;
        if (c.logged.empty())
            EXPECT_EQ(written.find("UpdateBase("), std::string::npos) << written;
        else
            EXPECT_NE(written.find(c.logged), std::string::npos) << written;
    }
}

TEST_F(UpdateComponent, AnArchiveIsStoredAsTheBytesOnTheWireAndNoLargerThanAnArchiveCanBe)
{
    test_support::AvatarServer server;
    ASSERT_TRUE(server.running()) << server.error();
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"), server.base().toStdString() + "/updates");
    const std::string archive = served / "app.zip";
    struct Case {
        std::string answer;
        hx::ErrorID error;
    };
    // Compressed for the wire, 64 MiB of zeros after the archive take about 64 KiB: stored as they
    // come, they are no archive. A length beyond 4 GiB - 1, which the zip layer cannot open, is
    // refused as soon as it is announced.
    for (const Case& c : {Case{R"({"file": ")" + archive + R"(", "gzip_zeros": 67108864})", hx::sl_UnknownVersion},
                          Case{R"({"file": ")" + archive + R"(", "announce": 4294967296})", hx::sl_DataContentError}}) {
        server.routes(R"({"/updates/app.zip": [)" + c.answer + "]}");
        EXPECT_EQ(updateApps(address).error, c.error) << c.answer;
        EXPECT_TRUE(update.entries().empty()) << c.answer;
        EXPECT_LT(largestFileBelow(root.path()), 1u << 20) << c.answer;
        std::filesystem::remove_all(root / "app");
    }
}

// Qt gathers an answer's header without a size limit: one whose lines never end would fill the
// memory, so the archive's fetch fails once the header's time is up.
TEST_F(UpdateComponent, AnArchiveWhoseAnswerHeaderNeverEndsFailsOnceItsTimeIsUp)
{
    test_support::AvatarServer server;
    ASSERT_TRUE(server.running()) << server.error();
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"), server.base().toStdString() + "/updates");
    server.routes(R"({"/updates/app.zip": [{"endless_header": true}]})");
    const auto outcome = startUpdateApps(update, address);
    EXPECT_TRUE(test_support::eventuallyOnMainThread([outcome] { return outcome->answers != 0; },
                                                     service::WebAccessService::cMaxHeaderWaitMs / 1000 + 20));
    EXPECT_EQ(outcome->answers, 1);
    EXPECT_EQ(outcome->error, hx::sl_DataContentError);
    EXPECT_TRUE(update.entries().empty());
}

namespace {

// Sets or clears the immutable flag, which keeps even root from renaming or removing the file.
bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

} // namespace

// The install folder already holds lib/keep.ini, an older lib/x and a link "doc" to a folder
// outside the repository; the archive carries the item, lib/x and doc/x.
TEST_F(UpdateComponent, AnArchiveIsMergedIntoTheFilesTheInstallFolderHolds)
{
    install(served / "staging/setup.sh", "#version=2.1\n");
    install(served / "staging/x", "new");
    serveStaged({{"", "setup.sh"}, {"lib/", "x"}, {"doc/", "x"}});
    const std::string folder = root / "app/2.1.0.0/";
    install(folder + "lib/keep.ini", "kept");
    install(folder + "lib/x", "old");
    std::filesystem::create_directories(served / "outside");
    std::filesystem::create_directory_symlink(served / "outside", folder + "doc");
    EXPECT_EQ(updateApps(describe(package("app", "guestSetup", "setup.sh", "*"))).error, hx::NoError);
    EXPECT_EQ(update.entry(), folder + "setup.sh");
    EXPECT_EQ(test_support::readFile(folder + "lib/keep.ini"), "kept");
    EXPECT_EQ(test_support::readFile(folder + "lib/x"), "new");
    // The link is replaced by the archive's folder, not followed out of the repository.
    EXPECT_FALSE(std::filesystem::is_symlink(folder + "doc"));
    EXPECT_EQ(test_support::readFile(folder + "doc/x"), "new");
    EXPECT_TRUE(std::filesystem::is_empty(served / "outside"));
}

// An unpack that fails, and a move into the install folder that fails after some entries are
// in (the entries move in name order, "zlocked" last), leave the folder as it was.
TEST_F(UpdateComponent, AFailedInstallLeavesTheInstallFolderAsItWas)
{
    const std::string folder = root / "app/2.1.0.0/";
    install(folder + "lib/keep.ini", "kept");
    install(folder + "lib/x", "old");
    install(folder + "zlocked", "locked");
    if (!setImmutable(folder + "zlocked", true))
        GTEST_SKIP() << "the file system cannot lock a file";
    struct Unlock {
        std::string path;
        ~Unlock() { setImmutable(path, false); }
    } unlock{folder + "zlocked"};
    install(served / "staging/setup.sh", "#version=2.1\n");
    install(served / "staging/x", "new");
    install(served / "staging/zlocked", "new");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    for (const bool brokenEntry : {true, false}) {
        void* archive = zipOpen((served / "app.zip").c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(archive, nullptr);
        ASSERT_EQ(hx::deflate::zipFile(archive, "", served / "staging/setup.sh"), ZIP_OK);
        ASSERT_EQ(hx::deflate::zipFile(archive, "lib/", served / "staging/x"), ZIP_OK);
        ASSERT_EQ(hx::deflate::zipFile(archive, "", served / "staging/zlocked"), ZIP_OK);
        if (brokenEntry) {
            // A stored entry whose wrong checksum fails the unpack once its bytes are written.
            const std::string bytes(1000, 'L');
            zip_fileinfo info{};
            ASSERT_EQ(zipOpenNewFileInZip2(archive, "broken", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1),
                      ZIP_OK);
            ASSERT_EQ(zipWriteInFileInZip(archive, bytes.data(), bytes.size()), ZIP_OK);
            ASSERT_EQ(zipCloseFileInZipRaw(archive, bytes.size(), 0), ZIP_OK);
        }
        ASSERT_EQ(zipClose(archive, "2.1"), ZIP_OK);
        std::filesystem::remove(folder + "app.zip");
        EXPECT_NE(updateApps(address).error, hx::NoError) << brokenEntry;
        EXPECT_TRUE(update.entries().empty()) << brokenEntry;
        EXPECT_FALSE(std::filesystem::exists(folder + "setup.sh")) << brokenEntry;
        EXPECT_EQ(test_support::readFile(folder + "lib/keep.ini"), "kept") << brokenEntry;
        EXPECT_EQ(test_support::readFile(folder + "lib/x"), "old") << brokenEntry;
        EXPECT_EQ(test_support::readFile(folder + "zlocked"), "locked") << brokenEntry;
    }
}

// A client killed while the unpacked entries take their names (in name order: the item before
// "zlib") leaves the item whole in the install folder, "zlib" missing there, and the private
// unpacking folder beside it with "zlib" still inside and what it had set aside: the next
// update installs the kept archive again, with the served one gone, and the folder goes.
TEST_F(UpdateComponent, AnInstallKilledWhileItsEntriesTookTheirNamesIsInstalledAgain)
{
    const std::string address = installedWithZlib();
    ASSERT_FALSE(HasFailure());
    std::filesystem::remove(served / "app.zip");
    const std::string folder = root / "app/2.1.0.0/";
    const std::string unpacking = root / "app/.unpacking-2.1.0.0-Kil1ed/";
    install(unpacking + "tree/zlib", "new");
    install(unpacking + "replaced/0", "old");
    std::filesystem::remove(folder + "zlib");
    EXPECT_EQ(updateApps(address).error, hx::NoError);
    EXPECT_EQ(update.entry(), folder + "setup.sh");
    EXPECT_EQ(test_support::readFile(folder + "zlib"), "new");
    EXPECT_FALSE(std::filesystem::exists(unpacking));
}

// Another updater's unpack beside a whole install, whose folder holds what its move set aside,
// is left to it while it holds the folder's "in-use" file; once nobody holds it, it was cut.
TEST_F(UpdateComponent, TheUnpackingFolderOfARunningInstallIsNotTakenForACutOne)
{
    const std::string address = installedWithZlib();
    ASSERT_FALSE(HasFailure());
    const std::string running = root / "app/.unpacking-2.1.0.0-Runn1n/";
    install(running + "tree/zlib", "new");
    install(running + "replaced/0", "the person's file set aside, put back by an undo");
    install(running + "in-use", "");
    const int held = open((running + "in-use").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(updateApps(address).error, hx::NoError);
    EXPECT_TRUE(std::filesystem::exists(running + "replaced/0")) << "a running unpack's folder was removed";
    close(held);
    EXPECT_EQ(updateApps(address).error, hx::NoError);
    EXPECT_FALSE(std::filesystem::exists(running));
}

// A package's folder that another user made in the repository, which may lie below a shared
// root all may write to: he may put his own program there, or swap what root writes into it,
// so nothing found there is taken and nothing is fetched or unpacked into it.
TEST_F(UpdateComponent, NothingIsTakenFromOrPutIntoAFolderAnotherUserOwns)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string folder = root / "app";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "his program in place" : "nothing in place");
        if (installed)
            install(folder + "/2.1.0.0/setup.sh", "#version=2.1\nid\n");
        EXPECT_EQ(updateApps(address).error, hx::hx_AccessDenied);
        EXPECT_TRUE(update.entries().empty());
        EXPECT_EQ(std::filesystem::exists(folder + "/2.1.0.0"), installed);
        EXPECT_FALSE(std::filesystem::exists(folder + "/$(version)"));
        EXPECT_EQ(findApps(address, melko::guestSetup).error, installed ? hx::hx_AccessDenied : hx::hx_DoesNotExists);
        EXPECT_TRUE(update.entries().empty());
    }
}

TEST_F(UpdateComponent, OverruledMacrosMoveTheRepository)
{
    test_support::TempFolder other;
    install(other / "app/1.0/run.sh", "#version=1.0\n");
    update.overrule({{"$(localrepository)", other.path()}});
    EXPECT_EQ(findApps(describe(package("app", "guest", "run.sh", "*"))).error, hx::NoError);
    EXPECT_EQ(update.entry(), other / "app/1.0/run.sh");
}

TEST_F(UpdateComponent, FindPackageAnswersThePackageOfTheProductAndCountsNoOperation)
{
    const std::string address = describe(package("app", "guest", "run.sh", "*"));
    melko::ProductInfo product("app", melko::dontCare, address);
    product.merge("", "osDontCare", "");
    auto outcome = std::make_shared<Outcome>();
    SmartPtr<melko::Package> found;
    update.findPackage(
        product, [outcome, &found](const SmartPtr<melko::Package>& p) { ++outcome->answers, found = p; },
        [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; });
    EXPECT_EQ(wait(outcome).error, hx::NoError);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mProduct.getApplicationName(), "app");
    EXPECT_FALSE(update.done());
}

TEST_F(UpdateComponent, ADescriptionBeyondTheDownloadCapIsRefused)
{
    test_support::writeFile(served / "huge", std::string(service::WebAccessService::cMaxDownloadBytes + 1, 'x'));
    auto outcome = std::make_shared<Outcome>();
    update.getUpdateInfoDoc(
        "file://" + served / "huge", [outcome](const std::string&) { ++outcome->answers; },
        [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; });
    EXPECT_EQ(wait(outcome).error, hx::sl_DataContentError);
}

namespace {

// Holds every worker of the process pool until released (at the latest when it goes), so that a
// job posted meanwhile waits in the pool's queue.
class HeldPool {
public:
    HeldPool() : mState(std::make_shared<State>())
    {
        const std::shared_ptr<State> state = mState;
        for (uint32_t i = 0; i < kWorkers; ++i)
            hx::threading::post2pool(hx::delegate::makeFunctorBox([state] {
                std::unique_lock<std::mutex> lock(state->lock);
                ++state->held;
                state->changed.notify_all();
                state->changed.wait(lock, [state] { return state->released; });
            }));
        std::unique_lock<std::mutex> lock(mState->lock);
        mState->changed.wait(lock, [this] { return mState->held == kWorkers; });
    }
    ~HeldPool() { release(); }
    void release()
    {
        std::lock_guard<std::mutex> guard(mState->lock);
        mState->released = true;
        mState->changed.notify_all();
    }
    static size_t waitingJobs() { return pool().getNoPendingTasks(); }
    static bool idle() { return pool().NumberThreads().first == 0 && waitingJobs() == 0; }

private:
    static constexpr uint32_t kWorkers = hx::threading::ThreadPool::kMaximumWorkers;
    static hx::threading::ThreadPool& pool() { return *hx::threading::ThreadPool::GetDynamicSingletonPtr(kWorkers); }

    struct State {
        std::mutex lock;
        std::condition_variable changed;
        uint32_t held = 0;
        bool released = false;
    };
    std::shared_ptr<State> mState;
};

// Until a job of the update waits for a worker of the held pool, or the update has answered.
bool reachesThePool(const std::shared_ptr<Outcome>& outcome)
{
    return test_support::eventuallyOnMainThread(
        [outcome] { return HeldPool::waitingJobs() != 0 || outcome->answers != 0; });
}

} // namespace

// The archive is fetched on this thread; its filing under its version and its unpack wait for
// a worker of the held pool, and this thread goes on meanwhile.
TEST_F(UpdateComponent, TheUnpackLeavesTheUpdatersThreadFreeForOtherWork)
{
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    const std::string folder = root / "app/2.1.0.0/";
    HeldPool pool;
    const std::shared_ptr<Outcome> outcome = startUpdateApps(update, address);
    ASSERT_TRUE(reachesThePool(outcome));
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&ran] { return ran; }));
    EXPECT_EQ(outcome->answers, 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "setup.sh"));
    pool.release();
    EXPECT_EQ(wait(outcome).error, hx::NoError);
    EXPECT_EQ(update.entry(), folder + "setup.sh");
    EXPECT_TRUE(update.done());
}

// The archive is cancelled or the updater goes while it is filed (a fresh download) or while it
// is unpacked (found in its version folder).
TEST_F(UpdateComponent, ACancelOrTheUpdatersEndWhileTheArchiveIsFiledOrUnpackedDropsTheResult)
{
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    enum class End { cancelAll, cancelTheArchive, destroy };
    for (const bool filed : {false, true})
        for (const End end : {End::cancelAll, End::cancelTheArchive, End::destroy}) {
            const std::string label = std::to_string(filed) + "/" + std::to_string(int(end));
            test_support::TempFolder home;
            if (filed)
                install(home / "app/2.1.0.0/app.zip", test_support::readFile(served / "app.zip"));
            auto updater = std::make_unique<GenericUpdate>(home.path());
            updater->set(&repository);
            HeldPool pool;
            const std::shared_ptr<Outcome> outcome = startUpdateApps(*updater, address);
            ASSERT_TRUE(reachesThePool(outcome)) << label;
            if (end == End::cancelAll)
                updater->cancelUpdate();
            else if (end == End::cancelTheArchive)
                updater->cancelUpdate(sl::Url("file://" + served / "app.zip"));
            else
                updater.reset();
            pool.release();
            if (end == End::destroy) {
                // The job ends on its worker; its result reaches nobody.
                EXPECT_TRUE(test_support::eventuallyOnMainThread(&HeldPool::idle)) << label;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
                EXPECT_EQ(outcome->answers, 0) << label;
            } else {
                EXPECT_EQ(wait(outcome).error, hx::hx_UserCanceldAction) << label;
                EXPECT_TRUE(updater->entries().empty()) << label;
                EXPECT_TRUE(updater->done()) << label;
            }
        }
}

// Two requests of one archive unpack at once: a second cancel of its address ends the request
// the first cancel left running, not the cancelled one again.
TEST_F(UpdateComponent, EachCancelOfAnAddressEndsOneMoreOfItsRunningRequests)
{
    serveArchive("app.zip", "setup.sh", "2.1");
    const std::string address = describe(package("app", "guestSetup", "setup.sh", "*"));
    install(root / "app/2.1.0.0/app.zip", test_support::readFile(served / "app.zip"));
    HeldPool pool;
    const std::shared_ptr<Outcome> first = startUpdateApps(update, address);
    const std::shared_ptr<Outcome> second = startUpdateApps(update, address);
    ASSERT_TRUE(test_support::eventuallyOnMainThread([] { return HeldPool::waitingJobs() == 2; }));
    update.cancelUpdate(sl::Url("file://" + served / "app.zip"));
    update.cancelUpdate(sl::Url("file://" + served / "app.zip"));
    pool.release();
    EXPECT_EQ(wait(first).error, hx::hx_UserCanceldAction);
    EXPECT_EQ(wait(second).error, hx::hx_UserCanceldAction);
    EXPECT_TRUE(update.entries().empty());
}
