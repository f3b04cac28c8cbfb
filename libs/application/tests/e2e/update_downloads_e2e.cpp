// The update components' download layer against the test connection server's update component
// (HTTPS with the run's CA on 127.0.0.2), run as the command of `testing/connection-server run`.
// Requests go through a SOCKS5 proxy on loopback that a substitute connection service names, as
// the real one names its `ssh -D` port; everything runs on the test's main thread inside the Qt
// event loop.
// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "service/private/GenericUpdate.h"
#include "support/TestNetwork.h"

#include "e2e/ConnectionServerAccess.h"
#include "e2e_support.h"
#include "middleware/common/NetworkErrorMapping.h"
#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"
#include "support/TrustedAuthority.h"
#include "time/TestClock.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include "support/CoreApplication.h"
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using service::GenericUpdate;
using service::UpdateBase;

namespace {

bool isEmptyFolder(const std::string& folder)
{
    return std::filesystem::is_empty(folder);
}

struct Outcome {
    int answers = 0;
    std::string result;
    hx::ErrorID error = hx::NoError;
    long long progressTotal = 0;
};

// The updater's download layer as a derived updater holds it.
class Downloads : public UpdateBase {
public:
    void finishOne() { ++mFinished; }
};

class UpdateDownloadsE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.available())
            GTEST_SKIP() << "runs under testing/connection-server only";
        test_support::coreApplication();
        ASSERT_TRUE(socks.ready());
        test_support::trustAuthority(server.caFile());
        const rapidjson::Document info = test_support::serverInfo();
        const auto& update = info["components"]["update"];
        served = update["folder"].GetString();
        https = update["https"].GetString();
        http = update["http"].GetString();
        repository = std::make_unique<service::ServiceRepository>();
        repository->registerType<service::WebAccessService>();
        repository->registerType(service::NetworkConnectionService::cTypeName,
                                 SmartPtr<test_support::TestNetwork>(new test_support::TestNetwork(
                                     true, sl::Url::createFromServerAndPort("127.0.0.1", socks.port))));
        downloads.set(repository.get());
    }

    void TearDown() override { repository.reset(); }

    void serve(const std::string& name, const std::string& text)
    {
        test_support::writeFile(served + "/" + name, text);
    }

    void archive(const std::string& name, const test_support::ArchiveEntries& entries,
                 const std::string& comment, const char* maker)
    {
        ASSERT_TRUE(test_support::serveArchive(name, entries, comment, maker));
    }

    std::shared_ptr<Outcome> fetchDocument(const std::string& address)
    {
        auto outcome = std::make_shared<Outcome>();
        downloads.getUpdateInfoDoc(
            address, [outcome](const std::string& text) { ++outcome->answers, outcome->result = text; },
            [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; });
        return outcome;
    }

    std::shared_ptr<Outcome> startDownload(const std::string& address)
    {
        auto outcome = std::make_shared<Outcome>();
        downloads.downloadArchive(
            target.path(), address, [outcome](const std::string& path) { ++outcome->answers, outcome->result = path; },
            [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; },
            [outcome](long long, long long total) { outcome->progressTotal = total; });
        return outcome;
    }

    // Runs the event loop until the outcome is in, and one more round in which a second answer
    // would show.
    Outcome waitFor(const std::shared_ptr<Outcome>& outcome)
    {
        QElapsedTimer waited;
        waited.start();
        while (outcome->answers == 0 && waited.elapsed() < e2e_support::kWaitSeconds * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(outcome->answers, 1);
        return *outcome;
    }

    // Resolves and searches the item in a repository below root, then fetches and installs it.
    hx::ErrorID install(GenericUpdate& update, const std::string& local, const std::string& remote)
    {
        hx::ErrorID error = hx::NoError;
        const SmartPtr<melko::Item> item = melko::Item::create(&error, local, remote, "*", "*", {});
        update.set(repository.get());
        const GenericUpdate::ItemPathsPtr paths = update.createItemPaths(*item);
        GenericUpdate::addSearchPaths(*paths);
        update.findMissingItem(*paths);
        GenericUpdate::findArchiveForMissingItem(*paths);
        auto outcome = std::make_shared<Outcome>();
        update.downloadMissingArchive(
            paths, item, [outcome](hx::ErrorID e) { ++outcome->answers, outcome->error = e; }, {});
        return waitFor(outcome).error;
    }

    e2e_support::TestServer server;
    test_support::MicrosocksProxy socks;
    std::unique_ptr<service::ServiceRepository> repository;
    Downloads downloads;
    test_support::TempFolder target;
    std::string served, https, http;
};

} // namespace

