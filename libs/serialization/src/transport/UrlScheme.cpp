#include "transport/UrlScheme.h"

namespace sl {

const hx::EnumNames& enumNames(URL_SCHEME)
{
#define SL_SCHEME_ENTRY(name) {name, #name}
    static const hx::EnumNames names(
        "URL_SCHEME",
        {SL_SCHEME_ENTRY(URL_SCHEME_INVALID),       SL_SCHEME_ENTRY(URL_SCHEME_UNKNOWN),
         SL_SCHEME_ENTRY(URL_SCHEME_FTP),           SL_SCHEME_ENTRY(URL_SCHEME_HTTP),
         SL_SCHEME_ENTRY(URL_SCHEME_GOPHER),        SL_SCHEME_ENTRY(URL_SCHEME_MAILTO),
         SL_SCHEME_ENTRY(URL_SCHEME_NEWS),          SL_SCHEME_ENTRY(URL_SCHEME_NNTP),
         SL_SCHEME_ENTRY(URL_SCHEME_TELNET),        SL_SCHEME_ENTRY(URL_SCHEME_WAIS),
         SL_SCHEME_ENTRY(URL_SCHEME_FILE),          SL_SCHEME_ENTRY(URL_SCHEME_MK),
         SL_SCHEME_ENTRY(URL_SCHEME_HTTPS),         SL_SCHEME_ENTRY(URL_SCHEME_SHELL),
         SL_SCHEME_ENTRY(URL_SCHEME_SNEWS),         SL_SCHEME_ENTRY(URL_SCHEME_LOCAL),
         SL_SCHEME_ENTRY(URL_SCHEME_JAVASCRIPT),    SL_SCHEME_ENTRY(URL_SCHEME_VBSCRIPT),
         SL_SCHEME_ENTRY(URL_SCHEME_ABOUT),         SL_SCHEME_ENTRY(URL_SCHEME_RES),
         SL_SCHEME_ENTRY(URL_SCHEME_MSSHELLROOTED), SL_SCHEME_ENTRY(URL_SCHEME_MSSHELLIDLIST),
         SL_SCHEME_ENTRY(URL_SCHEME_MSHELP),        SL_SCHEME_ENTRY(URL_SCHEME_MSSHELLDEVICE),
         SL_SCHEME_ENTRY(URL_SCHEME_WILDCARD),      SL_SCHEME_ENTRY(URL_SCHEME_SEARCH_MS),
         SL_SCHEME_ENTRY(URL_SCHEME_SEARCH),        SL_SCHEME_ENTRY(URL_SCHEME_KNOWNFOLDER),
         SL_SCHEME_ENTRY(URL_SCHEME_ZOZ),           SL_SCHEME_ENTRY(URL_SCHEME_VNC),
         SL_SCHEME_ENTRY(URL_SCHEME_RDP),           SL_SCHEME_ENTRY(URL_SCHEME_MAXVALUE)});
#undef SL_SCHEME_ENTRY
    return names;
}

const char* schemeText(URL_SCHEME scheme)
{
    switch (static_cast<int32_t>(scheme)) {
    case URL_SCHEME_UNKNOWN:
        return "";
    case URL_SCHEME_FTP:
        return "ftp";
    case cSftpScheme:
        return "sftp";
    case URL_SCHEME_HTTP:
        return "http";
    case URL_SCHEME_FILE:
        return "file";
    case URL_SCHEME_HTTPS:
        return "https";
    case URL_SCHEME_ZOZ:
        return "zoz";
    case URL_SCHEME_VNC:
        return "vnc";
    case URL_SCHEME_RDP:
        return "rdp";
    default:
        return nullptr;
    }
}

} // namespace sl
