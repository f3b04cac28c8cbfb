#include "presentation/settings/ServerField.h"

#include "tools/GatewayAddress.h"

#include <QUrl>

namespace tools {

ServerFieldEntry readServerField(const QString& text)
{
    ServerFieldEntry entry;
    if (text.trimmed().isEmpty())
        return entry;
    entry.typedHost = QUrl::fromUserInput(text).host(QUrl::EncodeUnicode).toStdString();
    entry.address = sl::Url(getGatewayAdress(text.toUtf8().toStdString()));
    entry.kind = entry.address.isValidAddress() ? ServerFieldEntry::Usable : ServerFieldEntry::Unusable;
    return entry;
}

} // namespace tools
