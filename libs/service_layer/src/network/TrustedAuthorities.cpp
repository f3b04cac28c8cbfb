#include "network/TrustedAuthorities.h"

#include "transport/CACertStore.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>

#include <cstdlib>

namespace service {

namespace {

// Qt loads the system's authorities from their folder as a handshake needs them, and only while
// no list was set on the configuration: setting one, the added ones alone would be trusted. The
// socket's defaults take the new ones beside them.
int trustAuthorities(const QList<QSslCertificate>& certificates)
{
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    QList<QSslCertificate> added;
    for (const QSslCertificate& certificate : certificates)
        if (!certificate.isNull() && !trusted.contains(certificate) && !added.contains(certificate))
            added += certificate;
    if (!added.isEmpty()) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QSslSocket::addDefaultCaCertificates(added);
        QT_WARNING_POP
    }
    return added.size();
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
