#pragma once
// The result callback of a client call: it decodes the answer's "result" array as the leading
// arguments of forward and calls forward with them and the caller's callback. A result that
// does not decode is logged by the decoder and reaches neither forward nor the callback.

#include "presentation/ArgCoder.h"

#include <boost/function.hpp>

#include <string>

namespace service::middleware {

template <class... A, class Callback>
boost::function<void(const std::string&)> resultDecoder(void (*forward)(A...), const Callback& onSuccess)
{
    hx::delegate::signal<void(A...)> target;
    target.connect(forward);
    return sl::OnRpcSuccess(hx::delegate::makeABind(target, onSuccess));
}

} // namespace service::middleware
