// The object-storage service end to end against the test connection server's object store, run
// as its command: signing over the real server connection's JSON-RPC, the requests over the
// web access service to the HTTPS front (the run's CA) through the connection's SOCKS5 port.
// The store accepts only requests that fit their signature, so whatever it holds afterwards was
// signed for exactly that operation, bucket and key.
#include "e2e/ConnectionServerAccess.h"
#include "e2e/ServerConnectionRig.h"
#include "io/Path.h"
#include "s3/S3Service.h"
#include "support/TempFolder.h"
#include "support/TrustedAuthority.h"
#include "tools/TextEncoding.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using test_support::pumpUntil;

namespace s3_e2e {

const char* const cBucket = "melko-test"; // the bucket the test server's handshake names

using ObjectName = std::pair<std::string, std::string>; // bucket, key

// A second without progress is a stall here; what the system's buffers still hold after the last
// hand-over may drain at 128 KiB a second, half the slow store's pace.
const service::s3::StallBounds cShortBounds{1000, 128 << 10};

struct StoredObject {
    std::string acl;
    QByteArray data;
};

// The store's objects by bucket and key.
std::map<ObjectName, StoredObject> storedObjects()
{
    const rapidjson::Document answer = test_support::control(R"({"op":"s3_objects"})");
    std::map<ObjectName, StoredObject> objects;
    for (const auto& entry : answer["objects"].GetArray())
        objects[ObjectName(entry["bucket"].GetString(), entry["key"].GetString())] = {
            entry["acl"].GetString(), QByteArray::fromBase64(entry["data"].GetString())};
    return objects;
}

// The store's log entries of the event ("signed" or "request"), in order.
rapidjson::Document storeLog()
{
    return test_support::control(R"({"op":"calls","component":"s3"})");
}

// What one request reported: each callback counts.
struct Outcome {
    int done = 0;
    std::vector<hx::ErrorID> failures;
    int answers() const { return done + static_cast<int>(failures.size()); }
    // Succeeded once; the failures show otherwise.
    bool succeeded() const { return done == 1 && failures.empty(); }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    out << outcome.done << " done, failures:";
    for (hx::ErrorID failure : outcome.failures)
        out << " " << failure;
    return out;
}

class S3E2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        test_support::trustAuthority(server.caFile());
    }
    void TearDown() override
    {
        s3.reset();
        rig.reset();
    }

    // Connects, waits for the RPC session and creates the service with the bounds; false when
    // that failed.
    bool connect(const service::s3::StallBounds& bounds = service::s3::StallBounds())
    {
        if (!rig->start() || rig->connect(server.sshPort()) != hx::NoError)
            return false;
        const SmartPtr<service::RpcServiceImpl> rpc = rig->rpc();
        if (!pumpUntil([&] { return rpc->isConnected(); }))
            return false;
        rig->services()->registerFactory(service::S3Service::cTypeName, [bounds](SmartPtr<service::Service>* out) {
            *out = SmartPtr<service::Service>(new service::S3Service(bounds));
        });
        s3 = rig->services()->instance<service::S3Service>();
        return static_cast<bool>(s3);
    }

    service::S3Service::Done done(const std::shared_ptr<Outcome>& outcome) const
    {
        return [outcome] { ++outcome->done; };
    }
    service::S3Service::Failed failed(const std::shared_ptr<Outcome>& outcome) const
    {
        return [outcome](hx::ErrorID error) { outcome->failures.push_back(error); };
    }
    service::S3Service::Progress progress(const std::shared_ptr<Outcome>&) const
    {
        return [](long long, long long) {};
    }
    // Waits for the first answer, then runs the queue a little more, where a second would show.
    Outcome settled(const std::shared_ptr<Outcome>& outcome)
    {
        EXPECT_TRUE(pumpUntil([&] { return outcome->answers() > 0; }));
        pumpUntil([] { return false; }, 1);
        EXPECT_EQ(1, outcome->answers());
        return *outcome;
    }
    Outcome uploadImage(const std::string& avatarId, const std::string& path, const QSize& size)
    {
        auto outcome = std::make_shared<Outcome>();
        s3->uploadImage(avatarId, path, size, done(outcome), failed(outcome), progress(outcome));
        return settled(outcome);
    }
    Outcome uploadBinary(const std::string& path)
    {
        auto outcome = std::make_shared<Outcome>();
        s3->uploadBinary("unused", hx::io::Path(path, true), done(outcome), failed(outcome), progress(outcome));
        return settled(outcome);
    }
    Outcome removed(const boost::function<void(const service::S3Service::Result&)>& removal)
    {
        auto outcome = std::make_shared<Outcome>();
        removal([outcome](hx::ErrorID error) {
            if (error == hx::NoError)
                ++outcome->done;
            else
                outcome->failures.push_back(error);
        });
        return settled(outcome);
    }
    std::string picture(const std::string& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(QString::fromStdString(folder / name), "PNG"));
        return folder / name;
    }
    // pngcheck's verdict on the bytes: 0 for a sound PNG file.
    int pngcheck(const QByteArray& bytes)
    {
        test_support::writeFile(folder / "stored.png", bytes.toStdString());
        return std::system(("pngcheck -q " + (folder / "stored.png") + " > /dev/null").c_str());
    }

    e2e_support::TestServer server;
    std::unique_ptr<test_support::ServerConnectionRig> rig = std::make_unique<test_support::ServerConnectionRig>(server);
    test_support::TempFolder folder;
    SmartPtr<service::S3Service> s3;
};

