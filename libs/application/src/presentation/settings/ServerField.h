#pragma once
// What the service page's connection-server field stands for: nothing typed (the maker's
// default server is meant), an address with a usable host (always HTTPS on port 443, read the
// way a user's input is read), or a text without a usable host, which is refused. Pure function.

#include "transport/Url.h"

#include <QString>

#include <string>

namespace tools {

struct ServerFieldEntry {
    enum Kind { Empty, Usable, Unusable };
    Kind kind = Empty;
    sl::Url address;      // set for Usable
    std::string typedHost; // the host as typed, in the ASCII form it is stored in; empty when there is none
};

ServerFieldEntry readServerField(const QString& text);

} // namespace tools
