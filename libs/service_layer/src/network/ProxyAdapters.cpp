#include "network/ProxyAdapters.h"

#include <cctype>
#include <cstdint>
#include <string>

namespace service {

ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyAddress& address)
{
    uint16_t port = 0; // wraps: the number's low 16 bits
    for (char c : address.mProxyPort) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        port = static_cast<uint16_t>(port * 10 + (c - '0'));
    }
    return ProxySettings::Addr{address.mProxyAddress, port};
}

ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyProperty& property)
{
    const sl::ProxyAddress& address = property.mAddress.mData;
    if (address.mProxyAddress.empty() || address.mProxyPort.empty())
        return ProxySettings::Addr{};
    return ProxyProperty2ProxyAddrAdapter(address);
}

ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyLogin& login)
{
    return ProxySettings::Login{login.mLogin, login.mDomain, login.mPassword};
}

ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyProperty& property)
{
    return ProxyProperty2ProxyLoginAdapter(property.mLogin.mData);
}

bool ConnectionMode2OffroadFlag(sl::CONNECTION_MODI modes)
{
    return modes == sl::MODI_FOR_HTTP;
}

sl::CONNECTION_MODI OffroadFlag2ConnectionMode(bool offroad)
{
    return offroad ? sl::MODI_FOR_HTTP : sl::ALL_CONNECTION_MODI;
}

ProxySettings::Behaviour Route2ProxyBehaviourAdapter(const sl::Route& route)
{
    ProxySettings::Behaviour behaviour;
    behaviour.userAgent = route.mProxy.mUserAgent;
    behaviour.offroad = ConnectionMode2OffroadFlag(route.mMode);
    behaviour.authenticationNeedsDomain = route.mProxy.mAuthentificationNeedsDomain;
    return behaviour;
}

bool Route2AutodetectAdapter(const sl::Route& route)
{
    return (route.mMode & sl::ALL_CONNECTION_MODI) == sl::ALL_CONNECTION_MODI
        && route.mProxy.hasBehaviour(sl::UNKNOWN_PROPERTIES);
}

ProxySettings Route2ProxyAdapter(const sl::Route& route)
{
    ProxySettings settings;
    settings.addr = ProxyProperty2ProxyAddrAdapter(route.mProxy);
    settings.login = ProxyProperty2ProxyLoginAdapter(route.mProxy);
    settings.behaviour = Route2ProxyBehaviourAdapter(route);
    settings.autodetect = Route2AutodetectAdapter(route);
    return settings;
}

sl::ProxyProperty Proxy2ProxyPropertyAdapter(const ProxySettings& settings)
{
    const sl::ProxyAddress address{settings.addr.host, std::to_string(settings.addr.port)};
    const sl::ProxyLogin login(settings.login.user, settings.login.domain, settings.login.password);
    sl::ProxyProperty property(address, login);
    property.mUserAgent = settings.behaviour.userAgent;
    property.mAuthentificationNeedsDomain = settings.behaviour.authenticationNeedsDomain;
    if (settings.autodetect)
        property.mBehaviour = sl::UNKNOWN_PROPERTIES;
    else if (!settings.addr.host.empty() || settings.addr.port != 0)
        property.mBehaviour = sl::HAS_PROXY;
    else
        property.mBehaviour = sl::NO_PROXY;
    return property;
}

} // namespace service
