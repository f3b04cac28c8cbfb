#pragma once
// One JSON-RPC call: target address, the sender's home name, the params array as compact
// JSON text (sent verbatim) and the call number. Made by the endpoint's MsgFactory for
// outgoing calls and read from the parser for incoming ones; immutable once sent, so it may
// be handed between threads.

#include "middleware/common/Addr.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace sl {
class JsonMessage;
}

namespace service::middleware {

class RpcMsg : public hx::smart_ptr::Obj {
public:
    Addr target;
    std::string sender;
    std::string params = "[]";
    uint32_t id = 0;

    // {"method":"<addr>","params":<params>,"id":["<sender>",<id>]}
    boost::shared_ptr<const std::string> asCompactJson() const;
    // From a parsed object; throws when "id", "method" or "params" is missing or of the
    // wrong kind (params must be an array).
    void fromJson(sl::JsonMessage& message);
};

} // namespace service::middleware
