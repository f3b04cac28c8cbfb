#pragma once
// Translations between the service layer's ProxySettings and the transport layer's proxy
// descriptions and connection modes. Pure functions; any thread.

#include "network/ProxySettings.h"
#include "transport/detection/ProxyEnums.h"
#include "transport/detection/ProxyProperty.h"

namespace service {

// Host copied; the port text's leading digits as a number (0 without), kept to 16 bits.
ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyAddress& address);
// Empty unless the property's host and port texts are both given.
ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyProperty& property);
ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyLogin& login);
ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyProperty& property);
// True exactly for MODI_FOR_HTTP.
bool ConnectionMode2OffroadFlag(sl::CONNECTION_MODI modes);
// MODI_FOR_HTTP when offroad, else ALL_CONNECTION_MODI.
sl::CONNECTION_MODI OffroadFlag2ConnectionMode(bool offroad);
// Behaviour UNKNOWN_PROPERTIES when autodetecting, else HAS_PROXY with a host or a port, else
// NO_PROXY. The offroad flag is no part of the property.
sl::ProxyProperty Proxy2ProxyPropertyAdapter(const ProxySettings& settings);

} // namespace service
