// The client's update service against the test connection server's update component: a newer
// version named by the served description is found, downloaded over HTTPS with the run's CA,
// filed under its version and unpacked below the product repository in a temporary shared
// root, and found as installed afterwards; an autostart entry starts the program the update
// service finds. The tool deployment looks a tool up in the served
// tool configuration and installs it below the tool root from the archive the tool names, and the
// user objects' "installTool" installs through it. The product-generation switch downloads
// another generation's setup from the update component and runs it, and starts that generation's
// program found below the repository with the session number. The main thread serves the Qt
// event loop and the call queue together, as in the client.
#include "doubles/ConfigurationDouble.h"
#include "doubles/StubSetups.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/SwitchProductGeneration.h"
#include "domainmodel/user/UserImpl.h"
#include "network/WebAccessService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "io/Path.h"
#include "service/Autostart.h"
#include "service/private/ExecuteServiceImpl.h"
#include "service/private/ExternalToolDeployImpl.h"
#include "service/private/UpdateServiceImpl.h"
#include "support/TestNetwork.h"

#include "e2e/ConnectionServerAccess.h"
#include "e2e/TestProgramChild.h"
#include "e2e_support.h"
#include "private/MelkoApplicationBase.h"
#include "startup/ProductInfo.h"
#include "startup/ToolPackage.h"
#include "support/CoreApplication.h"
#include "support/Eventually.h"
#include "support/LoopbackPeers.h"
#include "support/SmallDisk.h"
#include "deflate/Zip.h"
#include "support/TempFolder.h"
#include "support/TrustedAuthority.h"
#include "support/UserDoubles.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <QElapsedTimer>
#include <QThread>


#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

using service::UpdateService;

namespace {

struct Answer {
    int answers = 0;
    hx::ErrorID error = hx::NoError;
    std::vector<service::IUpdateComponent::EntryPoint> entries;
    long long total = 0;
};

class UpdateServiceE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.available())
            GTEST_SKIP() << "runs under testing/connection-server only";
        test_support::coreApplication();
        // The main thread's call queue runs in Qt's event loop from here on.
        static hx::MelkoApplicationBase application("melko_update_service_e2e");
        ASSERT_TRUE(socks.ready());
        test_support::trustAuthority(server.caFile());
        setenv("MELKO_SHARED_ROOT", shared.path().c_str(), 1);
        setenv("XDG_DATA_HOME", shared.path().c_str(), 1);
        const rapidjson::Document info = test_support::serverInfo();
        served = info["components"]["update"]["folder"].GetString();
        https = info["components"]["update"]["https"].GetString();
        repository = std::make_unique<service::ServiceRepository>();
        repository->registerType<service::WebAccessService>();
        repository->registerType(service::NetworkConnectionService::cTypeName,
                                 SmartPtr<test_support::TestNetwork>(new test_support::TestNetwork(
                                     true, sl::Url::createFromServerAndPort("127.0.0.1", socks.port))));
        repository->registerType<service::UpdateServiceImpl>();
        repository->registerType<service::ExternalToolDeployImpl>();
    }
    void TearDown() override { repository.reset(); }

    std::shared_ptr<Answer> request(bool update)
    {
        auto answer = std::make_shared<Answer>();
        const UpdateService::VersionRange any{melko::VersionInfo(0, 0, 0, 0), melko::VersionInfo(0, 0, 0, 0)};
        const auto onAnswer = [answer](hx::ErrorID e, const std::vector<service::IUpdateComponent::EntryPoint>& found) {
            ++answer->answers, answer->error = e, answer->entries = found;
        };
        const SmartPtr<UpdateService> updates = repository->instance<UpdateService>();
        if (update)
            updates->updateApps(melko::guestSetup, any, sl::Url(https + description), onAnswer,
                                [answer](long long, long long total) { answer->total = total; });
        else
            updates->findApps(melko::guestSetup, any, sl::Url(https + description), onAnswer);
        return answer;
    }
    // The answer, and one more round in which a second one would show.
    Answer waitFor(const std::shared_ptr<Answer>& answer)
    {
        EXPECT_TRUE(test_support::eventuallyOnMainThread([answer] { return answer->answers != 0; },
                                                         e2e_support::kWaitSeconds));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(answer->answers, 1);
        return *answer;
    }

    e2e_support::TestServer server;
    test_support::MicrosocksProxy socks;
    test_support::TempFolder shared;
    std::unique_ptr<service::ServiceRepository> repository;
    std::string served, https;
    std::string description = "updateinfo";
};

} // namespace

