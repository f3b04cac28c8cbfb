#pragma once
// A network connection service for tests: up or down as the test sets it (on the owner
// thread, where the change is announced), with the SOCKS5 proxy address the test gives.

#include "service/NetworkConnectionService.h"

namespace test_support {

class TestNetwork : public service::NetworkConnectionService {
public:
    explicit TestNetwork(bool connected = true, const sl::Url& socks5 = sl::Url()) : mConnected(connected), mSocks5(socks5) {}

    bool isConnected() const override { return mConnected; }
    sl::Url localSocks5_IP() const override { return mSocks5; }

    void setConnected(bool connected)
    {
        mConnected = connected;
        notifyChange();
    }

private:
    bool mConnected;
    sl::Url mSocks5;
};

} // namespace test_support
