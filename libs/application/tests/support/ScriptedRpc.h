#pragma once
// An RPC service for the domain-model tests that records every call to the server (method,
// JSON parameters, callbacks) and lets the test answer them, with a home name and a connected
// state the test switches (each switch announced as the service's change). Its server time is
// the zero time until the test answers one; from then on it follows the process clock, so the
// test clock moves it as it moves the real service's. Lives on the test's worker thread like
// the services it stands in for. Beside it, the quoting of a text in the store's answers.

#include "ErrorID.h"
#include "middleware/common/RpcReceiver.h"
#include "rpc/RpcService.h"
#include "time/Clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

// A text as a JSON string, as the store's answers carry keys and values.
inline std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

class ScriptedRpc : public service::RpcService {
public:
    struct Call {
        std::string method;
        std::string params;
        SuccessCallback success;
        FailureCallback failure;
    };

    void rpc2server(const std::string& method, const std::string& params, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure) override
    {
        calls.push_back({method, params, onSuccess, onFailure});
    }
    void res2server(const std::string& method, const std::string& params, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure) override
    {
        calls.push_back({method, params, onSuccess, onFailure});
    }
    // Recorded as "method subject".
    void endRes2server(const std::string& method, const std::string& subject) override
    {
        endedRes.push_back(method + " " + subject);
    }
    void rpc2client(const service::middleware::Addr& addr, const std::string& params, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure) override
    {
        clientCalls.push_back({addr.addr(), params, onSuccess, onFailure});
    }
    // Recorded with "res " before the address.
    void res2client(const service::middleware::Addr& addr, const std::string& params, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure) override
    {
        clientCalls.push_back({"res " + addr.addr(), params, onSuccess, onFailure});
    }
    bool isConnecting() const override { return false; }
    bool isConnected() const override { return connected; }
    const std::string& home() const override { return homeName; }
    hx::time::DateTime currentServerTime() const override
    {
        if (!mServerTimeKnown)
            return {};
        const int64_t total = static_cast<int64_t>(hx::time::time_ms()) + mServerTimeOffsetMs;
        hx::time::DateTime now;
        now.seconds = total / 1000;
        now.milliseconds = static_cast<uint32_t>(total % 1000);
        return now;
    }
    hx::time::DateTime connectServerTime() const override { return {}; }
    uint32_t sentMsgs() const override { return 0; }
    uint32_t recMsgs() const override { return 0; }
    void setTimeOutMs(unsigned int) override {}
    service::middleware::RpcReceiver& rcv() override { return mReceiver; }

    void setConnected(bool now)
    {
        connected = now;
        notifyChange();
    }
    // The server's answer to the time question: now is that time.
    void answerServerTime(const hx::time::DateTime& now)
    {
        mServerTimeKnown = true;
        mServerTimeOffsetMs = now.seconds * 1000 + now.milliseconds - static_cast<int64_t>(hx::time::time_ms());
    }
    // Answers every subscription of the record at the address so far: with the record of an
    // object of the type that is online at its home, or with the error.
    void answerSubscriptions(const std::string& address, const std::string& type, hx::ErrorID error = hx::NoError)
    {
        for (Call& call : calls) {
            if (call.method != "kvs::subscribe" || call.params != "[\"" + address + "\"]")
                continue;
            if (error == hx::NoError)
                call.success(R"([[["$home","HOME_ONLINE"],["$type",")" + type + R"("],["$value","[]"]]])");
            else
                call.failure(error);
        }
    }
    // How often the record at the address was subscribed.
    size_t subscriptions(const std::string& address) const
    {
        size_t asked = 0;
        for (const Call& call : calls)
            asked += call.method == "kvs::subscribe" && call.params == "[\"" + address + "\"]";
        return asked;
    }
    // "method params" of every call from index on, the "kvs::" prefix left out.
    std::vector<std::string> sent(size_t from = 0) const
    {
        std::vector<std::string> texts;
        for (size_t i = from; i < calls.size(); ++i)
            texts.push_back(calls[i].method.substr(calls[i].method.find("::") + 2) + " " + calls[i].params);
        return texts;
    }

    std::vector<Call> calls;
    // Calls to other clients' objects; method is the address text.
    std::vector<Call> clientCalls;
    std::vector<std::string> endedRes;
    bool connected = true;
    std::string homeName = "H";

private:
    service::middleware::RpcReceiver mReceiver;
    bool mServerTimeKnown = false;
    int64_t mServerTimeOffsetMs = 0;
};

} // namespace test_support