TEST_F(UpdateServiceE2E, ANewerVersionIsFoundDownloadedAndUnpackedBelowTheRepository)
{
    std::ostringstream os;
    os << melko::currentOS();
    test_support::writeFile(
        served + "/updateinfo",
        "<updateinfo><repositories><repository name='updates' url='" + https +
            "'/></repositories><packages><package name='setup' role='guestSetup' os='" + os.str() + "' version='*' startParams='-q'>"
            "<item local='$(localrepository)/setup/$(version)/setup.sh' remote='$(updates)/setup.zip'/>"
            "</package></packages></updateinfo>");
    ASSERT_TRUE(test_support::serveArchive("setup.zip", {{"setup.sh", "#version=2.1\n"}}, "2.1", "zip"));
    const auto before = request(false);
    const auto update = request(true);
    EXPECT_EQ(waitFor(before).error, hx::hx_DoesNotExists);
    const Answer updated = waitFor(update);
    EXPECT_EQ(updated.error, hx::NoError);
    ASSERT_EQ(updated.entries.size(), 1u);
    const std::string root = melko::ProductInfo::getRepositoryRoot();
    EXPECT_EQ(root.rfind(shared.path(), 0), 0u) << root;
    EXPECT_EQ(updated.entries[0].entry, root + "setup/2.1.0.0/setup.sh");
    EXPECT_EQ(updated.entries[0].version, melko::VersionInfo(2, 1, 0, 0));
    EXPECT_EQ(updated.entries[0].startParams, "-q");
    EXPECT_GT(updated.total, 0);
    const Answer found = waitFor(request(false));
    EXPECT_EQ(found.error, hx::NoError);
    ASSERT_EQ(found.entries.size(), 1u);
    EXPECT_EQ(found.entries[0], updated.entries[0]);
}

// The program ends while the update component keeps a description back: the repository's end
// aborts the fetch while the web access is still there, and nobody hears an answer.
TEST_F(UpdateServiceE2E, TheRepositoryEndsWhileADescriptionIsStillComingAndAnswersNobody)
{
    test_support::writeFile(served + "/updateinfo", "<updateinfo/>");
    server.fault("update-stall", true);
    const auto stalled = request(true);
    repository.reset();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    server.fault("update-stall", false);
    EXPECT_EQ(stalled->answers, 0);
}

TEST_F(UpdateServiceE2E, TheAutostartEntryStartsTheProgramTheUpdateServiceFinds)
{
    // The entries land in the run's temporary folder, never in the user's own.
    const test_support::EnvGuard configHome("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", shared.path().c_str(), 1);
    const std::string kept = hx::io::Path::mProcessPathWithName;
    hx::io::Path::mProcessPathWithName = shared / "client.sh";
    test_support::writeFile(hx::io::Path::mProcessPathWithName, "#version=15.0.2\n");
    std::ostringstream os;
    os << melko::currentOS();
    test_support::writeFile(served + "/updateinfo",
                            "<updateinfo><packages><package name='client' role='guest' os='" + os.str() +
                                "' version='15.0.4'><item local='$(localrepository)/client/$(version)/client.sh'"
                                " remote='client.zip'/></package></packages></updateinfo>");
    const std::string installed = melko::ProductInfo::getRepositoryRoot() + "client/15.0.4.0/client.sh";
    std::filesystem::create_directories(std::filesystem::path(installed).parent_path());
    test_support::writeFile(installed, "#version=15.0.4\n");

    service::Autostart::enableAlways(repository.get(), melko::guest, https + "updateinfo");
    const std::string exec = "Exec=\"" + hx::io::Path::mProcessPathWithName + "\"\n";
    EXPECT_NE(test_support::readFile(service::Autostart::alwaysFile()).find(exec), std::string::npos)
        << "the running executable until the update service answers";
    const std::string found = "Exec=\"" + installed + "\"\n";
    EXPECT_TRUE(test_support::eventuallyOnMainThread(
        [&] { return test_support::readFile(service::Autostart::alwaysFile()).find(found) != std::string::npos; },
        e2e_support::kWaitSeconds));
    service::Autostart::disableAlways();
    hx::io::Path::mProcessPathWithName = kept;
}

