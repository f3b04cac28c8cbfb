#pragma once
// Turns what a user or an installer gives as a gateway ("gw.example", "http://host:8080/x") into
// the connection server's address: always HTTPS on port 443, the path kept. Pure function.
#include <string>

namespace tools {

std::string getGatewayAdress(const std::string& text);

} // namespace tools
