// URL texts from settings, the command line and server answers. The first line of the input
// is the URL text; further lines, when present, are a login and a passphrase set on top.
// Any text parses without a crash; toString never depends on the credentials; a value without
// a parse error comes back equal from its own escaped form. A server names the same host as
// itself in capitals with the root's trailing dot, whichever is asked first, unless it names
// none (empty, or the dot alone).
#include "transport/Url.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string nextLine(const std::string& input, size_t& position)
{
    const size_t end = std::min(input.find('\n', position), input.size());
    std::string line = input.substr(position, end - position);
    position = end + 1;
    return line;
}

void checkSameHost(const sl::Url& url)
{
    const std::string& server = url.getServer();
    std::string absolute = server;
    std::transform(absolute.begin(), absolute.end(), absolute.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (absolute.empty() || absolute.back() != '.')
        absolute += '.';
    sl::Url other = url;
    other.setServer(absolute);
    const bool namesAHost = !server.empty() && server != ".";
    if (sl::Url::namesTheSameHost(url, url) != namesAHost || sl::Url::namesTheSameHost(url, other) != namesAHost ||
        sl::Url::namesTheSameHost(other, url) != namesAHost)
        std::abort();
}

void check(const sl::Url& url)
{
    checkSameHost(url);
    sl::Url withoutCredentials = url;
    withoutCredentials.setLogin("");
    withoutCredentials.setPassphrase("");
    withoutCredentials.setDomain("");
    if (url.toString() != withoutCredentials.toString() || url.toStringAsIP() != withoutCredentials.toStringAsIP())
        std::abort();
    if (url.getError() != hx::NoError)
        return;
    // A passphrase without a login is not rendered, so it cannot come back.
    if (url.getLogin().empty() && !url.getPassphrase().empty())
        return;
    const sl::Url again(url.toEscapedString());
    if (again.getError() != hx::NoError || !again.equals(url))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t position = 0;
    const std::string text = nextLine(input, position);
    sl::Url url(text);
    if (url.getText() != url.toString())
        std::abort();
    check(url);
    if (position < input.size()) {
        const std::string login = nextLine(input, position);
        const std::string passphrase = position <= input.size() ? input.substr(position) : std::string();
        // Credentials other than a file's or a zoz channel's travel in the escaped form.
        if (url.getScheme() != sl::URL_SCHEME_FILE && url.getScheme() != sl::URL_SCHEME_ZOZ) {
            sl::Url withCredentials(text, login, passphrase, "");
            check(withCredentials);
        }
    }
    return 0;
}