TEST_F(UpdateDownloadsE2E, DocumentsArriveAsTextOrAsTheFirstEntryOfTheirArchive)
{
    serve("updateinfo", "<updateinfo version=\"1\"/>");
    archive("updateinfo.zip", {{"updateinfo", "<zipped/>"}, {"second", "never read"}}, "", "zipfile");
    serve("local.xml", "<toolconfig/>");
    const std::string local = served + "/local.xml";
    struct Case {
        std::string address;
        hx::ErrorID error;
        std::string text;
    };
    const hx::ErrorID missing = service::getMelkoErrorId(QNetworkReply::ContentNotFoundError);
    for (const Case& c : {Case{https + "updateinfo", hx::NoError, "<updateinfo version=\"1\"/>"},
                          Case{https + "updateinfo.zip", hx::NoError, "<zipped/>"},
                          Case{"file://" + local, hx::NoError, "<toolconfig/>"},
                          Case{"file://localhost" + local, hx::NoError, "<toolconfig/>"},
                          Case{https + "missing", missing, ""},
                          Case{https + "redirect/updateinfo", hx::NoError, "<updateinfo version=\"1\"/>"},
                          Case{https + "plain/updateinfo", service::getMelkoErrorId(QNetworkReply::ProtocolUnknownError), ""},
                          Case{https + "redirect/loop", service::getMelkoErrorId(QNetworkReply::TooManyRedirectsError), ""},
                          Case{http + "updateinfo", hx::hx_WrongParameter, ""},
                          Case{"", hx::hx_WrongParameter, ""}}) {
        const Outcome outcome = waitFor(fetchDocument(c.address));
        EXPECT_EQ(outcome.error, c.error) << c.address;
        EXPECT_EQ(outcome.result, c.text) << c.address;
    }
    // An archive cut short fails with the unzip code and delivers nothing.
    const Outcome cut = waitFor(fetchDocument(https + "cut/updateinfo.zip"));
    EXPECT_NE(cut.error, hx::NoError);
    EXPECT_TRUE(cut.result.empty());
}

TEST_F(UpdateDownloadsE2E, ArchivesLandInTheFolderUnderTheNameThatWasFinallyServed)
{
    archive("app.zip", {{"app/tool", "run"}}, "2.1", "zip");
    const std::string bytes = test_support::readFile(served + "/app.zip");
    for (const std::string& address : {https + "app.zip", https + "redirect/app.zip", "file://" + served + "/app.zip"}) {
        const Outcome outcome = waitFor(startDownload(address));
        EXPECT_EQ(outcome.error, hx::NoError) << address;
        EXPECT_EQ(outcome.result, target / "app.zip") << address;
        EXPECT_EQ(test_support::readFile(outcome.result), bytes) << address;
    }
    EXPECT_EQ(waitFor(startDownload(https + "app.zip")).progressTotal, static_cast<long long>(bytes.size()));
}

TEST_F(UpdateDownloadsE2E, RefusedAddressesAndFailedDownloadsLeaveNoFile)
{
    struct Case {
        std::string address;
        hx::ErrorID error;
    };
    for (const Case& c : {Case{"", hx::hx_WrongParameter}, Case{http + "app.zip", hx::hx_WrongParameter},
                          Case{https + "redirect/loop", service::getMelkoErrorId(QNetworkReply::TooManyRedirectsError)},
                          Case{https + "plain/app.zip", service::getMelkoErrorId(QNetworkReply::ProtocolUnknownError)},
                          Case{https + "no-such.zip", service::getMelkoErrorId(QNetworkReply::ContentNotFoundError)}}) {
        EXPECT_EQ(waitFor(startDownload(c.address)).error, c.error) << c.address;
    }
    EXPECT_TRUE(isEmptyFolder(target.path()));
}

// A disk without room for the archive: the download fails with hx_CouldNotWriteFile and leaves
// no file, neither one cut short nor a temporary one. The archive fits the save file's buffer,
// so the disk first meets it in the flush before the commit. The limit holds for this process
// while it waits for the download, which comes from the local folder.
TEST_F(UpdateDownloadsE2E, AnArchiveWithoutRoomOnTheDiskLeavesNoFile)
{
    archive("app.zip", {{"app/tool", "run"}}, "2.1", "zip");
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    const rlimit full{static_cast<rlim_t>(std::filesystem::file_size(served + "/app.zip") / 2), kept.rlim_max};
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &full);
    const auto started = startDownload("file://" + served + "/app.zip");
    const Outcome outcome = waitFor(started);
    ::setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(outcome.error, hx::hx_CouldNotWriteFile);
    EXPECT_TRUE(isEmptyFolder(target.path()));
}

