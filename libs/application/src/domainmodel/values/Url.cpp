#include "domainmodel/values/Url.h"

#include "presentation/Message.h"

namespace application::dm {

Url::Url(const std::string& text, const std::string& login, const std::string& passphrase, const std::string& domain)
    : sl::Url(text, login, passphrase, domain)
{
}

void Url::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "Url");
    message.WriteString(getServer());
    message.WriteString(getPath());
    message.WriteString(getPort());
    message.WriteString(getSchemeText());
    message.WriteString(getDomain());
    message.WriteString(getLogin());
    message.WriteString(getPassphrase());
    message.WriteSignedInt(static_cast<int>(getScheme()));
}

void Url::deserialize(sl::Message& message)
{
    std::string server, path, port, schemeText, domain, login, passphrase;
    int scheme = 0;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(server);
        message.ReadString(path);
        message.ReadString(port);
        message.ReadString(schemeText);
        message.ReadString(domain);
        message.ReadString(login);
        message.ReadString(passphrase);
        message.ReadSignedInt(scheme);
    }
    sl::Url& self = *this;
    self = sl::Url();
    setServer(server);
    setPath(path);
    setPortText(port);
    setSchemeText(schemeText);
    setDomain(domain);
    setLogin(login);
    setPassphrase(passphrase);
    setScheme(static_cast<sl::URL_SCHEME>(scheme));
}

} // namespace application::dm
