#include "middleware/common/RpcMsg.h"

#include "middleware/common/RpcJsonText.h"
#include "presentation/JsonMessage.h"

#include <boost/make_shared.hpp>

namespace service::middleware {

boost::shared_ptr<const std::string> RpcMsg::asCompactJson() const
{
    return boost::make_shared<const std::string>(json_text::call(target.addr(), params, sender, id));
}

void RpcMsg::fromJson(sl::JsonMessage& message)
{
    json_text::readId(message, sender, id);
    std::string method;
    message.ReadStringFromObj("method", method);
    params = message.rdValueAsCompactString("params");
    Addr parsed;
    parsed.setAddr(method);
    target = parsed;
}

} // namespace service::middleware
