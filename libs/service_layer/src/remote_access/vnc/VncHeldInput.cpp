#include "remote_access/vnc/VncHeldInput.h"

namespace service {

namespace {

VncHeldInput::Message keyRelease(uint32_t key)
{
    return [key](vncclient::rfbClient* client) { vncclient::SendKeyEvent(client, key, vncclient::rfbFalse); };
}

} // namespace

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
}

std::vector<VncHeldInput::Message> VncHeldInput::takeReleasesLetGo()
{
    std::vector<Message> releases;
    for (auto held = mKeys.begin(); held != mKeys.end();) {
        if (!held->second) {
            ++held;
            continue;
        }
        releases.push_back(keyRelease(held->first));
        held = mKeys.erase(held);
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
}

} // namespace service
