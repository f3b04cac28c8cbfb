#include "remote_access/vnc/VncHeldInput.h"

namespace service {

VncHeldInput::Message VncHeldInput::keyEvent(uint32_t key, bool down)
{
    Message message{[key, down](vncclient::rfbClient* client) {
                        return vncclient::SendKeyEvent(client, key, down ? vncclient::rfbTrue : vncclient::rfbFalse) !=
                               vncclient::rfbFalse;
                    },
                    {}};
    // A press the screen missed leaves the key held in the record: its key-up goes anyway.
    if (!down)
        message.lost = [key](VncHeldInput& held) { held.keyReleaseLost(key); };
    return message;
}

VncHeldInput::Message VncHeldInput::pointerEvent(int x, int y, int mask, int released)
{
    Message message{[x, y, mask](vncclient::rfbClient* client) {
                        return vncclient::SendPointerEvent(client, x, y, mask) != vncclient::rfbFalse;
                    },
                    {}};
    if (released != 0)
        message.lost = [released](VncHeldInput& held) { held.buttonsReleaseLost(released); };
    return message;
}

VncHeldInput::Message VncHeldInput::pointerSent(int x, int y, int mask)
{
    const int released = mButtons & ~mask;
    mButtons = mask;
    mPointerX = x;
    mPointerY = y;
    mButtonsLetGo = false;
    return pointerEvent(x, y, mask, released);
}

VncHeldInput::Message VncHeldInput::keySent(uint32_t key, bool down)
{
    if (down)
        mKeys[key] = false;
    else
        mKeys.erase(key);
    return keyEvent(key, down);
}

void VncHeldInput::keyReleaseLost(uint32_t key)
{
    // Pressed again since, it is held by the view.
    mKeys.emplace(key, true);
}

void VncHeldInput::buttonsReleaseLost(int released)
{
    mButtons |= released;
    mButtonsLetGo = true;
}

void VncHeldInput::keyUnsent(uint32_t key, bool down)
{
    if (const auto held = mKeys.find(key); held != mKeys.end())
        held->second = !down;
}

void VncHeldInput::letGoAll()
{
    for (auto& held : mKeys)
        held.second = true;
    letGoButtons();
}

void VncHeldInput::letGoButtons()
{
    mButtonsLetGo = mButtons != 0;
}

std::vector<VncHeldInput::Message> VncHeldInput::takeReleasesLetGo()
{
    std::vector<Message> releases;
    for (auto held = mKeys.begin(); held != mKeys.end();) {
        if (!held->second) {
            ++held;
            continue;
        }
        releases.push_back(keyEvent(held->first, false));
        held = mKeys.erase(held);
    }
    if (mButtonsLetGo) {
        // Only where the pointer stood on this screen: another one's pointer stays where it is.
        releases.push_back(pointerEvent(mPointerX, mPointerY, 0, mButtons));
        mButtons = 0;
        mButtonsLetGo = false;
    }
    return releases;
}

std::vector<VncHeldInput::Message> VncHeldInput::takeAllReleases()
{
    letGoAll();
    return takeReleasesLetGo();
}

void VncHeldInput::forget()
{
    mKeys.clear();
    mButtons = 0;
    mButtonsLetGo = false;
}

} // namespace service
