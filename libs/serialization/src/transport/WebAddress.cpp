#include "transport/WebAddress.h"

#include "transport/UrlParser.h"

namespace sl {

std::string toWebAddress(const Url& url)
{
    const char* schemePort = UrlParser::defaultPort(url.getSchemeText());
    if (!schemePort || url.getPort() != schemePort)
        return url.toString();
    Url withoutPort = url;
    withoutPort.setPortText("");
    return withoutPort.toString();
}

} // namespace sl