TEST_F(UpdateDownloadsE2E, CancelAbortsEveryStalledDownloadWithUserCancelled)
{
    archive("one.zip", {{"a", "1"}}, "1", "zipfile");
    server.fault("update-stall", true);
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (const char* name : {"one.zip", "two.zip", "three.zip"})
        outcomes.push_back(startDownload(https + name));
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    downloads.cancelUpdate(sl::Url(https + "not-pending.zip"));
    downloads.cancelUpdate(sl::Url(https + "two.zip"));
    EXPECT_EQ(outcomes[1]->answers, 1);
    EXPECT_EQ(outcomes[0]->answers + outcomes[2]->answers, 0);
    downloads.cancelUpdate();
    server.fault("update-stall", false);
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(waitFor(outcome).error, hx::hx_UserCanceldAction);
        EXPECT_TRUE(outcome->result.empty());
    }
    EXPECT_TRUE(isEmptyFolder(target.path()));
}

TEST_F(UpdateDownloadsE2E, AStalledDocumentEndsAfterSixtySecondsOrWhenCancelled)
{
    serve("updateinfo", "<updateinfo/>");
    server.fault("update-stall", true);
    const auto timed = fetchDocument(https + "updateinfo");
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    hx::time::test_clock::advance(uint64_t(UpdateBase::cDocumentTimeOutMs - 1000) * 1000);
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(timed->answers, 0) << "not before 60 s of the process clock";
    hx::time::test_clock::advance(uint64_t(2000) * 1000);
    EXPECT_EQ(waitFor(timed).error, hx::sl_TimeOut);
    const auto cancelled = fetchDocument(https + "updateinfo");
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    downloads.cancelUpdate();
    EXPECT_EQ(waitFor(cancelled).error, hx::hx_UserCanceldAction);
    server.fault("update-stall", false);
}

