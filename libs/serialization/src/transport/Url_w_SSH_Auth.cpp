#include "transport/Url_w_SSH_Auth.h"

namespace sl {

Url_w_SSH_Auth Url_w_SSH_Auth::createFromClientPrivateKey(const std::string& text, const std::string& login,
                                                          const char* privateKey)
{
    Url_w_SSH_Auth url(Url(text, login, "", ""));
    url.mClientPrivateKey = privateKey ? privateKey : "";
    return url;
}

bool Url_w_SSH_Auth::equals(const Url_w_SSH_Auth& other) const
{
    return Url::equals(other) && mFirstKey == other.mFirstKey && mServerHostKey == other.mServerHostKey &&
           mClientPrivateKey == other.mClientPrivateKey;
}

} // namespace sl