namespace {

namespace fs = std::filesystem;

// The client's update in processes of its own against one shared root: the update of one run of
// this program as a child, which exits with 0 only when the update succeeded.
class UpdateInProcessesE2E : public UpdateServiceE2E {
protected:
    static constexpr const char* kRootVariable = "MELKO_UPDATE_CHILD_ROOT";
    static constexpr const char* kDescriptionVariable = "MELKO_UPDATE_CHILD_DESCRIPTION";
    static constexpr qint64 kNoiseBytes = 48ll << 20;

    void SetUp() override
    {
        UpdateServiceE2E::SetUp();
        // A child client takes the description and the archive that its parent serves.
        if (IsSkipped() || std::getenv(kRootVariable) != nullptr)
            return;
        std::ostringstream os;
        os << melko::currentOS();
        // The same archive, its body halted while the fault is on or not at all.
        for (const char* route : {"halt/", ""})
            test_support::writeFile(
                served + "/updateinfo" + (*route ? "-halted" : ""),
                "<updateinfo><repositories><repository name='updates' url='" + https +
                    "'/></repositories><packages><package name='setup' role='guestSetup' os='" + os.str() +
                    "' version='*' startParams='-q'><item local='$(localrepository)/setup/$(version)/setup.sh'"
                    " remote='$(updates)/" + route + "setup.zip'/></package></packages></updateinfo>");
        // Entries that do not compress, so that each step takes long enough to be caught in.
        const rapidjson::Document made = test_support::control(
            R"({"op": "update_archive", "name": "setup.zip", "maker": "zipfile", "comment": "2.1",)"
            R"( "files": {"setup.sh": "#version=2.1\n"}, "noise": {"data/big.bin": )" +
            std::to_string(kNoiseBytes) + "}}");
        ASSERT_TRUE(made.HasMember("path"));
    }

    std::unique_ptr<test_support::TestProgramChild> startClient(const std::string& description = "updateinfo-halted")
    {
        auto client = std::make_unique<test_support::TestProgramChild>(
            "UpdateInProcessesE2E.ChildClientUpdates",
            std::map<std::string, std::string>{{kRootVariable, shared.path()}, {kDescriptionVariable, description}});
        EXPECT_TRUE(client->started());
        return client;
    }
    static int exitOf(test_support::TestProgramChild& client)
    {
        const int code = client.exitCode(std::chrono::seconds(e2e_support::kWaitSeconds));
        EXPECT_EQ(code, 0) << client.output();
        return code;
    }

    static fs::path setupFolder() { return fs::path(melko::ProductInfo::getRepositoryRoot()) / "setup"; }
    fs::path installed() const { return setupFolder() / "2.1.0.0"; }

    // The package installed whole, and nothing left of an update that did not end, save the
    // download's folder when the filing of its archive was cut.
    void expectInstalledWhole(bool downloadFolderMayStay)
    {
        EXPECT_EQ(test_support::readFile((installed() / "setup.sh").string()), "#version=2.1\n");
        std::error_code ignored;
        EXPECT_EQ(fs::file_size(installed() / "data/big.bin", ignored), uintmax_t(kNoiseBytes));
        for (const auto& entry : fs::directory_iterator(setupFolder()))
            EXPECT_TRUE(entry.path().filename() == "2.1.0.0" ||
                        (downloadFolderMayStay && entry.path().filename() == "$(version)"))
                << "left behind: " << entry.path();
        const Answer found = waitFor(request(false));
        EXPECT_EQ(found.error, hx::NoError);
        ASSERT_EQ(found.entries.size(), 1u);
        EXPECT_EQ(found.entries[0].entry, (installed() / "setup.sh").string());
    }
};

// Whether the step an update is killed in has begun, read from what it leaves in the folder of the
// package's versions.
struct KilledStep {
    const char* name;
    std::function<bool(const fs::path& setup)> begun;
    // Killed after its archive was filed and before the download's folder went, an update leaves
    // that folder to the next download into it.
    bool leavesDownloadFolder;
};

bool holdsNameStartingWith(const fs::path& folder, const std::string& start)
{
    std::error_code failed;
    for (fs::directory_iterator entry(folder, failed), end; !failed && entry != end; entry.increment(failed))
        if (entry->path().filename().string().rfind(start, 0) == 0)
            return true;
    return false;
}

} // namespace

