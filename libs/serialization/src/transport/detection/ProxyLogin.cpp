#include "transport/detection/ProxyLogin.h"

namespace sl {
namespace {

std::string orEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

ProxyLogin::ProxyLogin(const std::string& login, const std::string& domain, const std::string& password)
    : mLogin(login), mPassword(password), mDomain(domain)
{
}

ProxyLogin::ProxyLogin(const char* login, const char* domain, const char* password)
    : ProxyLogin(orEmpty(login), orEmpty(domain), orEmpty(password))
{
}

bool ProxyLogin::equals(const ProxyLogin& other) const
{
    return mLogin == other.mLogin && mPassword == other.mPassword && mDomain == other.mDomain;
}

std::string ProxyLogin::getUserAndDomain() const
{
    return mDomain.empty() ? mLogin : mDomain + "\\" + mLogin;
}

} // namespace sl
