#pragma once
// Tells its owner each time the client's connection to the server, once ONLINE, is lost (it
// goes CONNECTING, OFFLINE or needs the user's input). A question a supporter sent over that
// connection can take no answer any more: his call ended with it, and after a reconnect nobody
// waits for the answer. Without a desired connection in the repository it tells nothing. Lives
// on the thread of the desired connection (the main thread).

#include "delegate/CallBack.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

namespace application::dm {
class DesiredConnection;
}
namespace application::service {
class DO_Repository;
}

class ServerConnectionLoss : public hx::delegate::CallBack {
public:
    ServerConnectionLoss(application::service::DO_Repository& repository, const boost::function<void()>& lost);
    ~ServerConnectionLoss() override;
    ServerConnectionLoss(const ServerConnectionLoss&) = delete;
    ServerConnectionLoss& operator=(const ServerConnectionLoss&) = delete;

private:
    void onConnectionChanged();
    bool online() const;

    SmartPtr<application::dm::DesiredConnection> mConnection;
    boost::function<void()> mLost;
    bool mWasOnline = false;
};
