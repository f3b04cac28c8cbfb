#include "rpc/LoopbackService.h"

#include "middleware/common/JsonParams.h"
#include "middleware/common/ResultDecoder.h"

namespace service {

namespace {

const std::string cEcho = "loopback::echo";
const std::string cEchoWithoutArgs = "loopback::echo_wo_args";
const std::string cEchoMultiple = "loopback::echoMultiple";

template <class... Args, class Handler> void registerHandler(middleware::RpcReceiver& receiver, const std::string& name,
                                                             Handler handler)
{
    hx::delegate::signal<void(Args..., const RpcService::SuccessCallback&, const RpcService::FailureCallback&)> signal;
    signal.connect(handler);
    receiver.registerReceiver(name, signal);
}

} // namespace

void LoopbackService::onCreationDone()
{
    Service::onCreationDone();
    mRpc = instance<RpcService>();
    if (!mRpc)
        return;
    registerHandler<const std::string&>(mRpc->rcv(), cEcho, &LoopbackService::onEchoRequest);
    registerHandler<>(mRpc->rcv(), cEchoWithoutArgs, &LoopbackService::onEchoRequest_wo_Args);
    registerHandler<const std::string&, unsigned int>(mRpc->rcv(), cEchoMultiple,
                                                      &LoopbackService::onEchoMultipleRequest);
}

void LoopbackService::onShutdownBegin()
{
    Service::onShutdownBegin();
}

// Client operations ---------------------------------------------------------------------------

void LoopbackService::echo(const NoValue& onSuccess, const FailureCallback& onFailure)
{
    rpc(cEcho, "[]", middleware::resultDecoder(&LoopbackService::forewardSuccess, onSuccess, onFailure), onFailure);
}

void LoopbackService::echo(const std::string& text, const OneText& onSuccess, const FailureCallback& onFailure)
{
    rpc(cEcho, middleware::jsonParams(text),
        middleware::resultDecoder(&LoopbackService::forewardStringSuccess, onSuccess, onFailure), onFailure);
}

void LoopbackService::echo(
    const std::string& text1, const std::string& text2, const TwoTexts& onSuccess, const FailureCallback& onFailure)
{
    rpc(cEcho, middleware::jsonParams(text1, text2),
        middleware::resultDecoder(&LoopbackService::forwardTwoStringSuccess, onSuccess, onFailure), onFailure);
}

void LoopbackService::echo(const Map& values, const OneMap& onSuccess, const FailureCallback& onFailure)
{
    rpc(cEcho, middleware::jsonParams(values),
        middleware::resultDecoder(&LoopbackService::forwardHashMapSuccess, onSuccess, onFailure), onFailure);
}

void LoopbackService::echoMultiple(
    const std::string& text, unsigned int count, const OneText& onSuccess, const FailureCallback& onFailure)
{
    res(cEchoMultiple, middleware::jsonParams(text, count),
        middleware::lastingResultDecoder(&LoopbackService::forewardStringSuccess, onSuccess), onFailure);
}

void LoopbackService::echo2client(
    const std::string& location, const NoValue& onSuccess, const FailureCallback& onFailure)
{
    if (!mRpc)
        return;
    mRpc->rpc2client(middleware::Addr(location, cEchoWithoutArgs), "[]",
        middleware::resultDecoder(&LoopbackService::forewardSuccess, onSuccess, onFailure), onFailure);
}

void LoopbackService::rpc(const std::string& method, const std::string& params,
                          const RpcService::SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    if (mRpc)
        mRpc->rpc2server(method, params, onSuccess, onFailure);
}

void LoopbackService::res(const std::string& method, const std::string& params,
                          const RpcService::SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    if (mRpc)
        mRpc->res2server(method, params, onSuccess, onFailure);
}

void LoopbackService::forewardSuccess(const NoValue& onSuccess)
{
    if (onSuccess)
        onSuccess();
}

void LoopbackService::forewardStringSuccess(const std::string& text, const OneText& onSuccess)
{
    if (onSuccess)
        onSuccess(text);
}

void LoopbackService::forwardTwoStringSuccess(const std::string& text1, const std::string& text2,
                                              const TwoTexts& onSuccess)
{
    if (onSuccess)
        onSuccess(text1, text2);
}

void LoopbackService::forwardHashMapSuccess(const Map& values, const OneMap& onSuccess)
{
    if (onSuccess)
        onSuccess(values);
}

// Handlers ------------------------------------------------------------------------------------

void LoopbackService::onEchoRequest(const std::string& text, const RpcService::SuccessCallback& onSuccess,
                                    const FailureCallback&)
{
    onSuccess(middleware::jsonParams(text));
}

void LoopbackService::onEchoRequest_wo_Args(const RpcService::SuccessCallback& onSuccess, const FailureCallback&)
{
    onSuccess("[]");
}

void LoopbackService::onEchoMultipleRequest(const std::string& text, unsigned int count,
                                            const RpcService::SuccessCallback& onSuccess,
                                            const FailureCallback& onFailure)
{
    const std::string answer = middleware::jsonParams(text);
    // A peer that asks for many echoes of a long text would otherwise have gigabytes queued for
    // itself with one call of a few kilobytes.
    if (count > cMostEchoes || count * answer.size() > cMostEchoedBytes) {
        onFailure(hx::hx_WrongParameter);
        return;
    }
    for (unsigned int i = 0; i < count; ++i)
        onSuccess(answer);
    onFailure(hx::sl_EndOfStream);
}

} // namespace service
