#pragma once
// The answer to one call, carrying the sender and id of that call (the pair names the call)
// and a value: the result array text (RpcSuccessMsg) or the error code (RpcErrorMsg).

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace sl {
class JsonMessage;
}

namespace service::middleware {

template <class Value> class RpcResponse : public hx::smart_ptr::Obj {
public:
    std::string sender;
    uint32_t id = 0;
    Value value{};
};

// Answer with a result: the value is the compact text of a JSON array, sent verbatim.
class RpcSuccessMsg : public RpcResponse<std::string> {
public:
    RpcSuccessMsg() { value = "[]"; }
    // {"result":<value>,"id":["<sender>",<id>]}
    boost::shared_ptr<const std::string> asCompactJson() const;
    // Throws when "id" or "result" is missing or of the wrong kind.
    void fromJson(sl::JsonMessage& message);
};

// Answer with an error code; the code's printed name goes along and is not read back.
class RpcErrorMsg : public RpcResponse<hx::ErrorID> {
public:
    // {"error":[<code>,"<name>"],"id":["<sender>",<id>]}
    boost::shared_ptr<const std::string> asCompactJson() const;
    // Throws when "id" or "error" is missing, short or of the wrong kind.
    void fromJson(sl::JsonMessage& message);
};

} // namespace service::middleware
