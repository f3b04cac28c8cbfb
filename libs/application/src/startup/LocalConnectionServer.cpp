#include "startup/LocalConnectionServer.h"

#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace application::controller {

namespace {

// Documents are a few kilobytes; a larger file is not one.
constexpr qint64 cMaxDocumentSize = 1 << 20;

// The document decides which server and key the client trusts: only a regular file of this
// user or of root that nobody else may write counts.
bool trustedDocument(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > cMaxDocumentSize)
        return false;
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return false;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string textOf(const QJsonObject& object, const char* key)
{
    return object.value(key).toString().toStdString();
}

} // namespace

std::optional<LocalConnectionServer> LocalConnectionServer::fromEnvironment()
{
    const char* path = std::getenv(cDocumentVariable);
    if (!path || !*path)
        return std::nullopt;
    std::optional<LocalConnectionServer> server;
    // O_NONBLOCK: a pipe at the name would hold the open until someone opened it for writing; the
    // check of the open file then refuses it.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    QFile file;
    if (descriptor >= 0 && trustedDocument(descriptor) && file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        server = fromDocument(file.read(cMaxDocumentSize).toStdString());
    else if (descriptor >= 0)
        ::close(descriptor);
    if (!server)
        hx::FullLog(hx::LogWarning) << "the local connection server's document " << hx::printableText(path)
                                    << " names no usable SSH entry";
    return server;
}

std::optional<LocalConnectionServer> LocalConnectionServer::fromDocument(const std::string& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    const QJsonObject sshd = document.object().value("components").toObject().value("sshd").toObject();
    const std::string host = textOf(sshd, "host");
    const int port = sshd.value("port").toInt(0);
    LocalConnectionServer server;
    server.mLogin = textOf(sshd, "user");
    server.mClientKey = textOf(sshd, "client_key_pem");
    const std::string hostKey = textOf(sshd, "host_key");
    if (host.empty() || port <= 0 || port > 65535 || server.mLogin.empty() || server.mClientKey.empty() ||
        hostKey.empty())
        return std::nullopt;
    server.mAddress = "https://" + host + ":" + std::to_string(port);
    server.mServerHostKey = host + " " + hostKey;
    if (!dm::Url_w_SSH_Auth(server.mAddress, server.mLogin, "", "").url().isValidAddress())
        return std::nullopt;
    return server;
}

void LocalConnectionServer::applyTo(dm::Configuration_w_Qt& configuration) const
{
    configuration.useServerForThisRun(dm::Url_w_SSH_Auth(mAddress, mLogin, "", ""), mClientKey, mServerHostKey);
}

} // namespace application::controller
