// The client's update service against the test connection server's update component: a newer
// version named by the served description is found, downloaded over HTTPS with the run's CA,
// filed under its version and unpacked below the product repository in a temporary shared
// root, and found as installed afterwards. The main thread serves the Qt event loop and the
// call queue together, as in the client.
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "service/private/UpdateServiceImpl.h"
#include "support/TestNetwork.h"

#include "e2e/ConnectionServerAccess.h"
#include "e2e_support.h"
#include "private/MelkoApplicationBase.h"
#include "startup/ProductInfo.h"
#include "support/CoreApplication.h"
#include "support/Eventually.h"
#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"
#include "support/TrustedAuthority.h"
#include "transport/Url.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <memory>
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
            updates->updateApps(melko::guestSetup, any, sl::Url(https + "updateinfo"), onAnswer,
                                [answer](long long, long long total) { answer->total = total; });
        else
            updates->findApps(melko::guestSetup, any, sl::Url(https + "updateinfo"), onAnswer);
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
    const rapidjson::Document made = test_support::control(
        R"({"op": "update_archive", "name": "setup.zip", "files": {"setup.sh": "#version=2.1\n"}, "comment": "2.1", "maker": "zip"})");
    ASSERT_TRUE(made["ok"].GetBool());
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
