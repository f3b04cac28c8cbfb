#include "remote_control/RemoteInputState.h"

namespace service {

void RemoteInputState::PressKey(remote_control::ControlKeyboardInterface& sink, int keyCode, unsigned x11,
                                unsigned unicode, bool synthetic)
{
    const auto held = mHeld.find(keyCode);
    if (held != mHeld.end() && held->second.mX11 != x11) {
        // The release goes out with this press's synthetic flag: it is this press that ends it.
        sink.onKeyEvent(remote_control::KeyboardAction(held->second.mX11, held->second.mUnicode, false, synthetic));
        held->second = {x11, unicode, synthetic};
    }
    sink.onKeyEvent(remote_control::KeyboardAction(x11, unicode, true, synthetic));
    if (held == mHeld.end())
        mHeld.emplace(keyCode, KeySymbol{x11, unicode, synthetic});
}

void RemoteInputState::ReleaseKey(remote_control::ControlKeyboardInterface& sink, int keyCode)
{
    const auto held = mHeld.find(keyCode);
    if (held == mHeld.end())
        return;
    const KeySymbol released = held->second;
    mHeld.erase(held);
    sendRelease(sink, released);
}

void RemoteInputState::ReleaseAllKeys(remote_control::ControlKeyboardInterface& sink)
{
    while (!mHeld.empty()) {
        const KeySymbol released = mHeld.begin()->second;
        mHeld.erase(mHeld.begin());
        sendRelease(sink, released);
    }
}

void RemoteInputState::sendRelease(remote_control::ControlKeyboardInterface& sink, const KeySymbol& held)
{
    sink.onKeyEvent(remote_control::KeyboardAction(held.mX11, held.mUnicode, false, held.mSynthetic));
}

} // namespace service