TEST_F(S3E2E, ImagesAndFilesAreStoredPubliclyReadableUnderTheirKeysAndRemovedAgain)
{
    ASSERT_TRUE(connect());
    const std::string key = hx::basic_service::getMD5HashAsHex("supporter@example.com");
    EXPECT_EQ(key, s3->s3ObjectKeyFromAvatarId("  Supporter@Example.COM\t"));

    // A wide picture smaller than the target is enlarged to the target's width.
    const Outcome image = uploadImage(" Supporter@Example.COM ", picture("wide.png", 40, 20), QSize(100, 100));
    EXPECT_TRUE(image.succeeded()) << image;
    auto objects = storedObjects();
    ASSERT_EQ(1u, objects.count(ObjectName(cBucket, key)));
    const StoredObject& stored = objects[ObjectName(cBucket, key)];
    EXPECT_EQ("public-read", stored.acl);
    EXPECT_EQ(0, pngcheck(stored.data));
    EXPECT_EQ(QSize(100, 50), QImage::fromData(stored.data, "PNG").size());

    test_support::writeFile(folder / "empty.bin", "");
    const Outcome empty = uploadBinary(folder / "empty.bin");
    EXPECT_TRUE(empty.succeeded()) << empty;
    objects = storedObjects();
    ASSERT_EQ(1u, objects.count(ObjectName(cBucket, "empty.bin")));
    EXPECT_TRUE(objects[ObjectName(cBucket, "empty.bin")].data.isEmpty());
    EXPECT_EQ("public-read", objects[ObjectName(cBucket, "empty.bin")].acl);

    const Outcome picture = removed([&](const auto& result) { s3->removeImage("supporter@example.com ", result); });
    EXPECT_TRUE(picture.succeeded()) << picture;
    const Outcome binary = removed([&](const auto& result) { s3->removeBinary("empty.bin", result); });
    EXPECT_TRUE(binary.succeeded()) << binary;
    EXPECT_TRUE(storedObjects().empty());

    // Every request went over https as signed, named the product, and the ACL step listed its
    // pairs in name order; an upload signs twice, a removal once.
    const rapidjson::Document log = storeLog();
    const auto requests = test_support::loggedEntries(log, "request");
    ASSERT_EQ(6u, requests.size());
    for (const rapidjson::Value* request : requests) {
        EXPECT_STREQ("https", (*request)["scheme"].GetString());
        EXPECT_STREQ("quvenal melko application", (*request)["user_agent"].GetString());
        EXPECT_LT((*request)["status"].GetInt(), 300);
    }
    const auto signings = test_support::loggedEntries(log, "signed");
    ASSERT_EQ(6u, signings.size());
    const rapidjson::Value& acl = *signings[1];
    EXPECT_STREQ("putObjectAcl", acl["op"].GetString());
    ASSERT_EQ(3u, acl["pairs"].Size());
    EXPECT_STREQ("ACL", acl["pairs"][0][0].GetString());
    EXPECT_STREQ("public-read", acl["pairs"][0][1].GetString());
    EXPECT_STREQ("Bucket", acl["pairs"][1][0].GetString());
    EXPECT_STREQ("Key", acl["pairs"][2][0].GetString());
}

