#pragma once
// The text of an address as web pages, services and browsers write it. Any thread.

#include "transport/Url.h"

#include <string>

namespace sl {

// As Url::toString, but the port only where it is not the scheme's own: "https://host/" for
// "https://host:443/" (a parsed address always holds a port, its scheme's when the text named
// none), so that links keep the form in which the web services announced them.
std::string toWebAddress(const Url& url);

} // namespace sl
