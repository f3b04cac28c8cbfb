#include "middleware/common/RpcResponse.h"

#include "middleware/common/RpcJsonText.h"
#include "presentation/JsonMessage.h"

#include <boost/make_shared.hpp>

#include <sstream>

namespace service::middleware {

boost::shared_ptr<const std::string> RpcSuccessMsg::asCompactJson() const
{
    return boost::make_shared<const std::string>(json_text::success(value, sender, id));
}

void RpcSuccessMsg::fromJson(sl::JsonMessage& message)
{
    json_text::readId(message, sender, id);
    value = message.rdValueAsCompactString("result");
}

boost::shared_ptr<const std::string> RpcErrorMsg::asCompactJson() const
{
    std::ostringstream name;
    name << value;
    return boost::make_shared<const std::string>(json_text::error(value, name.str(), sender, id));
}

void RpcErrorMsg::fromJson(sl::JsonMessage& message)
{
    json_text::readId(message, sender, id);
    int code = 0;
    message.StartReadVariantArrayFromObj("error");
    try {
        message.ReadSignedInt(code);
    } catch (...) {
        message.StopReadVariantArrayFromObj();
        throw;
    }
    message.StopReadVariantArrayFromObj();
    value = static_cast<hx::ErrorID>(code);
}

} // namespace service::middleware
