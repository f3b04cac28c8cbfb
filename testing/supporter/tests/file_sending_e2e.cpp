// The "send-file" step end to end inside the test connection server: the customer's SFTP server
// service, as his computer runs it, publishes its address through his server connection; the
// supporter, on a server connection of his own, sends a file with the product's SFTP client.
// It lands byte for byte in the customer's desktop folder, his default file-transfer folder.
#include "FileSending.h"

#include "e2e/ServerConnectionRig.h"
#include "ftp/SFTP_ClientServiceImpl.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "io/Path.h"
#include "network/PortRedirectionServiceImpl.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using scripted_supporter::FileSending;
using test_support::pumpUntil;
using Lines = std::vector<std::string>;

class FileSendingE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(customer.start()) << customer.connection().lastError();
        ASSERT_TRUE(supporter.start()) << supporter.connection().lastError();
        // The SFTP server program beside the application, its host key and the customer's
        // desktop in folders of the test's own.
        ::mkdir((app / "bin").c_str(), 0700);
        ::mkdir((app / "Desktop").c_str(), 0700);
        ::mkdir((app / "store").c_str(), 0700);
        ASSERT_EQ(0, ::symlink(MELKO_WATCHRUN_PATH, (app / "bin/watchrun").c_str()));
        ASSERT_EQ(0, ::symlink(MELKO_DROPBEAR_PATH, (app / "bin/dropbear").c_str()));
        mSaved = {hx::io::Path::mApplicationDirectory, hx::io::Path::mApplicationStorageDirectory,
                  hx::io::Path::mDesktopDirectory};
        hx::io::Path::mApplicationDirectory = app / "bin/";
        hx::io::Path::mApplicationStorageDirectory = app / "store/";
        hx::io::Path::mDesktopDirectory = app / "Desktop/";
    }
    void TearDown() override
    {
        sftpServer.reset();
        sftpClient.reset();
        if (mSaved.size() == 3) {
            hx::io::Path::mApplicationDirectory = mSaved[0];
            hx::io::Path::mApplicationStorageDirectory = mSaved[1];
            hx::io::Path::mDesktopDirectory = mSaved[2];
        }
    }

    // The customer's SFTP server, published through his server connection, and the
    // supporter's SFTP client; false when the server publishes no address.
    bool connectBothSides()
    {
        if (customer.connect(server.sshPort()) != hx::NoError || supporter.connect(server.sshPort()) != hx::NoError)
            return false;
        customer.services()->registerType<service::PortRedirectionServiceImpl>();
        customer.services()->registerType<service::SFTP_ServerServiceImpl>();
        customer.rpc();
        sftpServer = customer.services()->instance<service::SFTP_ServerServiceImpl>();
        supporter.services()->registerType<service::PortRedirectionServiceImpl>();
        supporter.services()->registerType<service::SFTP_ClientServiceImpl>();
        supporter.rpc();
        sftpClient = supporter.services()->instance<service::SFTP_ClientServiceImpl>();
        return pumpUntil([&] { return !sftpServer->sftpServerUrl().getServer().empty(); });
    }
    // What the customer's computer publishes: the server-side address, which carries the
    // server's login and password, with the host key's fingerprint, and his desktop folder as
    // the server names it.
    FileSending::Target published() const
    {
        FileSending::Target target{sl::Url_w_SSH_Auth(sftpServer->sftpServerUrl()),
                                   sftpServer->convertLocalInFTPPath(hx::io::Path::mDesktopDirectory)};
        target.server.setServerHostKey(sftpServer->fingerPrint());
        return target;
    }

    e2e_support::TestServer server;
    test_support::ServerConnectionRig customer{server};
    test_support::ServerConnectionRig supporter{server};
    test_support::TempFolder app;
    test_support::TempFolder supportersFiles;
    SmartPtr<service::SFTP_ServerServiceImpl> sftpServer;
    SmartPtr<service::SFTP_ClientServiceImpl> sftpClient;
    Lines lines;
    const scripted_supporter::StepReport report = [this](const std::string& line) { lines.push_back(line); };

