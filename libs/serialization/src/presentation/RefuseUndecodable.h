#pragma once
// A success target whose caller must hear of an answer that cannot be read. Wrapped with
// refuseUndecodable and handed to OnRpcSuccess (directly or as the success of a remote call),
// an answer text that does not decode goes to the failure callback as sl_DataContentError
// instead of being logged and dropped, so a caller that waits for its one answer never waits
// without end. The wire form stays as it is. Include this header before the call that hands
// the wrapped target on, so that its decoder is the one used.

#include "presentation/ArgCoder.h"
#include "presentation/RapidJson.h"

namespace sl {

template <class Target> struct RefuseUndecodable {
    Target target;
    boost::function<void(hx::ErrorID)> onUndecodable;
};

template <class Target>
RefuseUndecodable<Target> refuseUndecodable(const Target& target,
                                            const boost::function<void(hx::ErrorID)>& onUndecodable)
{
    return RefuseUndecodable<Target>{target, onUndecodable};
}

// The answer decoder of a wrapped target: the values to the target, or the refusal.
template <class Target, class MessageType>
class DecodeArgsAndInvokeOnRpcSuccess<RefuseUndecodable<Target>, MessageType> : public ArgDecoder {
public:
    explicit DecodeArgsAndInvokeOnRpcSuccess(const RefuseUndecodable<Target>& wrapped)
        : mWrapped(wrapped), mMessage(new MessageType)
    {
    }
    void invoke(const std::string& text) override
    {
        // An answer without values reads from any text; only an array is an answer.
        if (!isArray(text)) {
            logUndecodable(text, "no array");
            if (mWrapped.onUndecodable)
                mWrapped.onUndecodable(hx::sl_DataContentError);
            return;
        }
        auto values = decode(*mMessage, text, argcoder::UnboundParameters<Target>());
        if (!values) {
            if (mWrapped.onUndecodable)
                mWrapped.onUndecodable(hx::sl_DataContentError);
            return;
        }
        if (argcoder::callable(mWrapped.target))
            std::apply([this](auto&... value) { mWrapped.target(value...); }, *values);
    }

private:
    // Parsed without recursion, so that no nesting depth can exhaust the stack.
    static bool isArray(const std::string& text)
    {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(text.data(), text.size());
        return !document.HasParseError() && document.IsArray();
    }

    RefuseUndecodable<Target> mWrapped;
    SmartPtr<MessageType> mMessage;
};

} // namespace sl