// Not run on its own: the update of the client that the cases below start and kill.
TEST_F(UpdateInProcessesE2E, ChildClientUpdates)
{
    const char* root = std::getenv(kRootVariable);
    if (root == nullptr)
        GTEST_SKIP() << "the update of a child client";
    setenv("MELKO_SHARED_ROOT", root, 1);
    setenv("XDG_DATA_HOME", root, 1);
    description = std::getenv(kDescriptionVariable);
    const Answer updated = waitFor(request(true));
    EXPECT_EQ(updated.error, hx::NoError);
    ASSERT_EQ(updated.entries.size(), 1u);
    EXPECT_EQ(updated.entries[0].entry, (setupFolder() / "2.1.0.0/setup.sh").string());
}

// The client killed while it downloads, files the archive under its version or unpacks it, and
// started again: the next update installs the package whole.
TEST_F(UpdateInProcessesE2E, AClientKilledAtEachStepUpdatesWholeAtItsNextStart)
{
    // The download's file has no name until it is whole: its folder tells it has begun.
    const KilledStep steps[] = {
        {"download", [](const fs::path& setup) { return fs::is_directory(setup / "$(version)"); }, false},
        {"filing", [](const fs::path& setup) { return holdsNameStartingWith(setup / "2.1.0.0", "setup.zip"); }, true},
        {"unpack", [](const fs::path& setup) { return holdsNameStartingWith(setup, ".unpacking-"); }, true},
    };
    for (const KilledStep& step : steps) {
        SCOPED_TRACE(step.name);
        std::error_code ignored;
        fs::remove_all(setupFolder(), ignored);
        const bool halted = std::string(step.name) == "download";
        server.fault("update-halt", halted);
        const std::unique_ptr<test_support::TestProgramChild> killed = startClient();
        QElapsedTimer waited;
        waited.start();
        while (!step.begun(setupFolder()) && waited.elapsed() < e2e_support::kWaitSeconds * 1000)
            QThread::usleep(200);
        EXPECT_TRUE(step.begun(setupFolder()));
        killed->killGroup();
        server.fault("update-halt", false);
        exitOf(*startClient());
        expectInstalledWhole(step.leavesDownloadFolder);
    }
}

// Two clients whose searches fell due at the same time fetch and install the same package at once,
// one over a slower line: the other files and installs it while the slow one still downloads.
TEST_F(UpdateInProcessesE2E, TwoClientsUpdatingAtOnceBothSucceed)
{
    server.fault("update-halt", true);
    const std::unique_ptr<test_support::TestProgramChild> slow = startClient();
    EXPECT_TRUE(test_support::eventuallyOnMainThread([] { return test_support::frontRequested("/halt/setup.zip"); },
                                                     e2e_support::kWaitSeconds));
    exitOf(*startClient("updateinfo"));
    server.fault("update-halt", false);
    exitOf(*slow);
    expectInstalledWhole(false);
}

