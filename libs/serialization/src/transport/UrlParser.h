#pragma once
// Cuts a URL text into scheme, credentials, server, port and path for sl::Url. Stateless and
// reentrant: every operation is static and any thread may call it. Texts come from settings,
// the command line and server answers, so nothing here trusts its input: every failure is an
// error code, never an exception.
//
// Form: scheme "://" [login [":" passphrase] "@"] server [":" port] ["/" path]. The
// authority ends at the first '/', the credentials at the last '@' inside it; login and
// passphrase are percent-decoded (sl::Url::toEscapedString writes them escaped). File and zoz
// URLs carry no credentials. A text without "://" is read as a file URL when it holds no ':'
// and as an http URL otherwise.

#include "ErrorID.h"
#include "transport/UrlScheme.h"

#include <cstddef>
#include <string>

namespace sl {

class UrlParser {
public:
    UrlParser() = default;

    // The whole text. Unknown scheme words (case matters) answer hx_NotSupportedFormat with
    // scheme 0 and leave server, port, path and credentials alone; the scheme text becomes the
    // word in every case, and the scheme's default port fills an empty port even after an
    // error. defaultPrefix (may be null) replaces the prefix chosen for a text without "://".
    static hx::ErrorID parseServerAddress(URL_SCHEME& scheme, std::string& schemeText, std::string& server,
                                          std::string& port, std::string& path, std::string& login,
                                          std::string& passphrase, const std::string& text,
                                          const char* defaultPrefix);

    // The text after "://". Answers sl_InvalidServerAddress for an empty server, hx_WrongFormat
    // for a ':' without a port of plain digits of 1-65535 after it or a '\\', '/' or ':' inside
    // the server. Credentials are written only when the text has some.
    static hx::ErrorID parseHtmlCompatibleSuffix(std::string& server, std::string& port, std::string& path,
                                                 std::string& login, std::string& passphrase, const std::string& rest,
                                                 URL_SCHEME scheme);
    // As above without credentials; the path is made absolute and canonical with '/' only, and
    // a missing server is no error unless a port is named.
    static hx::ErrorID parseFileSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
                                       std::string& passphrase, const std::string& rest);
    // The error and the scheme that parsing the text gives.
    static hx::ErrorID isValid(const std::string& text);
    static URL_SCHEME getScheme(const std::string& text);
    // The port a text of the scheme word gets when it names none ("443" for "https"), or null.
    static const char* defaultPort(const std::string& schemeWord);

    // Tokenizer steps; every token is trimmed of blanks, position is a byte index.
    // The text from position up to the first delimiter of the whole text, position after the
    // delimiter; empty and position unchanged when there is none.
    static std::string str_get_token(const std::string& text, size_t& position, const std::string& delimiter);
    // The text from position up to the next character of set, position after it; empty and
    // position unchanged when none follows (or position is at the end, or set is empty).
    static std::string str_get_delim(const std::string& text, size_t& position, const std::string& set);
    // The text from position to the end, position at the end.
    static std::string str_tail(const std::string& text, size_t& position);
};

} // namespace sl
