// The automatic update of a Rareri-Doza in the user's session, end to end against the test
// connection server, run as its command: the client template runs in this process through
// the client's entry with `--startPrivilege STARTED_BY_SERVICE_AS_INTERACTIVE`; its local
// computer gets its record from the computer factory, and the update search goes through the
// client's own update service to the description the server's update component serves: the
// newer setup is downloaded and unpacked below the temporary shared root. A second client
// reads the record on the server.
#include "ClientEntry.h"
#include "ServedSetup.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/values/Url.h"
#include "e2e/ClientRunHome.h"
#include "private/PerformSleep.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/Templates/AsClient.h"
#include "support/ObjectClient.h"
#include "support/TrustedAuthority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using application::controller::AsClient;
using application::controller::OnResult;
using application::dm::LocalComputer;
using application::dm::PeriodicUpdater;
using application::dm::PeriodicUpdaterForRemoteHost;
using test_support::ObjectClient;

const char* const cAvailable = "15.77.0.3";

// What the run saw of its own model.
struct UpdateSeen {
    std::string computer;   // the identity of the local computer's record
    bool searched = false;  // the update service found the setup
    bool noted = false;     // the second client read the version in the record
    std::string setup;      // the entry of the update found
};

// The client template of a Rareri-Doza in the user's session whose update search the test
// answers. Its run phase waits, serving the main thread, until the second client reads the
// version in the record, then ends the process.
class UpdatingRemoteHost : public AsClient {
public:
    UpdatingRemoteHost(UpdateSeen& seen, ObjectClient& reader, const std::string& description)
        : mSeen(seen), mReader(reader), mDescription(description)
    {
    }

    void onAppInit(hx::ErrorID code, const OnResult& onResult) override
    {
        AsClient::onAppInit(code, [this, onResult](hx::ErrorID result) {
            if (result == hx::NoError)
                searchTheServersDescription();
            onResult(result);
        });
    }
    void onAppRun(hx::ErrorID code, const OnResult& onResult) override
    {
        hx::ErrorID started = hx::NoError;
        AsClient::onAppRun(code, [&started](hx::ErrorID result) { started = result; });
        if (started == hx::NoError)
            answerTheSearchAndAwaitTheRecord();
        hx::merge(&started, hx::hx_Quit);
        onResult(started);
    }

private:
    // Before the first check of the updater the template made.
    void searchTheServersDescription()
    {
        if (const SmartPtr<application::dm::Configuration> configuration =
                getDO_Repository()->findLocal<application::dm::Configuration>())
            configuration->setGlobalUpdateAdress(application::dm::Url(sl::Url(mDescription)));
    }

    void answerTheSearchAndAwaitTheRecord()
    {
        const SmartPtr<LocalComputer> local = getDO_Repository()->findLocal<LocalComputer>();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        const SmartPtr<PeriodicUpdater> updater = getDO_Repository()->instanceOfPeriodicUpdaterWithCurrentProperties();
        while (!mSeen.noted && std::chrono::steady_clock::now() < deadline) {
            hx::performSleepEx(10);
            if (!mSeen.searched && updater && updater->hasUpdates()) {
                mSeen.searched = true;
                mSeen.setup = updater->getUpdates().front().entry;
            }
            if (local && local->computer())
                mSeen.computer = local->computer()->getIdentity();
            if (mSeen.searched && !mSeen.computer.empty()) {
                const auto record = mReader.record(mSeen.computer);
                const auto version = record.find("CurrentAvailableVersion");
                mSeen.noted = version != record.end() && version->second == cAvailable;
            }
        }
    }

    UpdateSeen& mSeen;
    ObjectClient& mReader;
    std::string mDescription;
};

class RemoteHostUpdateE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!home.underServer())
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(home.ready());
        serveTheSetup();
        reader.start();
        ASSERT_TRUE(reader.working());
    }
    void TearDown() override
    {
        if (seen.computer.empty())
            return;
        auto removed = std::make_shared<std::atomic<bool>>(false);
        reader.run([&] { reader.kv->remove({seen.computer}, [removed] { *removed = true; }, {}); });
        EXPECT_TRUE(reader.eventually([removed] { return removed->load(); }));
    }

    // A description of the Rareri-Doza setup in the available version, and its archive.
    void serveTheSetup()
    {
        const rapidjson::Document info = test_support::serverInfo();
        test_support::trustAuthority(info["ca_file"].GetString());
        description = test_support::describeServedSetup(cAvailable);
        ASSERT_TRUE(test_support::serveArchive(
            "setup.zip", {{test_support::cServedSetup, std::string("#version=") + cAvailable + "\n"}}, cAvailable, "zip"));
    }

    int run()
    {
        std::ostringstream out;
        return client::runClient(
            {"--startPrivilege", "STARTED_BY_SERVICE_AS_INTERACTIVE", "--enableLog", "16", "63"},
            [this](quvenal::MelkoStartMode) {
                return SmartPtr<application::controller::IStartupTemplate>(
                    new UpdatingRemoteHost(seen, reader, description));
            },
            out);
    }

    // Where the product keeps its repository for the user the test runs as: below the shared
    // root for root, below the user's data folder otherwise.
    std::string repositoryBase() const { return (::geteuid() == 0 ? home.shared : home.data).path(); }

    test_support::ClientRunHome home;
    std::string description;
    ObjectClient reader{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", home.forward.port)};
    UpdateSeen seen;
};

// The record is the one the computer factory finds or creates under the host name; the version
// is noted whatever the record's update behaviour, which a new record sets to no automatic
// update.
TEST_F(RemoteHostUpdateE2E, TheAvailableVersionIsNotedInTheRecordTheLocalComputerFound)
{
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(seen.searched) << "the update service found no setup";
    EXPECT_EQ(seen.setup.rfind(repositoryBase(), 0), 0u) << seen.setup;
    EXPECT_EQ(seen.setup.substr(seen.setup.size() - std::string("/setup/15.77.0.3/setup.sh").size()),
              "/setup/15.77.0.3/setup.sh");
    EXPECT_EQ(seen.computer, "Computer~" + test_support::thisHostName());
    EXPECT_TRUE(seen.noted) << "no \"CurrentAvailableVersion\" " << cAvailable << " in " << seen.computer;
    const auto record = reader.record(seen.computer);
    EXPECT_EQ(record.count("CurrentVersion"), 1u);
    EXPECT_EQ(record.count("UpdateBehaviour") ? record.at("UpdateBehaviour") : "", "[1]");
}

} // namespace
