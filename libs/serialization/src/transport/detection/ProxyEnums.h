#pragma once
// The enumerations of the proxy and route descriptions: connection modes (bits, the combined
// names are masks), proxy behaviour bits and proxy authentication schemes, each with its
// value-name table (bare names) and stream operators. Tables are built once at first use and
// read from any thread.

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace sl {

enum CONNECTION_MODI : int32_t {
    UNDEFINED_MODE = 0,
    DIRECT_CONNECTION = 1,
    DIRECT_SSL = 2,
    HTTP_GET = 4,
    HTTP_POST = 8,
    PROXY_SSL = 16,
    MODI_FOR_HTTP = HTTP_GET | HTTP_POST,
    ALL_DIRECT_MODI = DIRECT_CONNECTION | DIRECT_SSL | HTTP_GET | HTTP_POST,
    MODI_FOR_HTTPS = DIRECT_SSL | PROXY_SSL,
    MODI_FOR_ZOZ = DIRECT_CONNECTION | DIRECT_SSL | HTTP_POST | PROXY_SSL,
    ALL_INDIRECT_MODI = HTTP_GET | HTTP_POST | PROXY_SSL,
    ALL_CONNECTION_MODI = ALL_DIRECT_MODI | PROXY_SSL,
};

enum PROXY_PROPERTIES : int32_t {
    NO_PROXY = 1,
    UNKNOWN_PROPERTIES = 2,
    HAS_PROXY = 4,
    VALIDATES_SSL = 8, // the server certificate failed verification on this way
    VALIDATES_HTML = 16,
    DOES_CACHING = 32,
    ADDR_FROM_SCRIPT = 64,
};

enum AUTH_TYPE : int32_t {
    AUTH_UNKNOWN = 0,
    AUTH_BASIC = 1,
    AUTH_NTLM = 2,
    AUTH_NTLM_SSPI = 3,
    AUTH_DIGEST = 4,
    AUTH_NONE = 5,
    AUTH_NOT_SUPPORTED = 6,
};

const hx::EnumNames& enumNames(CONNECTION_MODI);
const hx::EnumNames& enumNames(PROXY_PROPERTIES);
const hx::EnumNames& enumNames(AUTH_TYPE);
const hx::EnumNameTable& CONNECTION_MODI2String();
const hx::EnumNameTable& PROXY_BEHAVIOUR();
const hx::EnumNameTable& AUTH_TYPE2String();

HX_ENUM_STREAM_OPERATORS(CONNECTION_MODI)
HX_ENUM_STREAM_OPERATORS(PROXY_PROPERTIES)
HX_ENUM_STREAM_OPERATORS(AUTH_TYPE)

} // namespace sl