// The repository on a disk of its own with too little room left for what the archive unpacks to,
// though the archive itself fits: the update fails, leaves nothing that counts as installed nor
// the archive that did not install, and once there is room the next update installs whole.
TEST_F(UpdateServiceE2E, AnUpdateUnpackedOnAFullDiskFailsAndTheNextOneWithRoomInstallsWhole)
{
    const std::string disk = shared / "disk";
    const test_support::SmallDisk small(disk, "24m");
    if (!small.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    setenv("MELKO_SHARED_ROOT", disk.c_str(), 1);
    setenv("XDG_DATA_HOME", disk.c_str(), 1);
    std::ostringstream os;
    os << melko::currentOS();
    test_support::writeFile(
        served + "/updateinfo",
        "<updateinfo><repositories><repository name='updates' url='" + https +
            "'/></repositories><packages><package name='setup' role='guestSetup' os='" + os.str() +
            "' version='*'><item local='$(localrepository)/setup/$(version)/setup.sh' remote='$(updates)/setup.zip'/>"
            "</package></packages></updateinfo>");
    // An entry of zeros, which deflate makes a few kilobytes of.
    const std::string unpacked(16 << 20, '0');
    test_support::writeFile(shared / "setup.sh", "#version=2.1\n");
    test_support::writeFile(shared / "zeros", unpacked);
    void* archive = zipOpen((served + "/setup.zip").c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(hx::deflate::zipFile(archive, "", shared / "setup.sh"), ZIP_OK);
    ASSERT_EQ(hx::deflate::zipFile(archive, "data/", shared / "zeros"), ZIP_OK);
    ASSERT_EQ(zipClose(archive, "2.1"), ZIP_OK);
    const std::string filler = disk + "/filler";
    test_support::writeFile(filler, std::string(12 << 20, 'f'));
    const std::filesystem::path setup = std::filesystem::path(melko::ProductInfo::getRepositoryRoot()) / "setup";

    const Answer full = waitFor(request(true));
    EXPECT_NE(full.error, hx::NoError);
    EXPECT_TRUE(full.entries.empty());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(setup))
        left.push_back(entry.path().lexically_relative(setup).string());
    EXPECT_EQ(left, std::vector<std::string>{"2.1.0.0"}) << "only the empty version folder stays";

    std::filesystem::remove(filler);
    const Answer roomy = waitFor(request(true));
    EXPECT_EQ(roomy.error, hx::NoError);
    ASSERT_EQ(roomy.entries.size(), 1u);
    EXPECT_EQ(roomy.entries[0].entry, (setup / "2.1.0.0/setup.sh").string());
    EXPECT_EQ(test_support::readFile((setup / "2.1.0.0/data/zeros").string()), unpacked);
    repository.reset();
}

class ToolDeployE2E : public UpdateServiceE2E {
protected:
    // The tool's lookup answer, or its code.
    SmartPtr<melko::ToolPackage> findToolInfo(const std::string& name)
    {
        auto answers = std::make_shared<std::vector<SmartPtr<melko::ToolPackage>>>();
        tools()->findToolInfo(
            name, https + "toolconfig",
            [answers](const SmartPtr<melko::ToolPackage>& tool) { answers->push_back(tool); },
            [answers](hx::ErrorID e) {
                ADD_FAILURE() << "lookup failed: " << e;
                answers->emplace_back();
            });
        EXPECT_TRUE(test_support::eventuallyOnMainThread([answers] { return !answers->empty(); },
                                                         e2e_support::kWaitSeconds));
        return answers->empty() ? SmartPtr<melko::ToolPackage>() : answers->front();
    }
    // Starts the installation; the answer's code arrives in the result.
    std::shared_ptr<Answer> install(const std::string& path, const std::string& address)
    {
        auto answer = std::make_shared<Answer>();
        tools()->updateApps(path, address, [answer](hx::ErrorID e) { ++answer->answers, answer->error = e; },
                            [answer](int64_t, int64_t total) { answer->total = total; });
        return answer;
    }
    SmartPtr<service::ExternalToolDeploy> tools() { return repository->instance<service::ExternalToolDeploy>(); }
};

TEST_F(ToolDeployE2E, AToolNamedByTheToolConfigurationIsInstalledBelowTheToolRoot)
{
    std::ostringstream os;
    os << melko::currentOS();
    test_support::writeFile(served + "/toolconfig",
                            "<toolconfig><repositories><repository name='tools' url='" + https +
                                "'/></repositories><packages><package name='viewer' os='" + os.str() +
                                "' version='3.1'><item local='%tool_directory%/viewer/$(version)/viewer'"
                                " remote='$(tools)viewer-$(version).zip'/></package></packages></toolconfig>");
    // Without a comment: a tool's archive needs no version.
    ASSERT_TRUE(test_support::serveArchive("viewer-3.1.0.0.zip", {{"viewer", "the viewer"}}, "", "zipfile"));

    const SmartPtr<melko::ToolPackage> tool = findToolInfo("viewer");
    ASSERT_TRUE(tool && tool->mItem);
    EXPECT_EQ(tool->mItem->remote(), https + "viewer-3.1.0.0.zip");
    const std::string path = melko::ProductInfo::expandMelkoPath(tool->mItem->local());
    EXPECT_EQ(path, melko::ProductInfo::getToolsRoot() + "/viewer/3.1.0.0/viewer");
    EXPECT_EQ(path.rfind(shared.path(), 0), 0u) << path;

    server.fault("update-stall", true);
    const auto cancelled = install(path, tool->mItem->remote());
    tools()->cancel(tool->mItem->remote());
    EXPECT_EQ(waitFor(cancelled).error, hx::hx_UserCanceldAction);
    server.fault("update-stall", false);
    EXPECT_FALSE(std::filesystem::exists(path));

    const Answer installed = waitFor(install(path, tool->mItem->remote()));
    EXPECT_EQ(installed.error, hx::NoError);
    EXPECT_GT(installed.total, 0);
    EXPECT_EQ(test_support::readFile(path), "the viewer");
    auto found = std::make_shared<Answer>();
    tools()->findApps(path, tool->mItem->remote(), [found](hx::ErrorID e) { ++found->answers, found->error = e; });
    EXPECT_EQ(waitFor(found).error, hx::NoError);
}

namespace {

// The user of this computer over the process's services, its configured tool configuration the
// served one: the supporter's "installTool" requests reach the real tool deployment.
class UserInstallsToolE2E : public ToolDeployE2E {
protected:
    void SetUp() override
    {
        ToolDeployE2E::SetUp();
        if (IsSkipped())
            return;
        objects.reset(application::service::DO_Repository::createIsolated_Repository(repository.get()));
        config->bind(nullptr, objects.get(), config->getType());
        objects->localRepository().add(config);
        config->toolConfigAddress = sl::Url(https + "toolconfig");
        user->bind(repository.get(), objects.get(), "LoggedOnUser~anna");
    }
    void TearDown() override
    {
        user.reset();
        objects.reset();
        ToolDeployE2E::TearDown();
    }

    // The user's answers once the call has ended (a failure ends every call).
    std::shared_ptr<test_support::Answers> installTool(const std::string& name, const std::string& path,
                                                      const std::string& address)
    {
        auto answers = std::make_shared<test_support::Answers>();
        user->installTool(name, path, address, answers->success(), answers->failure());
        return answers;
    }
    void waitForEnd(const std::shared_ptr<test_support::Answers>& answers)
    {
        EXPECT_TRUE(test_support::eventuallyOnMainThread([answers] { return !answers->errors.empty(); },
                                                         e2e_support::kWaitSeconds));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<test_support::ConfigurationDouble> config{new test_support::ConfigurationDouble};
    SmartPtr<test_support::TestLoggedOnUser> user{new test_support::TestLoggedOnUser};
};

using application::dm::SwitchProductGeneration;
using Words = std::vector<std::string>;

// The switch of the client's domain model over the real update and execute services, with the
// served description as the configured update address.
class GenerationSwitchE2E : public UpdateServiceE2E {
protected:
    void SetUp() override
    {
        UpdateServiceE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        repository->registerType<service::ExecuteServiceImpl>();
        objects = application::service::DO_Repository::createIsolated_Repository(repository.get());
        auto& creator = objects->localRepository().creator();
        creator.registerType<test_support::ConfigurationDouble>();
        creator.registerType<application::dm::ProductVersion>();
        creator.registerType<application::dm::ProductRole>();
        creator.registerType<SwitchProductGeneration>();
        objects->instance<test_support::ConfigurationDouble>()->updateAddress = sl::Url(https + "updateinfo");
        generations = objects->instance<SwitchProductGeneration>();
    }
    void TearDown() override
    {
        generations.reset();
        delete objects;
        UpdateServiceE2E::TearDown();
    }
    // Generation 16's setup and customer program, each a stub in its archive.
    void serveGeneration16()
    {
        std::ostringstream os;
        os << melko::currentOS();
        test_support::writeFile(
            served + "/updateinfo",
            "<updateinfo><repositories><repository name='updates' url='" + https + "'/></repositories><packages>"
            "<package name='setup' role='guestSetup' os='" + os.str() + "' version='16.0.0.2' startParams='-q'>"
            "<item local='$(localrepository)/setup/$(version)/setup.sh' remote='$(updates)/setup16.zip'/></package>"
            "<package name='client' role='guest' os='" + os.str() + "' version='16.0.0.3'>"
            "<item local='$(localrepository)/client/$(version)/client.sh' remote='$(updates)/client16.zip'/></package>"
            "</packages></updateinfo>");
        using test_support::StubSetups;
        ASSERT_TRUE(test_support::serveArchive("setup16.zip", {{"setup.sh", StubSetups::scriptText("16.0.0.2")}},
                                               "16.0.0.2", "zip", {"setup.sh"}));
        ASSERT_TRUE(test_support::serveArchive("client16.zip", {{"client.sh", StubSetups::scriptText("16.0.0.3")}},
                                               "16.0.0.3", "zipfile", {"client.sh"}));
    }
    // The codes done heard, once the first came.
    std::vector<hx::ErrorID> awaited(const std::shared_ptr<std::vector<hx::ErrorID>>& done)
    {
        const auto heard = [done] {
            std::lock_guard<std::mutex> hold(doneLock());
            return !done->empty();
        };
        EXPECT_TRUE(test_support::eventuallyOnMainThread(heard, e2e_support::kWaitSeconds));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::lock_guard<std::mutex> hold(doneLock());
        return *done;
    }
    // A setup's done comes on the pool thread that waited for it.
    static SwitchProductGeneration::Done recorder(const std::shared_ptr<std::vector<hx::ErrorID>>& done)
    {
        return [done](hx::ErrorID e) {
            std::lock_guard<std::mutex> hold(doneLock());
            done->push_back(e);
        };
    }
    static std::mutex& doneLock()
    {
        static std::mutex lock;
        return lock;
    }

    application::service::DO_Repository* objects = nullptr;
    SmartPtr<SwitchProductGeneration> generations;
};

} // namespace

TEST_F(UserInstallsToolE2E, TheToolFileLandsBelowTheToolRootWithProgressAndCancel)
{
    const rapidjson::Document made = test_support::control(
        R"({"op": "update_archive", "name": "viewer.zip", "files": {"viewer": "the viewer"}, "comment": "", "maker": "zipfile"})");
    ASSERT_TRUE(made["ok"].GetBool());
    std::vector<std::string> progressOf;
    auto received = std::make_shared<int64_t>(0);
    application::dm::UserImpl::Cancel cancel;
    user->hookToolDeployProgress([&](const std::string& tool, const application::dm::UserImpl::Cancel& cancelIt) {
        progressOf.push_back(tool);
        cancel = cancelIt;
        return application::dm::UserImpl::ToolProgress([received](int64_t done, int64_t) { *received = done; });
    });

    const auto installed = installTool("Viewer", "%tool_directory%/viewer/viewer", https + "viewer.zip");
    waitForEnd(installed);
    EXPECT_EQ(installed->texts, std::vector<std::string>{"[]"});
    EXPECT_EQ(installed->errors, std::vector<hx::ErrorID>{hx::hx_CanceldSubscription}) << "the call's end";
    const std::string path = melko::ProductInfo::getToolsRoot() + "/viewer/viewer";
    EXPECT_EQ(path.rfind(shared.path(), 0), 0u) << path;
    EXPECT_EQ(test_support::readFile(path), "the viewer");
    EXPECT_GT(*received, 0);

    server.fault("update-stall", true);
    const auto stalled = installTool("Stalled", "%tool_directory%/stalled/stalled", https + "stalled.zip");
    cancel();
    waitForEnd(stalled);
    server.fault("update-stall", false);
    EXPECT_TRUE(stalled->texts.empty());
    EXPECT_EQ(stalled->errors, std::vector<hx::ErrorID>{hx::hx_UserCanceldAction});
    EXPECT_FALSE(std::filesystem::exists(melko::ProductInfo::getToolsRoot() + "/stalled/stalled"));
    EXPECT_EQ(progressOf, (std::vector<std::string>{"Viewer", "Stalled"}));
}

TEST_F(UserInstallsToolE2E, PathsOutsideTheToolRootAndOtherSourcesAreRefused)
{
    const rapidjson::Document made = test_support::control(
        R"({"op": "update_archive", "name": "viewer.zip", "files": {"viewer": "the viewer"}, "comment": "", "maker": "zipfile"})");
    ASSERT_TRUE(made["ok"].GetBool());
    const struct {
        const char* name;
        std::string path;
        std::string address;
    } cases[] = {
        {"the environment is never expanded", "$HOME/viewer", https + "viewer.zip"},
        {"climbing out of the tool root", "%tool_directory%/../escaped/viewer", https + "viewer.zip"},
        {"a host that is neither the update nor the tool-configuration host", "%tool_directory%/viewer/viewer",
         "https://elsewhere.test/viewer.zip"},
        {"a file address", "%tool_directory%/viewer/viewer", "file://" + served + "/viewer.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = installTool("Viewer", c.path, c.address);
        waitForEnd(refused);
        EXPECT_TRUE(refused->texts.empty());
        EXPECT_EQ(refused->errors, std::vector<hx::ErrorID>{hx::hx_AccessDenied});
    }
    EXPECT_FALSE(std::filesystem::exists(melko::ProductInfo::getToolsRoot() + "/viewer/viewer"));
    EXPECT_FALSE(std::filesystem::exists(melko::ProductInfo::getToolsRoot() + "/../escaped"));
    EXPECT_FALSE(std::filesystem::exists("$HOME"));
}

// A session number of generation 16: its setup is downloaded from the update component with
// progress up to 100 and unpacked in its version folder, then run with its own parameter (and,
// as every program in a version folder, that folder's version first) and awaited; once the
// generation's program lies below the repository, the search finds it and the switch starts it
// with "--SessionId" and the number as arguments of their own.
TEST_F(GenerationSwitchE2E, AnotherGenerationsSetupIsDownloadedAndRunAndItsProgramStartedWithTheNumber)
{
    ASSERT_NO_FATAL_FAILURE(serveGeneration16());
    const std::string root = melko::ProductInfo::getRepositoryRoot();
    auto progress = std::make_shared<std::vector<float>>();
    const auto downloaded = std::make_shared<std::vector<hx::ErrorID>>();
    generations->updateNow(16, [progress](float p) { progress->push_back(p); }, recorder(downloaded));
    EXPECT_EQ(awaited(downloaded), std::vector<hx::ErrorID>{hx::NoError});
    ASSERT_FALSE(progress->empty());
    EXPECT_EQ(progress->back(), 100.0f);
    EXPECT_TRUE(std::is_sorted(progress->begin(), progress->end()));
    ASSERT_TRUE(generations->hasSetup(16));
    EXPECT_EQ(generations->getSetup(16).entry, root + "setup/16.0.0.2/setup.sh");
    EXPECT_FALSE(generations->hasSetup(17));

    const auto setupDone = std::make_shared<std::vector<hx::ErrorID>>();
    EXPECT_EQ(generations->performSetup(16, recorder(setupDone)), hx::NoError);
    EXPECT_EQ(awaited(setupDone), std::vector<hx::ErrorID>{hx::NoError});
    Words received;
    ASSERT_TRUE(test_support::StubSetups::argumentsOf(root + "setup/16.0.0.2/setup.sh", &received));
    EXPECT_EQ(received, (Words{"16.0.0.2", "-q"}));

    const auto searched = std::make_shared<std::vector<hx::ErrorID>>();
    generations->searchNow(16, recorder(searched));
    EXPECT_EQ(awaited(searched), std::vector<hx::ErrorID>{hx::hx_DoesNotExists}) << "no program of 16 yet";
    EXPECT_FALSE(generations->has(16));
    // The generation's program arrives as an update of the customer module would bring it.
    const UpdateService::VersionRange sixteen = UpdateService::generationRange(16);
    auto installed = std::make_shared<Answer>();
    repository->instance<UpdateService>()->updateApps(
        melko::guest, sixteen, sl::Url(https + "updateinfo"),
        [installed](hx::ErrorID e, const std::vector<service::IUpdateComponent::EntryPoint>& found) {
            ++installed->answers, installed->error = e, installed->entries = found;
        },
        {});
    EXPECT_EQ(waitFor(installed).error, hx::NoError);
    const auto found = std::make_shared<std::vector<hx::ErrorID>>();
    generations->searchNow(16, recorder(found));
    EXPECT_EQ(awaited(found), std::vector<hx::ErrorID>{hx::NoError});
    ASSERT_TRUE(generations->has(16));
    const std::string program = root + "client/16.0.0.3/client.sh";
    EXPECT_EQ(generations->get(16).entry, program);

    const auto switched = std::make_shared<std::vector<hx::ErrorID>>();
    EXPECT_EQ(generations->switchTo(16, "1234567890", recorder(switched)), hx::NoError);
    EXPECT_EQ(awaited(switched), std::vector<hx::ErrorID>{hx::NoError});
    ASSERT_TRUE(test_support::StubSetups::argumentsOf(program, &received));
    EXPECT_EQ(received, (Words{"16.0.0.3", "--SessionId", "1234567890"}));
}