// Files are keyed by their name alone: a second file of the same name replaces the first.
TEST_F(S3E2E, AServerWithoutBucketNameSignsAndStoresUnderTheEmptyBucket)
{
    test_support::fault("web-services-no-bucket", true);
    ASSERT_TRUE(connect());
    test_support::TempFolder other;
    test_support::writeFile(folder / "notes.txt", "notes");
    test_support::writeFile(other / "notes.txt", "other notes");
    for (const std::string& path : {folder / "notes.txt", other / "notes.txt"}) {
        const Outcome outcome = uploadBinary(path);
        EXPECT_TRUE(outcome.succeeded()) << path << ": " << outcome;
    }
    auto objects = storedObjects();
    ASSERT_EQ(1u, objects.size());
    ASSERT_EQ(1u, objects.count(ObjectName("", "notes.txt")));
    EXPECT_EQ("other notes", objects[ObjectName("", "notes.txt")].data.toStdString());
    const rapidjson::Document log = storeLog();
    const auto signings = test_support::loggedEntries(log, "signed");
    ASSERT_FALSE(signings.empty());
    EXPECT_STREQ("Bucket", (*signings[0])["pairs"][0][0].GetString());
    EXPECT_STREQ("", (*signings[0])["pairs"][0][1].GetString());
}

// Each failure answers once, never done, and leaves no object behind: a refused signing, signing
// answers that cannot be read, a refused store and a failed ACL step, after which the object is
// deleted again.
TEST_F(S3E2E, EachFailureAnswersOnceAndLeavesNoObject)
{
    ASSERT_TRUE(connect());
    test_support::writeFile(folder / "data.bin", "payload");
    const struct {
        const char* fault;
        hx::ErrorID expected;
        size_t requests; // that reached the store
    } cases[] = {
        {"s3-sign-refuse", hx::hx_AccessDenied, 0},
        // The RPC layer drops a result that is not an array: the call ends at its time-out.
        {"s3-sign-not-array", hx::sl_TimeOut, 0},
        {"s3-sign-not-text", hx::sl_DataContentError, 0},
        {"s3-put-forbidden", hx::hx_AccessDenied, 1},
        {"s3-acl-fail", hx::hx_UnknownOsError, 3}, // store, ACL, delete again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        test_support::control(R"({"op":"clear_calls"})");
        test_support::fault(c.fault, true);
        const Outcome outcome = uploadBinary(folder / "data.bin");
        test_support::fault(c.fault, false);
        EXPECT_EQ(0, outcome.done);
        EXPECT_EQ(std::vector<hx::ErrorID>{c.expected}, outcome.failures);
        EXPECT_TRUE(storedObjects().empty());
        EXPECT_EQ(c.requests, test_support::loggedEntries(storeLog(), "request").size());
    }

    // An image that cannot be read, or one scaled into an empty size, which gives no PNG, is
    // never signed for: an empty object would replace the avatar.
    const std::string wide = picture("wide.png", 40, 20);
    const struct {
        const char* name;
        std::string path;
        QSize size;
    } images[] = {
        {"no image", folder / "data.bin", QSize(10, 10)},
        {"no target size", wide, QSize()},
        {"a target without height", wide, QSize(100, 0)},
    };
    for (const auto& image : images) {
        SCOPED_TRACE(image.name);
        test_support::control(R"({"op":"clear_calls"})");
        const Outcome outcome = uploadImage("someone", image.path, image.size);
        EXPECT_EQ(std::vector<hx::ErrorID>{hx::hx_CouldNotReadFile}, outcome.failures);
        EXPECT_EQ(0, outcome.done);
        EXPECT_TRUE(test_support::loggedEntries(storeLog(), "signed").empty());
        EXPECT_TRUE(storedObjects().empty());
    }
    const Outcome missing = uploadBinary(folder / "missing.bin");
    EXPECT_EQ(std::vector<hx::ErrorID>{hx::hx_CouldNotOpenFile}, missing.failures);
    // A pipe is no file to store: its open held the upload for good, waiting for a writer.
    ASSERT_EQ(0, ::mkfifo((folder / "pipe").c_str(), 0600));
    const Outcome pipe = uploadBinary(folder / "pipe");
    EXPECT_EQ(std::vector<hx::ErrorID>{hx::hx_CouldNotOpenFile}, pipe.failures);

    // A file larger than one QByteArray holds (a sparse one of 3 GiB here) read as no bytes and
    // no error: it was stored as an empty object under its name.
    const std::string large = folder / "large.bin";
    test_support::writeFile(large, "");
    ASSERT_EQ(0, ::truncate(large.c_str(), off_t(3) << 30));
    test_support::control(R"({"op":"clear_calls"})");
    const Outcome tooLarge = uploadBinary(large);
    EXPECT_EQ(std::vector<hx::ErrorID>{hx::hx_CouldNotReadFile}, tooLarge.failures);
    EXPECT_EQ(0, tooLarge.done);
    EXPECT_TRUE(test_support::loggedEntries(storeLog(), "signed").empty());
    EXPECT_TRUE(storedObjects().empty());
    std::filesystem::remove(large);
}

