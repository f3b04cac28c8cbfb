#pragma once
// The echo service of the server connection. It answers "loopback::echo" (its first text),
// "loopback::echo_wo_args" (nothing) and "loopback::echoMultiple" (the text count times, then
// sl_EndOfStream; counts above 1000, or answers of more than 1 MiB together, are refused with
// hx_WrongParameter at once) on the RPC service's receiver, and sends echoes to the server or
// to another client. The keep-alive calls its argument-less echo. Lives on the main thread
// with the RPC service.

#include "rpc/RpcService.h"

#include <boost/function.hpp>

#include <cstddef>
#include <map>
#include <string>

namespace service {

class LoopbackService : public Service {
public:
    static constexpr const char* cTypeName = "LoopbackService";
    static constexpr unsigned int cMostEchoes = 1000;
    // All answers of one "loopback::echoMultiple" together: they are queued for the peer at once.
    static constexpr size_t cMostEchoedBytes = 1u << 20;

    using FailureCallback = RpcService::FailureCallback;
    using Map = std::map<std::string, std::string>;
    using NoValue = boost::function<void()>;
    using OneText = boost::function<void(const std::string&)>;
    using TwoTexts = boost::function<void(const std::string&, const std::string&)>;
    using OneMap = boost::function<void(const Map&)>;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void echo(const NoValue& onSuccess, const FailureCallback& onFailure);
    void echo(const std::string& text, const OneText& onSuccess, const FailureCallback& onFailure);
    void echo(const std::string& text1, const std::string& text2, const TwoTexts& onSuccess,
              const FailureCallback& onFailure);
    void echo(const Map& values, const OneMap& onSuccess, const FailureCallback& onFailure);
    // One success per answer, then sl_EndOfStream as the failure that ends the stream.
    void echoMultiple(const std::string& text, unsigned int count, const OneText& onSuccess,
                      const FailureCallback& onFailure);
    // "loopback::echo_wo_args" to the endpoint bound under location.
    void echo2client(const std::string& location, const NoValue& onSuccess, const FailureCallback& onFailure);
    void rpc(const std::string& method, const std::string& params, const RpcService::SuccessCallback& onSuccess,
             const FailureCallback& onFailure);
    void res(const std::string& method, const std::string& params, const RpcService::SuccessCallback& onSuccess,
             const FailureCallback& onFailure);

    // The handlers of incoming calls; they use no state of the service.
    static void onEchoRequest(const std::string& text, const RpcService::SuccessCallback& onSuccess,
                              const FailureCallback& onFailure);
    static void onEchoRequest_wo_Args(const RpcService::SuccessCallback& onSuccess, const FailureCallback& onFailure);
    static void onEchoMultipleRequest(const std::string& text, unsigned int count,
                                      const RpcService::SuccessCallback& onSuccess, const FailureCallback& onFailure);

private:
    static void forewardSuccess(const NoValue& onSuccess);
    static void forewardStringSuccess(const std::string& text, const OneText& onSuccess);
    static void forwardTwoStringSuccess(const std::string& text1, const std::string& text2, const TwoTexts& onSuccess);
    static void forwardHashMapSuccess(const Map& values, const OneMap& onSuccess);

    SmartPtr<RpcService> mRpc;
};

} // namespace service
