#pragma once
// A network connection service for tests: up or down as the test sets it, with the error it
// gives as the reason (on the owner thread, where the change is announced), and with the
// SOCKS5 proxy address the test gives. Port forwardings are recorded; the test answers them
// through the kept callbacks. The rest behaves like the local connection.

#include "service/LocalConnectionService.h"

#include <vector>

namespace test_support {

class TestNetwork : public service::LocalConnectionService {
public:
    explicit TestNetwork(bool connected = true, const sl::Url& socks5 = sl::Url()) : mConnected(connected), mSocks5(socks5) {}

    bool isConnected() const override { return mConnected; }
    hx::ErrorID lastError() const override { return mLastError; }
    sl::Url localSocks5_IP() const override { return mSocks5; }

    struct Forwarding {
        sl::Url url;
        std::string serverAddress;
        UrlCallback onSuccess;
        FailureCallback onFailure;
    };

    void addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                const FailureCallback& onFailure) override
    {
        localForwardings.push_back({url, std::string(), onSuccess, onFailure});
    }
    void addRemotePortForwarding(const sl::Url& url, const std::string& serverAddress, const UrlCallback& onSuccess,
                                 const FailureCallback& onFailure) override
    {
        remoteForwardings.push_back({url, serverAddress, onSuccess, onFailure});
    }

    std::vector<Forwarding> localForwardings;
    std::vector<Forwarding> remoteForwardings;

    void setSocks5(const sl::Url& socks5) { mSocks5 = socks5; }
    // The error is what the connection reports as the reason of its state.
    void setConnected(bool connected, hx::ErrorID error = hx::NoError)
    {
        mConnected = connected;
        mLastError = error;
        notifyChange();
    }

private:
    bool mConnected;
    hx::ErrorID mLastError = hx::NoError;
    sl::Url mSocks5;
};

} // namespace test_support
