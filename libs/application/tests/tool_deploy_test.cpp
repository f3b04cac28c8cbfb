// The client's tool deployment over file addresses with a tool root in a temporary folder: a
// tool file or a ZIP archive without version lands at its path below the root, a present
// tool is not fetched again, and a path outside the root is refused before any download.
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "service/private/ExternalToolDeployImpl.h"

#include "deflate/Zip.h"
#include "support/CoreApplication.h"
#include "support/Eventually.h"
#include "support/TempFolder.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class ToolDeploy : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::coreApplication();
        repository.registerType<service::WebAccessService>();
        deploy = SmartPtr<service::ExternalToolDeployImpl>(new service::ExternalToolDeployImpl(root.path()));
        deploy->setRepository(&repository);
        deploy->onCreationDone();
    }

    // The code the deployment answers.
    hx::ErrorID install(const std::string& target, const std::string& address)
    {
        auto answers = std::make_shared<std::vector<hx::ErrorID>>();
        deploy->updateApps(target, address, [answers](hx::ErrorID e) { answers->push_back(e); }, {});
        EXPECT_TRUE(test_support::eventuallyOnMainThread([answers] { return !answers->empty(); }));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(answers->size(), 1u);
        return answers->empty() ? hx::sl_GeneralException : answers->front();
    }

    test_support::TempFolder root;
    test_support::TempFolder served;
    service::ServiceRepository repository;
    SmartPtr<service::ExternalToolDeployImpl> deploy;
};

} // namespace

TEST_F(ToolDeploy, AToolFileOrAnArchiveWithoutVersionLandsAtItsPathBelowTheRoot)
{
    test_support::writeFile(served / "viewer.sh", "#version=1.2\n");
    EXPECT_EQ(install(root / "viewer/viewer.sh", "file://" + served / "viewer.sh"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "viewer/viewer.sh"), "#version=1.2\n");

    std::filesystem::create_directories(served / "staging");
    test_support::writeFile(served / "staging/probe", "probe");
    void* archive = zipOpen((served / "probe.zip").c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(hx::deflate::zipFile(archive, "", served / "staging/probe"), ZIP_OK);
    ASSERT_EQ(zipClose(archive, nullptr), ZIP_OK);
    EXPECT_EQ(install(root / "probe/probe", "file://" + served / "probe.zip"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "probe/probe"), "probe");

    // Present: not fetched again, even with its source gone.
    std::filesystem::remove(served / "viewer.sh");
    EXPECT_EQ(install(root / "viewer/viewer.sh", "file://" + served / "viewer.sh"), hx::NoError);
}

TEST_F(ToolDeploy, PathsOutsideTheToolRootAreRefusedBeforeAnyDownload)
{
    test_support::writeFile(served / "tool.sh", "#version=1.0\n");
    for (const std::string& target : {served / "tool.sh", root / "../escaped/tool.sh", root.path(), std::string()})
        EXPECT_EQ(install(target, "file://" + served / "tool.sh"), hx::hx_AccessDenied) << target;
    EXPECT_FALSE(std::filesystem::exists(root / "../escaped"));
    deploy->cancel("file://" + served / "not-pending.zip");
}
