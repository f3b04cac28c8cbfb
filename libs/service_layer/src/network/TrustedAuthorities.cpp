#include "network/TrustedAuthorities.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <cstdlib>

namespace service {

int trustAuthoritiesIn(const std::string& pemFile)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = tls.caCertificates();
    int added = 0;
    for (const QSslCertificate& certificate : QSslCertificate::fromPath(QString::fromStdString(pemFile))) {
        if (certificate.isNull() || authorities.contains(certificate))
            continue;
        authorities += certificate;
        ++added;
    }
    if (added > 0) {
        tls.setCaCertificates(authorities);
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    return added;
}

int trustAuthoritiesFromEnvironment()
{
    const char* file = std::getenv("SSL_CERT_FILE");
    return file && *file ? trustAuthoritiesIn(file) : 0;
}

} // namespace service
