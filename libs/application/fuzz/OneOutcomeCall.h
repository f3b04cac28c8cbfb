#pragma once
// Fuzz check shared by the targets that read a text as the arguments of a remote function.

#include "presentation/ArgCoder.h"

#include <boost/function.hpp>

#include <cstdlib>
#include <string>

// Decodes the text as the arguments of a function taking P... (Success and Failure are its
// callback types) and hands the decoded values to check. Whatever the text, the call ends in
// exactly one outcome: the function runs or the decoder answers the failure.
template <class Success, class Failure, class... P, class Check>
void decodeCallWithOneOutcome(const std::string& text, Check check)
{
    int outcomes = 0;
    boost::function<void(const P&..., const Success&, const Failure&)> target =
        [&](const P&... values, const Success&, const Failure&) {
            check(values...);
            ++outcomes;
        };
    SmartPtr<sl::ArgDecoder> decoder(new sl::DecodeArgsAndInvokeOnRpc<decltype(target)>(target));
    sl::ArgDecoder::decodeAndInvokeOnRpc(text, sl::ArgDecoder::SuccessCallback(),
                                         [&](hx::ErrorID) { ++outcomes; }, decoder);
    if (outcomes != 1)
        std::abort();
}
