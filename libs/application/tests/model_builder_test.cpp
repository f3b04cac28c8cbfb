// The client module's domain model: the service types it registers (those this program lacks
// answer empty), the isolated repository of a service-privileged process, the RPC service's
// endpoint, and the demolition that removes objects before services and reports later.
#include "ControlFlow.h"
#include "domainmodel/values/ProductRole.h"
#include "ftp/SFTP_ClientServiceImpl.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "io/Path.h"
#include "s3/S3Service.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/CoreApplication.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>


using application::dm::DM_Builder;

namespace {

// Records, when the services go, whether the builder's objects were gone already.
class ShutdownProbe : public service::Service {
public:
    static constexpr const char* cTypeName = "ShutdownProbe";
    static DM_Builder* builder;
    static bool objectsGoneFirst;
    void onShutdownBegin() override
    {
        objectsGoneFirst = builder->objects() == nullptr;
        Service::onShutdownBegin();
    }
};
DM_Builder* ShutdownProbe::builder = nullptr;
bool ShutdownProbe::objectsGoneFirst = false;

class ModelBuilderTest : public ::testing::Test {
protected:
    // The SFTP server service keeps its host key in the application's store; the SFTP client
    // service writes the external client's settings into the user's home.
    void SetUp() override
    {
        // Made here, on the main thread: the first thread that uses Qt becomes Qt's main thread,
        // and the web access's network manager, made on the worker, keeps that thread's Qt data
        // for the program's life, so that an application a later case makes on the real main
        // thread loses its own at the program's end.
        test_support::coreApplication();
        mSavedStorageDirectory = hx::io::Path::mApplicationStorageDirectory;
        mSavedUserDirectory = hx::io::Path::mUserDirectory;
        hx::io::Path::mApplicationStorageDirectory = store.path() + "/";
        hx::io::Path::mUserDirectory = home.path() + "/";
    }
    void TearDown() override
    {
        hx::io::Path::mApplicationStorageDirectory = mSavedStorageDirectory;
        hx::io::Path::mUserDirectory = mSavedUserDirectory;
    }

