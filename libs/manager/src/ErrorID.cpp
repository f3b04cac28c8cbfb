#include "ErrorID.h"

#include <cerrno>
#include <map>

namespace hx {

const EnumNames& enumNames(ErrorID)
{
#define HX_ERROR_ID_ENTRY(name, value) {value, #name},
    static const EnumNames names("ErrorID", {HX_ERROR_ID_LIST(HX_ERROR_ID_ENTRY)});
#undef HX_ERROR_ID_ENTRY
    return names;
}

const EnumNameTable& ErrorID2String()
{
    return enumNames(ErrorID{}).table();
}

ErrorID merge(ErrorID* target, ErrorID e)
{
    if (target && *target != NoError)
        return *target;
    if (target)
        *target = e;
    return e;
}

ErrorID merge(std::initializer_list<ErrorID> codes)
{
    ErrorID last = NoError;
    for (ErrorID code : codes)
        if (code != NoError)
            last = code;
    return last;
}

ErrorID merge(ErrorID* target, std::initializer_list<ErrorID> codes)
{
    return merge(target, merge(codes));
}

ErrorID getMelkoErrorId(uint32_t systemError)
{
    // The symbolic constants keep the mapping right on every platform's numbering.
    static const std::map<uint32_t, ErrorID> osToErrorId = {
        {0, NoError},
        {EACCES, hx_AccessDenied},
        {ECONNREFUSED, sl_ConnectionRefused},
        {EHOSTDOWN, sl_ConnectionRefused},
        {EHOSTUNREACH, sl_ConnectionRefused},
    };
    auto it = osToErrorId.find(systemError);
    if (it != osToErrorId.end())
        return it->second;
    if (systemError >= 9000 && systemError <= 11100)
        return hx_UnknownOsNetworkError;
    return hx_UnknownOsError;
}

ErrorID getLastError()
{
    return getMelkoErrorId(static_cast<uint32_t>(errno));
}

ErrorID getLastError(ErrorID fallback)
{
    ErrorID e = getLastError();
    return e != NoError ? e : fallback;
}

} // namespace hx
