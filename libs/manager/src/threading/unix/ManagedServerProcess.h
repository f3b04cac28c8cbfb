#pragma once
// The listening address of a managed child program that serves connections: the interface
// text and the port it is told to listen on.

#include <string>

namespace hx::threading {

class ManagedServerProcess {
public:
    virtual ~ManagedServerProcess() = default;

    virtual void setListeningAddress(const std::string& interfaceText, int port)
    {
        mInterface = interfaceText;
        mPort = port;
    }
    virtual std::string interface() const { return mInterface; }
    virtual int port() const { return mPort; }

protected:
    std::string mInterface = "127.0.0.1";
    int mPort = 0;
};

} // namespace hx::threading
