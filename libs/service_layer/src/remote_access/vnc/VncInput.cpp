#include "remote_access/vnc/VncInput.h"

namespace service {

namespace {

void keepNothing(VncHeldInput&) {}

} // namespace

VncInput VncInput::key(uint32_t key, bool down)
{
    return {[key, down](VncHeldInput& held) {
                held.keySent(key, down);
                return std::vector<Message>{VncHeldInput::keyEvent(key, down)};
            },
            [key, down](VncHeldInput& held) { held.keyUnsent(key, down); }};
}

VncInput VncInput::pointer(int x, int y, int mask)
{
    // A new attempt begins with no button held, so a dropped event leaves nothing to keep.
    return {[x, y, mask](VncHeldInput& held) {
                held.pointerSent(x, y, mask);
                return std::vector<Message>{VncHeldInput::pointerEvent(x, y, mask)};
            },
            keepNothing};
}

VncInput VncInput::flush(std::optional<std::pair<int, int>> pointerAt)
{
    return {[pointerAt](VncHeldInput& held) {
                std::vector<Message> messages;
                // Sent first, the event without buttons is their release: the keys' releases
                // below then hold no second one at the last position sent.
                if (pointerAt) {
                    held.pointerSent(pointerAt->first, pointerAt->second, 0);
                    messages.push_back(VncHeldInput::pointerEvent(pointerAt->first, pointerAt->second, 0));
                }
                for (Message& release : held.takeAllReleases())
                    messages.push_back(std::move(release));
                return messages;
            },
            [](VncHeldInput& held) { held.letGoAll(); }};
}

VncInput VncInput::plain(Message message)
{
    return {[message](VncHeldInput&) { return std::vector<Message>{message}; }, keepNothing};
}

} // namespace service
