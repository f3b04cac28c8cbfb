// A file read from another process: the child (this program again, told its part by the
// environment) serves a temporary file through a stream server on its RPC server; this process
// joins it by a framed channel on loopback and reads through stream clients, also at offsets
// beyond the 2 GiB mark of a sparse file.
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "e2e/TestProgramChild.h"
#include "support/FramedChannelEnd.h"
#include "support/FramedNodes.h"
#include "support/RemotableTestClasses.h"
#include "support/TempFolder.h"
#include "support/TestBlockDevices.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <string>

namespace {

using namespace service::block_device;
using test_support::FramedNode;

constexpr const char* cPeerVariable = "MELKO_FILESTREAM_PEER";
constexpr uint64_t cFarOffset = (uint64_t{1} << 31) + 3 * 65536 + 100;

std::string bytePattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed + i / 65536) % 251);
    return s;
}

SmartPtr<sl::TypeRepository> peerTypes()
{
    SmartPtr<sl::TypeRepository> types = demo::testTypes();
    types->SetType(BlockDeviceStreamServer::getStaticTypeInfo());
    types->SetType(BlockDeviceStreamClient::getStaticTypeInfo());
    return types;
}

// The child's part: serve a sparse file until told "done".
TEST(FileStreamPeer, ServesATemporaryFile)
{
    const char* folder = std::getenv(cPeerVariable);
    if (!folder)
        GTEST_SKIP() << "runs as the child of FileStreamProcesses";
    const std::string path = std::string(folder) + "/data";
    const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string head = bytePattern(200000, 0), far = bytePattern(100000, 7);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, far.data(), far.size(), static_cast<off_t>(cFarOffset)), static_cast<ssize_t>(far.size()));
    ::close(fd);

    test_support::FramedChannelEnd channel; // outlives the node, which releases the channel first
    FramedNode node("H", peerTypes());
    SmartPtr<demo::CounterServer> parent = node.place<demo::CounterServer>("clip");
    std::cout << "port " << channel.listen() << std::endl;
    ASSERT_TRUE(channel.join(node));
    std::string name;
    ASSERT_TRUE(std::getline(std::cin, name));
    SmartPtr<BlockDeviceStreamServer> server = node.run([&] {
        return SmartPtr<BlockDeviceStreamServer>(new BlockDeviceStreamServer(
            *parent, "", SmartPtr<BlockDeviceLCI>(new test_support::FileBlockDevice(path)), SHARE_ALL, false, name, false));
    });
    std::cout << "served" << std::endl;
    std::string line;
    while (std::getline(std::cin, line) && line != "done") {
    }
    node.run([&] { server = SmartPtr<BlockDeviceStreamServer>(); });
}

TEST(FileStreamProcesses, ReadsByteRangesOfAnotherProcessesFileAlsoBeyondTheTwoGibibyteMark)
{
    test_support::TempFolder folder;
    test_support::TestProgramChild child("FileStreamPeer.*", {{cPeerVariable, folder.path()}});
    ASSERT_TRUE(child.started());
    const std::string portLine = child.nextLineStartingWith({"port "}, std::chrono::seconds(60));
    ASSERT_FALSE(portLine.empty()) << child.output();

    test_support::FramedChannelEnd channel; // outlives the node, which releases the channel first
    FramedNode node("C", peerTypes());
    SmartPtr<demo::CounterServer> parent = node.place<demo::CounterServer>("H/clip");
    channel.connect(std::stoi(portLine.substr(5)));
    ASSERT_TRUE(channel.join(node));

    SmartPtr<BlockDeviceStreamClient> master = node.run(
        [&] { return SmartPtr<BlockDeviceStreamClient>(new BlockDeviceStreamClient(*parent, "data")); });
    ASSERT_TRUE(child.tell(node.run([&] { return master->getInstanceName(); })));
    ASSERT_TRUE(child.printed("served", std::chrono::seconds(60))) << child.output();
    ASSERT_EQ(node.run([&] { return master->subscribe(sl::LifeCycleCfg()); }), hx::NoError);
    SmartPtr<BlockDeviceStreamClient> client =
        node.run([&] { return SmartPtr<BlockDeviceStreamClient>(new BlockDeviceStreamClient(*parent, "data")); });
    ASSERT_TRUE(node.eventually([&] { return (master->getSubscribtionState() & sl::IExternizable::Subscribed) != 0; }));
    node.run([&] { client->open("read"); });
    ASSERT_TRUE(node.eventually([&] { return client->openMode() == BlockDeviceStreamRMI::cReadAccess; }));

    const auto readBack = [&](uint64_t offset, uint64_t length) {
        const int id = node.run([&] { return client->read(offset, length); });
        std::string bytes = "(not finished)";
        if (node.eventually([&] { return client->getFinishedReadRequest(id).second != hx::hx_FileDoesNotExists; }))
            node.run([&] {
                const auto finished = client->getFinishedReadRequest(id);
                bytes = finished.second == hx::NoError && finished.first ? std::string() : "(failed)";
                if (finished.first)
                    finished.first->peek(bytes);
            });
        return bytes;
    };
    EXPECT_EQ(readBack(70000, 100000), bytePattern(200000, 0).substr(70000, 100000));
    EXPECT_EQ(readBack(cFarOffset + 10, 70000), bytePattern(100000, 7).substr(10, 70000));
    EXPECT_EQ(readBack(cFarOffset + 90000, 50000), bytePattern(100000, 7).substr(90000)) << "the rest at the end";

    node.run([&] {
        client->close();
        client = SmartPtr<BlockDeviceStreamClient>();
        master = SmartPtr<BlockDeviceStreamClient>();
    });
    child.tell("done");
    EXPECT_EQ(child.exitCode(std::chrono::seconds(60)), 0) << child.output();
}

} // namespace
