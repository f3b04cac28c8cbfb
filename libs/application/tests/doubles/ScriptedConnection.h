#pragma once
// A server connection for the tests of the desired connection: records every connect (with
// its arguments and callbacks), disconnect and cache clearing, and reports whatever state and
// last error the test scripts; fail() ends the last connect through its failure callback, as
// the real service does on its owner thread.

#include "service/LocalConnectionService.h"

#include <string>
#include <vector>

namespace test_support {

class ScriptedConnection : public ::service::LocalConnectionService {
public:
    struct Connect {
        sl::Url_w_SSH_Auth server;
        ::service::ProxySettings proxy;
        ::service::ProxySettings alternativeProxy;
        SuccessCallback success;
        FailureCallback failure;
    };

    void connect(const sl::Url_w_SSH_Auth& server, const ::service::ProxySettings& proxy,
                 const ::service::ProxySettings& alternativeProxy, const SuccessCallback& onSuccess,
                 const FailureCallback& onFailure) override
    {
        connects.push_back({server, proxy, alternativeProxy, onSuccess, onFailure});
        log.push_back("connect");
        connecting = true;
        connected = false;
    }
    void disconnect() override
    {
        ++disconnects;
        log.push_back("disconnect");
        connecting = connected = false;
    }
    void clearRoutingCache() override { log.push_back("clear cache"); }

    bool isConnected() const override { return connected; }
    bool isConnecting() const override { return connecting; }
    hx::ErrorID lastError() const override { return error; }
    ::service::ProxySettings lastUsedProxy() const override { return usedProxy; }

    // The last connect fails with the code: state and last error first, then the callback.
    void fail(hx::ErrorID code)
    {
        connecting = connected = false;
        error = code;
        if (!connects.empty() && connects.back().failure)
            connects.back().failure(code);
    }
    void succeed()
    {
        connecting = false;
        connected = true;
        error = hx::NoError;
        notifyChange();
    }

    std::vector<Connect> connects;
    int disconnects = 0;
    std::vector<std::string> log; // "connect", "disconnect", "clear cache" in call order
    bool connecting = false;
    bool connected = false;
    hx::ErrorID error = hx::NoError;
    ::service::ProxySettings usedProxy;
};

} // namespace test_support
