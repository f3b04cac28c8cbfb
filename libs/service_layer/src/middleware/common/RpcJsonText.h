#pragma once
// The compact JSON texts of the three JSON-RPC messages, built with the JSON writer: names
// are escaped (a quote or control character in a sender or method cannot change the
// message), nothing is cut, and the params and result arrays go in verbatim. Reading the
// shared "id" member is here too.

#include <cstdint>
#include <optional>
#include <string>

namespace sl {
class JsonMessage;
}

namespace service::middleware::json_text {

// {"method":<method>,"params":<params>,"id":[<sender>,<id>]}
std::string call(const std::string& method, const std::string& params, const std::string& sender, uint32_t id);
// {"result":<result>,"id":[<sender>,<id>]}
std::string success(const std::string& result, const std::string& sender, uint32_t id);
// {"error":[<code>,<codeName>],"id":[<sender>,<id>]}
std::string error(uint32_t code, const std::string& codeName, const std::string& sender, uint32_t id);

// Reads "id" of the loaded object as [sender, number]; throws when it is missing, short or
// of the wrong kind, and then leaves both as they were.
void readId(sl::JsonMessage& message, std::string& sender, uint32_t& id);

// The first element of a params array text when it is a string; nothing otherwise.
std::optional<std::string> firstParam(const std::string& params);

} // namespace service::middleware::json_text
