#include "network/TrustedAuthorities.h"

#include "transport/CACertStore.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <cstdlib>

namespace service {

namespace {

int trustAuthorities(const QList<QSslCertificate>& certificates)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = tls.caCertificates();
    int added = 0;
    for (const QSslCertificate& certificate : certificates) {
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

} // namespace

int trustAuthoritiesIn(const std::string& pemFile)
{
    return trustAuthorities(QSslCertificate::fromPath(QString::fromStdString(pemFile)));
}

int trustAuthoritiesFromEnvironment()
{
    const char* file = std::getenv("SSL_CERT_FILE");
    return file && *file ? trustAuthoritiesIn(file) : 0;
}

int trustOperatorRoot()
{
    const std::string pem = sl::CACertStore::operatorRootText();
    return pem.empty() ? 0 : trustAuthorities(QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem));
}

} // namespace service
