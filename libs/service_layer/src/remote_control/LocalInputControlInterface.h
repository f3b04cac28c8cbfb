#pragma once
// The input-control object as the viewer sees it: the object through which a viewer steers the
// keyboard and mouse of a remote computer and learns what the keyboard and pointer do there.
// The viewer endpoint holds it only through this interface; the object behind it is the proxy
// of the controlled computer's input-control object.
//
// User ids name the users on whose behalf input travels: a side's own user id is the network
// address of the RPC server that publishes its object.
//
// Threads: the entry points run on the viewer's user-interface thread; the signals fire where
// the RPC server delivers the object's events, after the object's lock has been released.

#include "presentation/IExternizable.h"
#include "remote_access/RemoteControlActions.h"

#include <string>

namespace service::remote_control {

class LocalInputControlInterface : public sl::IExternizable {
    SL_REFLECTED_CLASS(LocalInputControlInterface, "service::remote_control::LocalInputControlInterface")
public:
    using KeyboardEvent = hx::delegate::signal1<const KeyboardAction&, void>;
    using MouseEvent = hx::delegate::signal1<const MouseAction&, void>;

    LocalInputControlInterface() = default;
    explicit LocalInputControlInterface(const hx::Empty& empty) : IExternizable(empty) {}
    explicit LocalInputControlInterface(const std::string& path) : IExternizable(path) {}

    static void describe(sl::ClassDescription<LocalInputControlInterface>& c);

    // Fired whenever the object's home is reached or lost.
    virtual hx::delegate::signal0<>& getSubscribtionStateChangeEvent() { return mSubscribtionStateChangeEvent; }

    // The latest mouse event taken in.
    virtual MouseAction getMouse() const = 0;
    virtual std::string getOwnUserId() const = 0;
    // The users of the latest mouse and keyboard requests, and those that came with the
    // latest mouse and keyboard events.
    virtual std::string getRequestingMouseUser() const = 0;
    virtual std::string getRequestingKeyboardUser() const = 0;
    virtual std::string getMouseUserEvent() const = 0;
    virtual std::string getKeyboardUserEvent() const = 0;

    // The user's input, sent on behalf of this side's own user.
    virtual void controlKeyboard(const KeyboardAction& action) = 0;
    virtual void controlMouse(const MouseAction& action) = 0;
    // Releases everything this side's user still holds on the controlled computer.
    virtual void flushState() = 0;

    // Stores the object itself: the viewer finds the interface of an object it created by type
    // name through this record entry.
    void getLocalInputControlInterface(LocalInputControlInterface** out);

    void onObjectHomeConnected() override;
    void onObjectHomeDisconnected(hx::ErrorID error) override;

    // Fired once for every keyboard event and every mouse event the object takes in.
    KeyboardEvent mKeyboardEvent;
    MouseEvent mMouseEvent;

private:
    hx::delegate::signal0<> mSubscribtionStateChangeEvent;
};

} // namespace service::remote_control