    test_support::TempFolder store;
    test_support::TempFolder home;
    test_support::Worker worker{"main"};

private:
    std::string mSavedStorageDirectory;
    std::string mSavedUserDirectory;
};

TEST_F(ModelBuilderTest, EveryServiceTypeOfTheClientModuleIsMade)
{
    for (quvenal::PrivilegeOfProcess privilege : {quvenal::STARTED_AS_SERVICE, quvenal::STARTED_BY_USER_AS_INTERACTIVE}) {
        worker.run([&] {
            std::unique_ptr<DM_Builder> builder(application::dm::buildForClientModule(nullptr, privilege));
            EXPECT_EQ(builder->buildResult(), hx::NoError);
            for (const std::string& name : application::dm::clientServiceTypeNames()) {
                if (name == "RpcService")
                    continue; // its endpoint is looked at below
                EXPECT_TRUE(builder->services()->instance(name)) << name;
            }
            // The client module's own list: the host's login and legacy services are not in it.
            EXPECT_EQ(application::dm::clientServiceTypeNames().size(), 25u);
            for (const char* hostOnly : {"AuthService", "LegacyService"})
                EXPECT_FALSE(builder->services()->instance(hostOnly)) << hostOnly;
            // The OS-session resource publishes the real SFTP server's address and fingerprint.
            EXPECT_TRUE(dynamic_cast<service::SFTP_ServerServiceImpl*>(
                builder->services()->instance("SFTP_ServerService").get()));
            // The SFTP client service and the object-storage service are there for the
            // components that transfer and store files.
            EXPECT_TRUE(dynamic_cast<service::SFTP_ClientServiceImpl*>(
                builder->services()->instance("SFTP_ClientService").get()));
            EXPECT_TRUE(dynamic_cast<service::S3Service*>(builder->services()->instance("S3Service").get()));
            builder->demolish({});
        });
    }
}

TEST_F(ModelBuilderTest, AServicePrivilegedProcessGetsAnIsolatedRepositoryWithoutRpc)
{
    worker.run([&] {
        std::unique_ptr<DM_Builder> builder(application::dm::buildForClientModule(nullptr, quvenal::STARTED_AS_SERVICE));
        EXPECT_EQ(builder->objects()->distributedRepository(), nullptr);
        EXPECT_EQ(builder->objects()->serverObjects(), nullptr);
        EXPECT_FALSE(builder->services()->instance("RpcService"));
        EXPECT_TRUE(builder->objects()->instance<application::dm::ProductRole>());
        // The root objects of the client template are made by their local creators.
        const auto& creators = builder->objects()->localRepository().creator().creators;
        for (const char* word : {"Configuration", "DesiredConnection", "PeriodicUpdater", "SwitchProductGeneration"})
            EXPECT_EQ(creators.count(word), 1u) << word;
        // A type word without class answers empty.
        EXPECT_FALSE(builder->objects()->localRepository().instance("Session"));
        builder->demolish({});
    });
}

TEST_F(ModelBuilderTest, TheRpcServiceOfAConnectedProcessBringsUpTheNetworkServiceFirst)
{
    worker.run([&] {
        std::unique_ptr<DM_Builder> builder(
            application::dm::buildForClientModule(nullptr, quvenal::STARTED_BY_USER_AS_INTERACTIVE));
        EXPECT_NE(builder->objects()->distributedRepository(), nullptr);
        EXPECT_FALSE(builder->services()->get("NetworkConnectionService"));
        EXPECT_TRUE(builder->services()->instance("RpcService"));
        EXPECT_TRUE(builder->services()->get("NetworkConnectionService"));
        EXPECT_EQ(builder->objects()->serverObjects()->creator()->creators.count("Computer"), 1u)
            << "computer records are made by their class";
        builder->demolish({});
    });
}

TEST_F(ModelBuilderTest, AConnectedProcessCreatesItsUsersAndRecordsByTheirClasses)
{
    worker.run([&] {
        std::unique_ptr<DM_Builder> builder(
            application::dm::buildForClientModule(nullptr, quvenal::STARTED_BY_USER_AS_INTERACTIVE));
        const auto& users = builder->objects()->distributedRepository()->creator().creators;
        for (const char* word : {"LoggedOnUser", "ConsoleUser", "Supporter"})
            EXPECT_EQ(users.count(word), 1u) << word;
        EXPECT_EQ(users.count("Taxameter"), 1u);
        EXPECT_EQ(builder->objects()->localRepository().creator().creators.count("InstallRemoteHostService"), 1u);
        EXPECT_EQ(builder->objects()->serverObjects()->creator()->creators.count("SessionName"), 1u);
        EXPECT_EQ(builder->objects()->serverObjects()->creator()->creators.count("InquiryDescription"), 1u);
        EXPECT_EQ(builder->objects()->serverObjects()->creator()->creators.count("Inquiry"), 1u);
        EXPECT_EQ(builder->objects()->serverObjects()->creator()->creators.count("InquiriesArchive"), 1u);
        EXPECT_EQ(builder->objects()->localRepository().creator().creators.count("InquiryFactory"), 1u)
            << "support cases are made by their factory";
        EXPECT_EQ(builder->objects()->localRepository().creator().creators.count("InquiriesAndArchiveUpdaterService"), 1u);
        builder->demolish({});
    });
}

TEST_F(ModelBuilderTest, AConnectedProcessCanMakeSessionsWithTheirFactoryAndServices)
{
    worker.run([&] {
        std::unique_ptr<DM_Builder> builder(
            application::dm::buildForClientModule(nullptr, quvenal::STARTED_BY_USER_AS_INTERACTIVE));
        EXPECT_EQ(builder->objects()->distributedRepository()->creator().creators.count("Session"), 1u);
        const auto& local = builder->objects()->localRepository().creator().creators;
        for (const char* word : {"SessionFactory", "AccessControlService", "ChatToFileService", "LogEventToChatService",
                                 "RecorderEntity"})
            EXPECT_EQ(local.count(word), 1u) << word;
        builder->demolish({});
    });
}

TEST_F(ModelBuilderTest, TheBuilderWritesItsPhaseMarks)
{
    const auto& slot = hx::debug::gControlFlow[DM_Builder::cPhaseSlot];
    worker.run([&] {
        std::unique_ptr<DM_Builder> plain(new DM_Builder);
        EXPECT_EQ(slot.count.load(), DM_Builder::cMarkConstructed);
        EXPECT_EQ(slot.object.load(), plain.get());
        std::unique_ptr<DM_Builder> builder(
            application::dm::buildForClientModule(nullptr, quvenal::STARTED_BY_USER_AS_INTERACTIVE));
        EXPECT_EQ(slot.count.load(), DM_Builder::cMarkBuilt);
        EXPECT_EQ(slot.object.load(), builder.get());
        builder->demolish({});
        EXPECT_EQ(slot.count.load(), DM_Builder::cMarkDemolishing);
        plain->demolish({});
    });
}

TEST_F(ModelBuilderTest, DemolitionRemovesObjectsBeforeServicesAndReportsOnTheNextTurn)
{
    std::unique_ptr<DM_Builder> builder;
    std::vector<hx::ErrorID> reports;
    worker.run([&] {
        builder.reset(application::dm::buildForClientModule(nullptr, quvenal::STARTED_BY_USER_AS_INTERACTIVE));
        builder->services()->registerType<ShutdownProbe>();
        builder->services()->instance<ShutdownProbe>();
        ShutdownProbe::builder = builder.get();
        builder->demolish([&](hx::ErrorID code) { reports.push_back(code); });
        EXPECT_TRUE(reports.empty()) << "reported inside demolish";
        EXPECT_TRUE(builder->demolished());
        EXPECT_EQ(builder->services(), nullptr);
    });
    worker.run([&] {
        EXPECT_EQ(reports, std::vector<hx::ErrorID>{hx::NoError});
        EXPECT_TRUE(ShutdownProbe::objectsGoneFirst);
        builder.reset();
    });
}

} // namespace
