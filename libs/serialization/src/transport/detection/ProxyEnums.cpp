#include "transport/detection/ProxyEnums.h"

// Entries are written as qualified enumerators; the table keeps the bare names.
#define SL_ENUM_ENTRY(value) {sl::value, #value}

namespace sl {

const hx::EnumNames& enumNames(CONNECTION_MODI)
{
    static const hx::EnumNames names(
        "CONNECTION_MODI",
        {SL_ENUM_ENTRY(UNDEFINED_MODE), SL_ENUM_ENTRY(DIRECT_CONNECTION), SL_ENUM_ENTRY(DIRECT_SSL),
         SL_ENUM_ENTRY(HTTP_GET), SL_ENUM_ENTRY(HTTP_POST), SL_ENUM_ENTRY(PROXY_SSL), SL_ENUM_ENTRY(MODI_FOR_HTTP),
         SL_ENUM_ENTRY(ALL_DIRECT_MODI), SL_ENUM_ENTRY(MODI_FOR_HTTPS), SL_ENUM_ENTRY(MODI_FOR_ZOZ),
         SL_ENUM_ENTRY(ALL_INDIRECT_MODI), SL_ENUM_ENTRY(ALL_CONNECTION_MODI)});
    return names;
}

const hx::EnumNames& enumNames(PROXY_PROPERTIES)
{
    static const hx::EnumNames names("PROXY_PROPERTIES",
                                     {SL_ENUM_ENTRY(NO_PROXY), SL_ENUM_ENTRY(UNKNOWN_PROPERTIES), SL_ENUM_ENTRY(HAS_PROXY),
                                      SL_ENUM_ENTRY(VALIDATES_SSL), SL_ENUM_ENTRY(VALIDATES_HTML),
                                      SL_ENUM_ENTRY(DOES_CACHING), SL_ENUM_ENTRY(ADDR_FROM_SCRIPT)});
    return names;
}

const hx::EnumNames& enumNames(AUTH_TYPE)
{
    static const hx::EnumNames names("AUTH_TYPE",
                                     {SL_ENUM_ENTRY(AUTH_UNKNOWN), SL_ENUM_ENTRY(AUTH_BASIC), SL_ENUM_ENTRY(AUTH_NTLM),
                                      SL_ENUM_ENTRY(AUTH_NTLM_SSPI), SL_ENUM_ENTRY(AUTH_DIGEST), SL_ENUM_ENTRY(AUTH_NONE),
                                      SL_ENUM_ENTRY(AUTH_NOT_SUPPORTED)});
    return names;
}

const hx::EnumNameTable& CONNECTION_MODI2String()
{
    return enumNames(UNDEFINED_MODE).table();
}

const hx::EnumNameTable& PROXY_BEHAVIOUR()
{
    return enumNames(NO_PROXY).table();
}

const hx::EnumNameTable& AUTH_TYPE2String()
{
    return enumNames(AUTH_UNKNOWN).table();
}

} // namespace sl
