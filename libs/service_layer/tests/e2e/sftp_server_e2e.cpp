// The SFTP server service as the domain model builds it, end to end against the test connection
// server, run as its command: the real SFTP server program, the port redirection over the real
// server connection, and OpenSSH on the server's side: `sftp` at the server-side address the
// service publishes, with the login and password of the service's own address, uploads and
// downloads a file, and `ssh-keyscan` there sees the key whose fingerprint the service
// publishes. No program outlives the services. The product's own SFTP client then reaches the
// same server the way a supporter does: through a local forwarding of the server connection to
// the published address.
#include "e2e/ServerConnectionRig.h"
#include "ftp/SFTP_ClientServiceImpl.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "io/Path.h"
#include "network/PortRedirectionServiceImpl.h"
#include "threading/Posting.h"
#include "support/OpenSshClient.h"
#include "support/ServerProgramTools.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

using test_support::pumpUntil;

namespace {

class SftpServerE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(rig->start()) << rig->connection().lastError();
        // The program beside the application, the host key in a store of the test's own.
        ::mkdir((app / "bin").c_str(), 0700);
        ASSERT_EQ(0, ::symlink(MELKO_WATCHRUN_PATH, (app / "bin/watchrun").c_str()));
        ASSERT_EQ(0, ::symlink(MELKO_DROPBEAR_PATH, (app / "bin/dropbear").c_str()));
        mSavedApplicationDirectory = hx::io::Path::mApplicationDirectory;
        mSavedStorageDirectory = hx::io::Path::mApplicationStorageDirectory;
        hx::io::Path::mApplicationDirectory = app / "bin/";
        hx::io::Path::mApplicationStorageDirectory = store.path() + "/";
    }
    void TearDown() override
    {
        client.reset();
        sftp.reset();
        redirection.reset();
        hx::io::Path::mApplicationDirectory = mSavedApplicationDirectory;
        hx::io::Path::mApplicationStorageDirectory = mSavedStorageDirectory;
    }

    e2e_support::TestServer server;
    std::unique_ptr<test_support::ServerConnectionRig> rig = std::make_unique<test_support::ServerConnectionRig>(server);
    test_support::TempFolder app;
    test_support::TempFolder store;
    SmartPtr<service::PortRedirectionServiceImpl> redirection;
    SmartPtr<service::SFTP_ServerServiceImpl> sftp;
    SmartPtr<service::SFTP_ClientServiceImpl> client;

    // Connects and starts the SFTP server service; true once its server-side address is published.
    bool publish()
    {
        if (rig->connect(server.sshPort()) != hx::NoError)
            return false;
        rig->services()->registerType<service::PortRedirectionServiceImpl>();
        rig->services()->registerType<service::SFTP_ServerServiceImpl>();
        redirection = rig->services()->instance<service::PortRedirectionServiceImpl>();
        rig->rpc();
        sftp = rig->services()->instance<service::SFTP_ServerServiceImpl>();
        return pumpUntil([&] { return !sftp->sftpServerUrl().getServer().empty(); }, 90);
    }

private:
    std::string mSavedApplicationDirectory;
    std::string mSavedStorageDirectory;
};

} // namespace

TEST_F(SftpServerE2E, OpenSshOnTheServerSideReachesTheFilesAndTheKeyThroughTheServerConnection)
{
    ASSERT_TRUE(publish()) << "local " << sftp->localUrl().toStringAsIP() << " error " << sftp->lastError() << " redirection "
        << redirection->isWorking();
    const sl::Url local = sftp->localUrl();
    sl::Url published = sftp->sftpServerUrl();
    EXPECT_EQ(published.getServer(), redirection->serverAddress());
    EXPECT_NE(published.getPort(), local.getPort()) << "the server's own port";
    published.setLogin(local.getLogin());

    test_support::writeFile(app / "up.txt", "through the server connection\n");
    const test_support::ProgramRun transfer = test_support::runSftpBatch(
        app, published, local.getPassphrase(),
        "put " + (app / "up.txt") + " " + (app / "stored.txt") + "\nget " + (app / "stored.txt") + " " +
            (app / "back.txt") + "\n");
    EXPECT_EQ(0, transfer.exitCode) << transfer.output;
    EXPECT_EQ("through the server connection\n", test_support::readFile(app / "back.txt"));
    EXPECT_NE(0, test_support::runSftpBatch(app, published, local.getPassphrase() + "x", "ls /\n").exitCode)
        << "a wrong password";

    const std::string fingerPrint = sftp->fingerPrint();
    const std::string md5 = fingerPrint.substr(fingerPrint.rfind(' ') + 1);
    EXPECT_EQ("MD5:" + md5, test_support::md5Fingerprint(
                                test_support::scannedRsaHostKey(published.getServer(), published.getPort())))
        << fingerPrint;

    sftp.reset();
    redirection.reset();
    rig.reset(); // shuts the services down
    EXPECT_TRUE(test_support::server_program::ownProcessesWith(app / "bin/dropbear").empty());
}

TEST_F(SftpServerE2E, TheProductsClientUploadsAndDownloadsThroughALocalForwardingToThePublishedAddress)
{
    ASSERT_TRUE(publish()) << "error " << sftp->lastError();
    rig->services()->registerType<service::SFTP_ClientServiceImpl>();
    client = rig->services()->instance<service::SFTP_ClientServiceImpl>();
    sl::Url_w_SSH_Auth published(sftp->sftpServerUrl());
    published.setLogin(sftp->localUrl().getLogin());
    published.setPassphrase(sftp->localUrl().getPassphrase());
    published.setServerHostKey(sftp->fingerPrint());

    bool ended = false;
    hx::ErrorID result = hx::NoError;
    const auto success = [&] { ended = true; };
    const auto failure = [&](hx::ErrorID error) { ended = true, result = error; };
    const auto noFileReport = [](uint64_t, uint64_t, const std::string&, service::SFTP_ClientService::KindOfProgress) {};
    const auto noByteReport = [](uint64_t, uint64_t) {};
    // The pool thread reports; a main-thread flag is read only after the last report.
    const SmartPtr<hx::threading::ThreadInfo> main = hx::threading::currentThreadInfo();
    const auto onMain = [main](const auto& call) {
        return [main, call](auto... arguments) {
            hx::threading::post2thread(main, hx::delegate::makeFunctorBox([call, arguments...] { call(arguments...); }));
        };
    };
    test_support::writeFile(app / "sent.txt", "from the supporter\n");
    client->uploadFiles(published, QString::fromStdString(app / "inbox"), {app / "sent.txt"}, onMain(success),
                        onMain(failure), noFileReport, noByteReport);
    ASSERT_TRUE(pumpUntil([&] { return ended; }, 90));
    EXPECT_EQ(hx::NoError, result);
    EXPECT_EQ("from the supporter\n", test_support::readFile(app / "inbox/sent.txt"));

    ended = false;
    client->downloadFiles(published, QString::fromStdString(app / "fetched"), {app / "inbox"}, onMain(success),
                          onMain(failure), noFileReport, noByteReport);
    ASSERT_TRUE(pumpUntil([&] { return ended; }, 90));
    EXPECT_EQ(hx::NoError, result);
    EXPECT_EQ("from the supporter\n", test_support::readFile(app / "fetched/inbox/sent.txt"));
}
