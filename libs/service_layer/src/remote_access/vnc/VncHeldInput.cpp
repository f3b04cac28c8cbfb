#include "remote_access/vnc/VncHeldInput.h"

namespace service {

VncHeldInput::Message VncHeldInput::keyEvent(uint32_t key, bool down)
{
    return [key, down](vncclient::rfbClient* client) {
        vncclient::SendKeyEvent(client, key, down ? vncclient::rfbTrue : vncclient::rfbFalse);
    };
}

VncHeldInput::Message VncHeldInput::pointerEvent(int x, int y, int mask)
{
    return [x, y, mask](vncclient::rfbClient* client) { vncclient::SendPointerEvent(client, x, y, mask); };
}

void VncHeldInput::pointerSent(int x, int y, int mask)
{
    mButtons = mask;
    mPointerX = x;
    mPointerY = y;
    mButtonsLetGo = false;
}

void VncHeldInput::keySent(uint32_t key, bool down)
{
    if (down)
        mKeys[key] = false;
    else
        mKeys.erase(key);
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
        releases.push_back(pointerEvent(mPointerX, mPointerY, 0));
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
