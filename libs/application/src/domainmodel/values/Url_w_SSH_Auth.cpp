#include "domainmodel/values/Url_w_SSH_Auth.h"

#include "presentation/Message.h"

namespace application::dm {

Url_w_SSH_Auth::Url_w_SSH_Auth(const std::string& server, unsigned int port, const std::string& firstText)
    : mUrl(sl::Url(server, port))
{
    mAuth.setFirstKey(firstText);
}

Url_w_SSH_Auth::Url_w_SSH_Auth(const std::string& text, const std::string& login, const std::string& passphrase,
                               const std::string& domain)
    : mUrl(text, login, passphrase, domain)
{
}

Url_w_SSH_Auth::Url_w_SSH_Auth(const sl::Url_w_SSH_Auth& combined) : mUrl(combined), mAuth(combined) {}

void Url_w_SSH_Auth::serialize(sl::Message& message) const
{
    mUrl.serialize(message);
    message.WriteString(mAuth.getFirstKey());
    message.WriteString(mAuth.getServerHostKey());
    message.WriteString(mAuth.getClientPrivateKey());
}

void Url_w_SSH_Auth::deserialize(sl::Message& message)
{
    Url url;
    std::string first, hostKey, clientKey;
    url.deserialize(message);
    message.ReadString(first);
    message.ReadString(hostKey);
    message.ReadString(clientKey);
    mUrl = url;
    mAuth.setFirstKey(first);
    mAuth.setServerHostKey(hostKey);
    mAuth.setClientPrivateKey(clientKey);
}

sl::Url_w_SSH_Auth Url_w_SSH_Auth::get() const
{
    sl::Url_w_SSH_Auth combined(mUrl.get());
    combined.setFirstKey(mAuth.getFirstKey());
    combined.setServerHostKey(mAuth.getServerHostKey());
    combined.setClientPrivateKey(mAuth.getClientPrivateKey());
    return combined;
}

} // namespace application::dm
