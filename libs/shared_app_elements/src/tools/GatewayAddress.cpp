#include "tools/GatewayAddress.h"

#include <QUrl>

namespace tools {

std::string getGatewayAdress(const std::string& text)
{
    QUrl url = QUrl::fromUserInput(QString::fromStdString(text));
    url.setScheme("https");
    url.setPort(443);
    return url.toString().toStdString();
}

} // namespace tools
