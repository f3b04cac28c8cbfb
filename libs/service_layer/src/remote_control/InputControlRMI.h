#pragma once
// The input-control object, remote-object layer: the remote interface (three requests to the
// controlled computer, two events from it, each carrying the acting user's id first), the
// latest events taken in, and which user asked for what over which channel, so that the users
// of a lost channel can have their held input released. A recorder records the object as its
// mouse stream by subscribing to it.
//
// Threads: the object's reader/writer lock guards the bookkeeping; signals fire and calls are
// sent only after it has been released.

#include "recording/RecordingStreamSourceBase.h"
#include "remote_control/LocalInputControlInterface.h"

#include <map>
#include <string>

namespace service::remote_control {

class InputControlRMI : public recording::RecordingStreamSourceBase<LocalInputControlInterface> {
    SL_REFLECTED_CLASS(InputControlRMI, "service::remote_control::InputControlRMI")
public:
    using Base = recording::RecordingStreamSourceBase<LocalInputControlInterface>;
    // The channel id of a call made on this computer, not received.
    static constexpr int cLocalChannel = -2;
    // The own user id while the object has no RPC server yet.
    static constexpr const char* cUninitializedUser = "not_initalized";

    InputControlRMI() = default;
    explicit InputControlRMI(const hx::Empty& empty) : Base(empty) {}
    explicit InputControlRMI(const std::string& path) : Base(path) {}

    static void describe(sl::ClassDescription<InputControlRMI>& c);

    // The remote interface. Requests go to the object's home, events to its subscribers; none
    // is answered. A mouse request carries the action's creation time as ISO 8601 UTC text
    // with milliseconds.
    virtual void controlKeyboardRequest(const std::string& user, bool pressed, unsigned unicode, unsigned x11) = 0;
    virtual void controlMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position, int wheel,
                                     const std::string& time, const std::string& comment) = 0;
    virtual void flushStateRequest(const std::string& user) = 0;
    virtual void onControlKeyboardEvent(const std::string& user, bool pressed, unsigned unicode, unsigned x11) = 0;
    virtual void onControlMouseEvent(const std::string& user, MODIFIERS flags, hx::Point position, int wheel,
                                     MOUSE_SHAPE_NAME shape) = 0;

    MouseAction getMouse() const override;
    // The network address of the object's RPC server, or the last one learned.
    std::string getOwnUserId() const override;
    std::string getRequestingMouseUser() const override;
    std::string getRequestingKeyboardUser() const override;
    std::string getMouseUserEvent() const override;
    std::string getKeyboardUserEvent() const override;

    void controlKeyboard(const KeyboardAction& action) override;
    void controlMouse(const MouseAction& action) override;
    void flushState() override;

    // The user of the latest request, with the channel of the call being handled on this
    // thread (cLocalChannel outside a received call).
    void setRequestingMouseUser(const std::string& user);
    void setRequestingKeyboardUser(const std::string& user);
    // Forgets the user's requests and channel.
    void resetRequestingUser(const std::string& user);
    void resetRequestingMouseUser();
    void resetRequestingKeyboardUser();
    // Takes the event in and fires the matching signal.
    void setMouseEvent(const std::string& user, const MouseAction& action);
    void setKeyboardEvent(const std::string& user, const KeyboardAction& action);

    // The user whose latest request came over a lost channel has its held input released.
    void onSubscriberDisconnected(int channel, hx::ErrorID error) override;
    void getRecordingStreamSourceLCI(recording::RecordingStreamSourceLCI** out) override;

    // The channel of each user's latest request.
    std::map<std::string, int> requestingUserChannels() const;

private:
    void setRequestingUser(std::string& role, const std::string& user);

    mutable std::string mOwnUserId = cUninitializedUser;
    std::map<std::string, int> mRequestingUserChannels;
    std::string mRequestingMouseUser;
    std::string mRequestingKeyboardUser;
    std::string mKeyboardEventUser;
    std::string mMouseEventUser;
    MouseAction mLastMouseAction;
    KeyboardAction mLastKeyboardAction;
};

} // namespace service::remote_control
