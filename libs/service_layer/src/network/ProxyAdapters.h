#pragma once
// Translations between the service layer's ProxySettings and the transport layer's proxy
// descriptions and connection modes. Pure functions; any thread.

#include "network/ProxySettings.h"
#include "transport/detection/ProxyEnums.h"
#include "transport/detection/ProxyProperty.h"
#include "transport/detection/Route.h"

namespace service {

// Host copied; the port text's leading digits as a number (0 without), kept to 16 bits.
ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyAddress& address);
// Empty unless the property's host and port texts are both given.
ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyProperty& property);
ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyLogin& login);
ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyProperty& property);
// The route proxy's user agent and domain flag; offroad when the route's modes are exactly
// MODI_FOR_HTTP.
ProxySettings::Behaviour Route2ProxyBehaviourAdapter(const sl::Route& route);
// All five connection modes and a proxy whose behaviour is still unknown.
bool Route2AutodetectAdapter(const sl::Route& route);
// Address, login, behaviour and autodetect flag of the route by the adapters above.
ProxySettings Route2ProxyAdapter(const sl::Route& route);
// True exactly for MODI_FOR_HTTP.
bool ConnectionMode2OffroadFlag(sl::CONNECTION_MODI modes);
// MODI_FOR_HTTP when offroad, else ALL_CONNECTION_MODI.
sl::CONNECTION_MODI OffroadFlag2ConnectionMode(bool offroad);
// Behaviour UNKNOWN_PROPERTIES when autodetecting, else HAS_PROXY with a host or a port, else
// NO_PROXY. The offroad flag is no part of the property.
sl::ProxyProperty Proxy2ProxyPropertyAdapter(const ProxySettings& settings);

} // namespace service
