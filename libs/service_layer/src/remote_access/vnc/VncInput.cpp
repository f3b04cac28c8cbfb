#include "remote_access/vnc/VncInput.h"

namespace service {

namespace {

void keepNothing(VncHeldInput&) {}

} // namespace

VncInput VncInput::key(uint32_t key, bool down)
{
    return {[key, down](VncHeldInput& held) { return std::vector<Message>{held.keySent(key, down)}; },
            [key, down](VncHeldInput& held) { held.keyUnsent(key, down); }};
}

VncInput VncInput::pointer(int x, int y, int mask)
{
    // A new attempt begins with no button held, so a dropped event leaves nothing to keep.
    return {[x, y, mask](VncHeldInput& held) { return std::vector<Message>{held.pointerSent(x, y, mask)}; },
            keepNothing};
}

VncInput VncInput::flush(std::optional<std::pair<int, int>> pointerAt)
{
    return {[pointerAt](VncHeldInput& held) {
                std::vector<Message> messages;
                // Sent first, the event without buttons is their release: the keys' releases
                // below then hold no second one at the last position sent.
                if (pointerAt)
                    messages.push_back(held.pointerSent(pointerAt->first, pointerAt->second, 0));
                for (Message& release : held.takeAllReleases())
                    messages.push_back(std::move(release));
                return messages;
            },
            [](VncHeldInput& held) { held.letGoAll(); }};
}

VncInput VncInput::plain(std::function<bool(vncclient::rfbClient*)> write)
{
    return {[write](VncHeldInput&) { return std::vector<Message>{{write, {}}}; }, keepNothing};
}

} // namespace service
