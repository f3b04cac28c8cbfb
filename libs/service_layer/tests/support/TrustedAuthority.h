#pragma once
// Adds a test run's own CA to the certificates this process trusts for TLS, on top of the
// system's, for every later connection.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <string>

namespace test_support {

inline void trustAuthority(const std::string& caFile)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    auto authorities = tls.caCertificates();
    authorities += QSslCertificate::fromPath(QString::fromStdString(caFile));
    tls.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(tls);
}

} // namespace test_support