// A store that takes a request and then says nothing holds nobody for good: once nothing has
// moved for the stall time, the request fails with the time-out, once, and nothing is stored.
TEST_F(S3E2E, AStoreThatFallsSilentFailsTheRequestOnceWithTheTimeOut)
{
    ASSERT_TRUE(connect(cShortBounds));
    test_support::writeFile(folder / "data.bin", "payload");
    test_support::fault("s3-store-silent", true);
    const Outcome outcome = uploadBinary(folder / "data.bin");
    // A removal hands over no body: no progress of its own restarts the watch, only its start counts.
    const Outcome removal = removed([&](const auto& result) { s3->removeBinary("data.bin", result); });
    test_support::fault("s3-store-silent", false);
    EXPECT_EQ(0, outcome.done);
    EXPECT_EQ(std::vector<hx::ErrorID>{hx::sl_TimeOut}, outcome.failures);
    EXPECT_EQ(0, removal.done);
    EXPECT_EQ(std::vector<hx::ErrorID>{hx::sl_TimeOut}, removal.failures);
    EXPECT_TRUE(storedObjects().empty());
}

// An upload to a store that reads it slowly keeps moving long after the system's network buffers
// took the last of it: it is stored whole. One that the store stops reading part-way still ends
// with the time-out, once, within the stall bound plus the drain allowance of its size.
TEST_F(S3E2E, AnUploadThatKeepsMovingToASlowStoreIsStoredAndOneThatStopsTimesOut)
{
    ASSERT_TRUE(connect(cShortBounds));
    const QByteArray payload(3 << 20, 'm'); // 12 s at the slow store's 256 KiB a second
    for (const char* name : {"slow.bin", "stopped.bin"})
        test_support::writeFile(folder / name, payload.toStdString());

    test_support::fault("s3-store-slow", true);
    const Outcome slow = uploadBinary(folder / "slow.bin");
    test_support::fault("s3-store-slow", false);
    EXPECT_TRUE(slow.succeeded()) << slow;
    auto objects = storedObjects();
    ASSERT_EQ(1u, objects.count(ObjectName(cBucket, "slow.bin")));
    EXPECT_EQ(payload, objects[ObjectName(cBucket, "slow.bin")].data);

    test_support::fault("s3-store-stops-reading", true);
    QElapsedTimer clock;
    clock.start();
    const Outcome stopped = uploadBinary(folder / "stopped.bin");
    const qint64 elapsedMs = clock.elapsed();
    test_support::fault("s3-store-stops-reading", false);
    EXPECT_EQ(0, stopped.done);
    EXPECT_EQ(std::vector<hx::ErrorID>{hx::sl_TimeOut}, stopped.failures);
    EXPECT_LT(elapsedMs, 1000 + 24000 + 5000); // the stall, 3 MiB at 128 KiB a second, the signing
    EXPECT_EQ(0u, storedObjects().count(ObjectName(cBucket, "stopped.bin")));
}

} // namespace s3_e2e
