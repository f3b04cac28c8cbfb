// The OpenSSL lock callbacks and the CA file: one private, exclusive file per layer lifetime
// holding the built-in root and the operator's root, removed when the release begins.
#include "SerializationLifetime.h"
#include "support/TempFolder.h"
#include "transport/CACertStore.h"
#include "transport/OpenSSLLocks.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace sl;

namespace {

// A test operator root (public certificate only; its key was discarded).
const char* const kTestOperatorRoot =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBnjCCAUOgAwIBAgIUduhxbuNUvzvHHiDXrHbVTxzffSEwCgYIKoZIzj0EAwIw\n"
    "IzEhMB8GA1UEAwwYTWVsa28gVGVzdCBPcGVyYXRvciBSb290MCAXDTI2MTIxNDIw\n"
    "MjAyOFoYDzIxMjYxMTIwMjAyMDI4WjAjMSEwHwYDVQQDDBhNZWxrbyBUZXN0IE9w\n"
    "ZXJhdG9yIFJvb3QwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAQTMTjTQxVIDHeZ\n"
    "LwHsRFPIojakuwp5cQ0i6l/AqJ+bzn4nixc0sq2diF1IrvSx2w1dzB+XMFmx/FCT\n"
    "1v+rJXwIo1MwUTAdBgNVHQ4EFgQUp9asvJIkon86Txk7veaA5BZQzSEwHwYDVR0j\n"
    "BBgwFoAUp9asvJIkon86Txk7veaA5BZQzSEwDwYDVR0TAQH/BAUwAwEB/zAKBggq\n"
    "hkjOPQQDAgNJADBGAiEAm6HxJmLdvFQglfLSOA+lAYcvw4gk1HEJM6OtXJzypJsC\n"
    "IQCxYJL7SucTTpXzGYmA9l64ufwUXqs+8ZE4nI3U3h6ffg==\n"
    "-----END CERTIFICATE-----\n";

// The subject common names of the certificates in a PEM file, in order.
std::vector<std::string> commonNames(const std::string& path)
{
    std::vector<std::string> names;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return names;
    while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
        char name[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
        names.push_back(name);
        X509_free(certificate);
    }
    std::fclose(file);
    return names;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Each test begins without a file and ends with the file removed and the settings back at
// their defaults. The store is the process's own: an earlier test may have left it holding a
// file in the private temporary folder, which a release of the manager library since removed.
class CACertStoreTest : public ::testing::Test {
protected:
    void SetUp() override { getSerializationLifetimeEvent()(hx::LAYER_RELEASING); }
    void TearDown() override
    {
        getSerializationLifetimeEvent()(hx::LAYER_RELEASING);
        CACertStore::setFolder("");
        CACertStore::setOperatorRootCertificateFile("");
    }
    test_support::TempFolder mFolder;
};

} // namespace

TEST(OpenSSLLocksTest, LockCallbackLocksAndUnlocksTheSameMutex)
{
    initializeOpenSSLMultiThreading();
    ASSERT_GE(openSSLLockCount(), 1);
    lock_callback(1, 0, __FILE__, __LINE__);
    lock_callback(1, 0, __FILE__, __LINE__); // recursive for the holder
    lock_callback(2, 0, __FILE__, __LINE__);

    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock_callback(1, 0, __FILE__, __LINE__);
        taken = true;
        lock_callback(2, 0, __FILE__, __LINE__);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
    lock_callback(2, 0, __FILE__, __LINE__);
    other.join();
    EXPECT_TRUE(taken);

    // Indices outside the locks are ignored.
    lock_callback(1, openSSLLockCount(), __FILE__, __LINE__);
    lock_callback(1, -1, __FILE__, __LINE__);
    EXPECT_NE(thread_id(), 0u);
    releaseOpenSSLMultiThreading();
    EXPECT_EQ(openSSLLockCount(), 0);
    lock_callback(1, 0, __FILE__, __LINE__);
}

TEST_F(CACertStoreTest, OneExclusivePrivateFileUntilTheReleaseBegins)
{
    std::string first, again;
    ASSERT_TRUE(CACertStore::getCAFileName(first));
    ASSERT_TRUE(CACertStore::getCAFileName(again));
    EXPECT_EQ(first, again);
    struct stat info {};
    ASSERT_EQ(::lstat(first.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string folder = first.substr(0, first.rfind('/'));
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(commonNames(first), std::vector<std::string>{"GlobalSign Root CA"});

    getSerializationLifetimeEvent()(hx::LAYER_RELEASED);
    EXPECT_TRUE(exists(first));
    getSerializationLifetimeEvent()(hx::LAYER_RELEASING);
    EXPECT_FALSE(exists(first));

    std::string next;
    ASSERT_TRUE(CACertStore::getCAFileName(next));
    EXPECT_NE(next, first);
    EXPECT_TRUE(exists(next));
}

TEST_F(CACertStoreTest, OperatorRootFromItsSettingFollowsTheBuiltInRoot)
{
    test_support::writeFile(mFolder / "operator.pem", kTestOperatorRoot);
    CACertStore::setOperatorRootCertificateFile(mFolder / "operator.pem");
    std::string name;
    ASSERT_TRUE(CACertStore::getCAFileName(name));
    EXPECT_EQ(commonNames(name), (std::vector<std::string>{"GlobalSign Root CA", "Melko Test Operator Root"}));
}

// Nothing but a regular file within the bound is read: a FIFO without a writer or an endless
// device would hold the detection's worker for good.
TEST_F(CACertStoreTest, UnusableOperatorRootIsLeftOut)
{
    test_support::writeFile(mFolder / "text.pem", "not a certificate");
    test_support::writeFile(mFolder / "big.pem",
                            kTestOperatorRoot + std::string(CACertStore::cMaxRootFileSize, '\n'));
    ASSERT_EQ(::mkfifo((mFolder / "fifo.pem").c_str(), 0600), 0);
    for (const std::string& path : {mFolder / "text.pem", mFolder / "big.pem", mFolder / "fifo.pem",
                                    std::string("/dev/zero"), mFolder / "missing.pem", mFolder.path()}) {
        CACertStore::setOperatorRootCertificateFile(path);
        std::string name;
        ASSERT_TRUE(CACertStore::getCAFileName(name)) << path;
        EXPECT_EQ(commonNames(name), std::vector<std::string>{"GlobalSign Root CA"}) << path;
    }
    // A usable root set later reaches the next file at once.
    test_support::writeFile(mFolder / "operator.pem", kTestOperatorRoot);
    CACertStore::setOperatorRootCertificateFile(mFolder / "operator.pem");
    std::string name;
    ASSERT_TRUE(CACertStore::getCAFileName(name));
    EXPECT_EQ(commonNames(name), (std::vector<std::string>{"GlobalSign Root CA", "Melko Test Operator Root"}));
}

TEST_F(CACertStoreTest, UnwritableFolderFailsOnEveryCallUntilItIsUsable)
{
    // A regular file as folder: no user, root included, can create a file below it.
    test_support::writeFile(mFolder / "plain", "");
    CACertStore::setFolder(mFolder / "plain");
    std::string name = "untouched";
    EXPECT_FALSE(CACertStore::getCAFileName(name));
    EXPECT_FALSE(CACertStore::getCAFileName(name));
    EXPECT_EQ(name, "untouched");
    CACertStore::setFolder(mFolder.path());
    ASSERT_TRUE(CACertStore::getCAFileName(name));
    EXPECT_EQ(name.rfind(mFolder.path() + "/", 0), 0u);
}
