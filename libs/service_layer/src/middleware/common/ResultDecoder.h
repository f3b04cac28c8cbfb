#pragma once
// The result callbacks of client calls: each decodes an answer's "result" array as the leading
// arguments of forward and calls forward with them and the caller's callback.
// - resultDecoder, for a one-shot call: its answer is the only one the caller gets, and the
//   pending call is gone once it has arrived, so a result that does not decode is logged and
//   fails the call with sl_DataContentError, where the answer arrived (no caller waits for ever);
// - lastingResultDecoder, for a subscription or stream: the call stays open after each answer
//   and ends with its own failure, so a result that does not decode is logged and dropped, and
//   the call goes on with the next answer;
// - subscriptionDecoder, for a subscription whose caller waits for its first answer (the
//   endpoint's time-out ends once that has arrived): a first result that does not decode is
//   logged and goes to onFirstUndecodable as sl_DataContentError, which must end the call;
//   later ones are read as by lastingResultDecoder.

#include "ErrorID.h"
#include "presentation/ArgCoder.h"
#include "presentation/RefuseUndecodable.h"

#include <boost/function.hpp>

#include <memory>
#include <string>
#include <utility>

namespace service::middleware {

template <class... A, class Callback>
boost::function<void(const std::string&)> resultDecoder(void (*forward)(A...), const Callback& onSuccess,
                                                        const boost::function<void(hx::ErrorID)>& onFailure)
{
    hx::delegate::signal<void(A...)> target;
    target.connect(forward);
    return sl::OnRpcSuccess(sl::refuseUndecodable(hx::delegate::makeABind(target, onSuccess), onFailure));
}

template <class... A, class Callback>
boost::function<void(const std::string&)> lastingResultDecoder(void (*forward)(A...), const Callback& onSuccess)
{
    hx::delegate::signal<void(A...)> target;
    target.connect(forward);
    return sl::OnRpcSuccess(hx::delegate::makeABind(target, onSuccess));
}

template <class... A, class Callback>
boost::function<void(const std::string&)> subscriptionDecoder(
    void (*forward)(A...), const Callback& onSuccess, const boost::function<void(hx::ErrorID)>& onFirstUndecodable)
{
    const auto first = resultDecoder(forward, onSuccess, onFirstUndecodable);
    const auto later = lastingResultDecoder(forward, onSuccess);
    const auto answered = std::make_shared<bool>(false);
    return [first, later, answered](const std::string& text) {
        if (std::exchange(*answered, true))
            later(text);
        else
            first(text);
    };
}

} // namespace service::middleware