// The archive's header came and its body stopped half way. The bound, 60 s of the process clock,
// counts from the last bytes that came, not from the request: a large archive on a slow line
// takes longer than that, and so may a server that answers late.
TEST_F(UpdateDownloadsE2E, AnArchiveWhoseBodyStopsFailsOnceNoBytesCameForTheStallTime)
{
    archive("app.zip", {{"tool", "run"}, {"notes", std::string(64 * 1024, 'n')}}, "2.1", "zipfile");
    server.fault("update-halt", true);
    server.fault("update-stall", true);
    const auto halted = startDownload(https + "halt/app.zip");
    const auto processEventsFor = [](int ms) {
        QElapsedTimer waited;
        for (waited.start(); waited.elapsed() < ms;)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    // The timer's thread sees the step at its next tick and hands the time-out to the event loop.
    const auto stepClock = [&](int ms) {
        hx::time::test_clock::advance(uint64_t(ms) * 1000);
        processEventsFor(1000);
    };
    // The request goes out in the event loop, and the server holds it for 50 s of the process
    // clock before the header and the first half come.
    processEventsFor(2000);
    stepClock(50000);
    EXPECT_EQ(halted->answers, 0) << "not before 60 s without bytes";
    server.fault("update-stall", false);
    QElapsedTimer waited;
    waited.start();
    while (!test_support::frontRequested("/halt/app.zip") && waited.elapsed() < e2e_support::kWaitSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    processEventsFor(2000);
    ASSERT_EQ(halted->answers, 0);
    stepClock(50000);
    EXPECT_EQ(halted->answers, 0) << "not before 60 s since the last bytes";
    stepClock(11000);
    EXPECT_EQ(halted->answers, 1) << "at 60 s since the last bytes";
    EXPECT_EQ(waitFor(halted).error, hx::sl_TimeOut);
    EXPECT_TRUE(isEmptyFolder(target.path()));
    server.fault("update-halt", false);
    const auto whole = startDownload(https + "halt/app.zip");
    EXPECT_EQ(waitFor(whole).error, hx::NoError);
}

// Another client filed its own copy of the archive and removed the download folder, which looked
// empty to it, before this download's first bytes came, or before the end of a body without
// bytes: the folder is made again and the file lands there.
TEST_F(UpdateDownloadsE2E, AnArchiveWhoseFolderWentBeforeItsBytesCameLandsInItMadeAgain)
{
    archive("refiled.zip", {{"tool", "run"}}, "2.1", "zipfile");
    serve("refiled-empty.zip", "");
    for (const std::string name : {"refiled.zip", "refiled-empty.zip"}) {
        SCOPED_TRACE(name);
        const std::string bytes = test_support::readFile(served + "/" + name);
        // The request goes out from the event loop, and its answer comes there.
        const auto started = startDownload(https + name);
        ASSERT_EQ(::rmdir(target.path().c_str()), 0);
        const Outcome outcome = waitFor(started);
        EXPECT_EQ(outcome.error, hx::NoError);
        EXPECT_EQ(test_support::readFile(target / name), bytes);
        ::unlink((target / name).c_str());
    }
}

namespace {

// Whether this process holds a file open in the folder (one without a name shows as its folder's).
bool holdsAFileIn(const std::string& folder)
{
    for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string file = std::filesystem::read_symlink(descriptor.path(), error).string();
        if (!error && file.rfind(folder + "/", 0) == 0)
            return true;
    }
    return false;
}

} // namespace

// The folder went once the file was open, half its bytes written: the file, which has no name
// until it is whole, is named in the folder made again.
TEST_F(UpdateDownloadsE2E, AnArchiveWhoseFolderWentWhileItsBytesCameLandsInItMadeAgain)
{
    archive("app.zip", {{"tool", "run"}, {"notes", std::string(64 * 1024, 'n')}}, "2.1", "zipfile");
    const std::string bytes = test_support::readFile(served + "/app.zip");
    server.fault("update-halt", true);
    const auto halted = startDownload(https + "halt/app.zip");
    QElapsedTimer waited;
    waited.start();
    while (!holdsAFileIn(target.path()) && waited.elapsed() < e2e_support::kWaitSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(holdsAFileIn(target.path()));
    ASSERT_EQ(::rmdir(target.path().c_str()), 0);
    server.fault("update-halt", false);
    EXPECT_EQ(waitFor(halted).error, hx::NoError);
    EXPECT_EQ(test_support::readFile(target / "app.zip"), bytes);
}

TEST_F(UpdateDownloadsE2E, AComponentDestroyedWhileDownloadingCallsNothing)
{
    archive("late.zip", {{"a", "1"}}, "1", "zipfile");
    server.fault("update-stall", true);
    auto outcome = std::make_shared<Outcome>();
    {
        Downloads leaving;
        leaving.set(repository.get());
        leaving.downloadArchive(
            target.path(), https + "late.zip", [outcome](const std::string&) { ++outcome->answers; },
            [outcome](hx::ErrorID) { ++outcome->answers; }, [outcome](long long, long long) { ++outcome->answers; });
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    server.fault("update-stall", false);
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(outcome->answers, 0);
    EXPECT_TRUE(isEmptyFolder(target.path()));
}

TEST_F(UpdateDownloadsE2E, AnArchiveIsFiledUnderItsVersionAndUnpackedThere)
{
    archive("app.zip", {{"tool", "run"}}, "2.1", "zip");
    GenericUpdate update(target.path());
    EXPECT_EQ(install(update, "$(localrepository)/app/$(version)/tool", https + "app.zip"), hx::NoError);
    EXPECT_EQ(update.entryPath(), target / "app/2.1.0.0/tool");
    EXPECT_EQ(test_support::readFile(update.entryPath()), "run");
    EXPECT_TRUE(std::filesystem::is_regular_file(target / "app/2.1.0.0/app.zip"));
    EXPECT_FALSE(std::filesystem::exists(target / "app/$(version)"));
}

TEST_F(UpdateDownloadsE2E, ArchivesWithoutAReadableVersionAreNotInstalled)
{
    archive("plain.zip", {{"tool", "run"}}, "", "zipfile");
    archive("cut.zip", {{"tool", "run"}}, "2.1", "zip");
    serve("junk.zip", "no archive at all");
    for (const std::string& remote : {https + "plain.zip", https + "cut/cut.zip", https + "junk.zip"}) {
        test_support::TempFolder root;
        GenericUpdate update(root.path());
        EXPECT_EQ(install(update, "$(localrepository)/app/$(version)/tool", remote), hx::sl_UnknownVersion) << remote;
        EXPECT_FALSE(std::filesystem::exists(update.entryPath())) << remote;
    }
}

TEST(UpdateDownloads, DoneOnlyWhenEveryStartedOperationHasFinished)
{
    Downloads downloads;
    EXPECT_FALSE(downloads.done());
    downloads.initState();
    EXPECT_FALSE(downloads.done());
    downloads.finishOne();
    EXPECT_TRUE(downloads.done());
}
