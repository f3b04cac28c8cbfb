// The bases of the web links as the test connection server announces them in its services.json,
// read through the real server connection (run as the command of the test connection server):
// the object store's bucket as an http address, the portal as named, the jump-link function
// where the product's web host keeps it, since that server names none; a jump link and a
// client-download link built on them.
#include "e2e/ServerConnectionRig.h"

#include "domainmodel/ProductVersion.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class WebLinksE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(rig.start()) << rig.connection().lastError();
    }
    e2e_support::TestServer server;
    test_support::ServerConnectionRig rig{server};
};

} // namespace

TEST_F(WebLinksE2E, TheLinksAreBuiltOnTheBasesOfServicesJson)
{
    ASSERT_EQ(rig.connect(server.sshPort()), hx::NoError);
    std::unique_ptr<application::service::DO_Repository> objects(
        application::service::DO_Repository::createIsolated_Repository(rig.services()));
    objects->localRepository().creator().registerType<application::dm::ProductVersion>();
    objects->instanceOfProductVersion()->set(melko::VersionInfo(15, 0, 0, 0));
    // The object store is the test server host itself.
    EXPECT_EQ(tools::getS3BucketUrl(*rig.services()).toStdString(), "http://127.0.0.2/");
    EXPECT_EQ(tools::getPortalBaseUrl(*rig.services()).toStdString(), "http://portal.melko.test/");
    // The scheme's own port, which the parsed address holds, is not written into links.
    const std::string jump = "http://www.quvenal.com/fileadmin/scripts/functionurl.php";
    EXPECT_EQ(tools::getJumpLinkBaseUrl(*rig.services()).toStdString(), jump);
    EXPECT_EQ(tools::createJumplinkWoDecorations(tools::JumplinkMethod::maintenance, objects.get()).toEncoded().toStdString(),
              jump + "?func=maintenance&productid=18");
    EXPECT_EQ(tools::createLinkForClientDownloadWithSessionID("12345678", "G", objects.get()).toEncoded().toStdString(),
              jump + "?productid=18&func=client_download&id=.c.S12345678...g.G..");
}
