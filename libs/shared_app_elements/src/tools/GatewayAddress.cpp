#include "tools/GatewayAddress.h"

#include <QUrl>

namespace tools {

std::string getGatewayAdress(const std::string& text)
{
    QUrl url = QUrl::fromUserInput(QString::fromStdString(text));
    url.setScheme("https");
    url.setPort(443);
    // An address names a server: a query or fragment typed after it would end up in the
    // port's text of the URL that is read from this one. ssh, curl and the host-key alias take
    // a host name in its ASCII form only, which Qt would decode under some top-level domains.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::EncodeUnicode).toStdString();
}

} // namespace tools
