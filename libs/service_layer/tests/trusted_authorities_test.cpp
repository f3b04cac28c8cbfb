// The authorities trusted for TLS: a PEM file's certificates join the system's once each, and
// SSL_CERT_FILE names such a file for the web access; a missing or broken file adds nothing.
// The operator's root that libcurl's CA bundle holds joins them too, read as that bundle reads
// it: a FIFO in its place is never read from. The system's authorities, which Qt loads from
// their folder as a handshake needs them, stay trusted beside those added.
#include "network/TrustedAuthorities.h"
#include "transport/CACertStore.h"

#include "support/CoreApplication.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// A TLS server for 127.0.0.1 whose certificate a root of its own signed; the root's folder, hashed
// as the system's certificate folder is, stands in for that folder.
class ServerOfAStandInSystemRoot : public QTcpServer {
public:
    ServerOfAStandInSystemRoot()
    {
        const std::string key = mFolder / "server.key", request = mFolder / "server.csr";
        const std::string commands =
            "mkdir '" + rootFolder() + "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=StandInSystemRoot -keyout '" +
            mFolder / "root.key" + "' -out '" + rootFolder() + "/root.pem' && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout '" +
            key + "' -out '" + request + "' && printf 'subjectAltName=IP:127.0.0.1\\n' > '" + mFolder / "ext" +
            "' && openssl x509 -req -in '" + request + "' -CA '" + rootFolder() + "/root.pem' -CAkey '" + mFolder / "root.key" +
            "' -CAcreateserial -days 2 -extfile '" + mFolder / "ext" + "' -out '" + mFolder / "server.pem" +
            "' && openssl rehash '" + rootFolder() + "'";
        mMade = std::system(("( " + commands + " ) >/dev/null 2>&1").c_str()) == 0 && listen(QHostAddress::LocalHost);
    }
    bool made() const { return mMade; }
    std::string rootFolder() const { return mFolder / "roots"; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(QString::fromStdString(mFolder / "server.pem"));
        socket->setPrivateKey(QString::fromStdString(mFolder / "server.key"));
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    test_support::TempFolder mFolder;
    bool mMade = false;
};

// The exit status of a child, serving the server meanwhile; none when it did not end in time.
std::optional<int> statusServing(pid_t child, std::chrono::seconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return status;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return std::nullopt;
}

class TrustedAuthoritiesTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TrustedAuthoritiesTest -keyout '" +
                                    folder / "key.pem" + "' -out '" + ca + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The default configuration and the operator's root as they were before the test.
    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(kept);
        sl::CACertStore::setOperatorRootCertificateFile("");
    }

    static int trusted() { return QSslConfiguration::defaultConfiguration().caCertificates().size(); }

    const QSslConfiguration kept = QSslConfiguration::defaultConfiguration();
    test_support::TempFolder folder;
    const std::string ca = folder / "ca.pem";
    test_support::EnvGuard variable{"SSL_CERT_FILE"};
};

TEST_F(TrustedAuthoritiesTest, AFilesCertificatesAreAddedOnceAndNothingElseIs)
{
    const int before = trusted();
    test_support::writeFile(folder / "broken.pem", "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(service::trustAuthoritiesIn(folder / "missing.pem"), 0);
    EXPECT_EQ(service::trustAuthoritiesIn(folder / "broken.pem"), 0);
    EXPECT_EQ(trusted(), before);
    std::ifstream pem(ca);
    std::stringstream text;
    text << pem.rdbuf();
    test_support::writeFile(folder / "twice.pem", text.str() + text.str());
    EXPECT_EQ(service::trustAuthoritiesIn(folder / "twice.pem"), 1) << "one certificate, given twice";
    EXPECT_EQ(service::trustAuthoritiesIn(ca), 0);
    EXPECT_EQ(trusted(), before + 1);
}

TEST_F(TrustedAuthoritiesTest, TheEnvironmentNamesTheFileOnlyWhenSet)
{
    ::unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(service::trustAuthoritiesFromEnvironment(), 0);
    ::setenv("SSL_CERT_FILE", "", 1);
    EXPECT_EQ(service::trustAuthoritiesFromEnvironment(), 0);
    ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
    EXPECT_EQ(service::trustAuthoritiesFromEnvironment(), 1);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().last().subjectInfo(QSslCertificate::CommonName),
              QStringList{"TrustedAuthoritiesTest"});
}

// In a child of its own mounts, where the stand-in root's folder takes the system's place.
TEST_F(TrustedAuthoritiesTest, TheSystemsAuthoritiesStayTrustedBesideAnAddedOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    test_support::coreApplication();
    ServerOfAStandInSystemRoot server;
    ASSERT_TRUE(server.made());
    const std::string systemFolder = "/etc/ssl/certs";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(server.rootFolder().c_str(), systemFolder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(3);
        if (service::trustAuthoritiesIn(ca) != 1)
            _exit(4);
        QSslSocket client;
        client.connectToHostEncrypted("127.0.0.1", server.serverPort());
        _exit(client.waitForEncrypted(10000) ? 0 : 5);
    }
    const std::optional<int> status = statusServing(child, std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the handshake did not end";
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 3)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "exit " << WEXITSTATUS(*status) << " (5: the handshake failed, the system's root no longer trusted)";
}

TEST_F(TrustedAuthoritiesTest, TheOperatorsRootIsTrustedAsTheCurlBundleReadsIt)
{
    const int before = trusted();
    EXPECT_EQ(service::trustOperatorRoot(), 0) << "no operator root set";
    ASSERT_EQ(::mkfifo((folder / "fifo.pem").c_str(), 0600), 0);
    sl::CACertStore::setOperatorRootCertificateFile(folder / "fifo.pem");
    EXPECT_EQ(service::trustOperatorRoot(), 0) << "a FIFO is not read";
    EXPECT_EQ(trusted(), before);
    sl::CACertStore::setOperatorRootCertificateFile(ca);
    EXPECT_EQ(service::trustOperatorRoot(), 1);
    EXPECT_EQ(service::trustOperatorRoot(), 0) << "once only";
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().last().subjectInfo(QSslCertificate::CommonName),
              QStringList{"TrustedAuthoritiesTest"});
}

} // namespace