private:
    std::vector<std::string> mSaved;
};

// Every byte value, and more than one block of the SFTP client's transfer.
std::string binaryContent()
{
    std::string bytes;
    for (unsigned i = 0; i < 300000; ++i)
        bytes.push_back(static_cast<char>((i * 7919u + i / 256u) & 0xFFu));
    return bytes;
}

off_t sizeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The size of the hidden file a transfer into the folder is writing, -1 while there is none.
off_t partialSizeIn(const std::string& folder)
{
    off_t size = -1;
    DIR* listing = ::opendir(folder.c_str());
    while (const dirent* entry = listing ? ::readdir(listing) : nullptr)
        if (std::string(entry->d_name).find(".melko-part.") != std::string::npos)
            size = sizeOf(folder + "/" + entry->d_name);
    if (listing)
        ::closedir(listing);
    return size;
}

} // namespace

TEST_F(FileSendingE2E, TheFileArrivesByteForByteInTheCustomersFileTransferFolder)
{
    ASSERT_TRUE(connectBothSides()) << "error " << sftpServer->lastError();
    const std::string content = binaryContent();
    test_support::writeFile(supportersFiles / "manual.bin", content);

    FileSending sending(sftpClient, [this] { return published(); }, report);
    sending.send(supportersFiles / "manual.bin");
    ASSERT_TRUE(pumpUntil([&] { return !lines.empty(); }));
    EXPECT_EQ(lines, Lines{"file-sent manual.bin " + std::to_string(content.size())});
    EXPECT_TRUE(test_support::readFile(app / "Desktop/manual.bin") == content) << "not byte for byte";
}

TEST_F(FileSendingE2E, AMissingFileOrACustomerWithoutServerFailsWithItsCode)
{
    test_support::writeFile(supportersFiles / "notes.txt", "notes\n");
    const std::string folder = supportersFiles.path();
    int asked = 0;
    FileSending sending(sftpClient, [&] { return ++asked, FileSending::Target(); }, report);
    sending.send(supportersFiles / "absent.txt");
    sending.send(folder);
    EXPECT_EQ(asked, 0) << "a path that is no file is refused before the customer's server is looked for";
    sending.send(supportersFiles / "notes.txt");
    EXPECT_EQ(lines, (Lines{"file-failed absent.txt hx_FileDoesNotExists",
                            "file-failed " + folder.substr(folder.rfind('/') + 1) + " hx_FileDoesNotExists",
                            "file-failed notes.txt sl_NotConnectedToServer"}));
}

// A file cut short while it is sent (a log emptied, a download of the supporter's own ended)
// fails: the customer keeps his own file of that name, and no part of the cut one is left.
TEST_F(FileSendingE2E, AFileCutShortWhileItIsSentFailsAndLeavesTheCustomersFile)
{
    ASSERT_TRUE(connectBothSides()) << "error " << sftpServer->lastError();
    const std::string path = supportersFiles / "cut.bin";
    const off_t before = off_t(1) << 30; // a hole, far from sent when it is cut
    test_support::writeFile(path, "");
    ASSERT_EQ(0, ::truncate(path.c_str(), before));
    const std::string desktop = app / "Desktop";
    ::mkdir(desktop.c_str(), 0755);
    test_support::writeFile(desktop + "/cut.bin", "customer's own text");

    FileSending sending(sftpClient, [this] { return published(); }, report);
    sending.send(path);
    ASSERT_TRUE(pumpUntil([&] { return partialSizeIn(desktop) > 0; }));
    ASSERT_EQ(0, ::truncate(path.c_str(), 0));
    ASSERT_TRUE(pumpUntil([&] { return !lines.empty(); }));
    EXPECT_EQ(lines, Lines{"file-failed cut.bin hx_CouldNotReadFile"});
    // Compared whole, so that a failure does not print the cut file's bytes.
    EXPECT_TRUE(test_support::readFile(desktop + "/cut.bin") == "customer's own text");
    EXPECT_EQ(-1, partialSizeIn(desktop));
}
