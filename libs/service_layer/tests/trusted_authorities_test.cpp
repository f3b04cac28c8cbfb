// The authorities trusted for TLS: a PEM file's certificates join the system's once each, and
// SSL_CERT_FILE names such a file for the web access; a missing or broken file adds nothing.
// The operator's root that libcurl's CA bundle holds joins them too, read as that bundle reads
// it: a FIFO in its place is never read from.
#include "network/TrustedAuthorities.h"
#include "transport/CACertStore.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QSslConfiguration>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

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
    EXPECT_EQ(service::trustAuthoritiesIn(ca), 1);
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
