#pragma once
// The scheme numbers of sl::Url with their printable names, their scheme texts and the ports
// a URL text gets when it names none. Read-only tables; any thread may use them.

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace sl {

// Values 1 and 3 to 27 keep the numbering of the shell's URL scheme list the stored
// settings were written with.
enum URL_SCHEME : int32_t {
    URL_SCHEME_INVALID = -1,
    URL_SCHEME_UNKNOWN = 0,
    URL_SCHEME_FTP = 1,
    URL_SCHEME_HTTP = 3,
    URL_SCHEME_GOPHER = 4,
    URL_SCHEME_MAILTO = 5,
    URL_SCHEME_NEWS = 6,
    URL_SCHEME_NNTP = 7,
    URL_SCHEME_TELNET = 8,
    URL_SCHEME_WAIS = 9,
    URL_SCHEME_FILE = 10,
    URL_SCHEME_MK = 11,
    URL_SCHEME_HTTPS = 12,
    URL_SCHEME_SHELL = 13,
    URL_SCHEME_SNEWS = 14,
    URL_SCHEME_LOCAL = 15,
    URL_SCHEME_JAVASCRIPT = 16,
    URL_SCHEME_VBSCRIPT = 17,
    URL_SCHEME_ABOUT = 18,
    URL_SCHEME_RES = 19,
    URL_SCHEME_MSSHELLROOTED = 20,
    URL_SCHEME_MSSHELLIDLIST = 21,
    URL_SCHEME_MSHELP = 22,
    URL_SCHEME_MSSHELLDEVICE = 23,
    URL_SCHEME_WILDCARD = 24,
    URL_SCHEME_SEARCH_MS = 25,
    URL_SCHEME_SEARCH = 26,
    URL_SCHEME_KNOWNFOLDER = 27,
    URL_SCHEME_ZOZ = 28,
    URL_SCHEME_VNC = 29,
    URL_SCHEME_RDP = 30,
    URL_SCHEME_MAXVALUE = 31,
};

// SFTP has a scheme text ("sftp") but no printable name, and the parser does not accept it.
constexpr URL_SCHEME cSftpScheme = static_cast<URL_SCHEME>(2);

// The value-to-name table: every value from -1 to 31 except 2.
const hx::EnumNames& enumNames(URL_SCHEME);

HX_ENUM_STREAM_OPERATORS(URL_SCHEME)

// The scheme text of a value ("http"; "" for URL_SCHEME_UNKNOWN), or null for values without one.
const char* schemeText(URL_SCHEME scheme);

} // namespace sl
