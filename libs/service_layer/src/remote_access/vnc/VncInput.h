#pragma once
// One input of the supporter on its way to the screen a VNC viewer shows, with what it does to
// what the screen holds pressed. Its effect counts once the connection thread takes it for
// sending, since then it goes, unless the socket fails to take a release; input dropped unsent
// (the attempt failed, the connection broke off or was stopped) leaves only what the view meant
// by it, for the screen's next connection.

#include "remote_access/vnc/VncHeldInput.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace service {

struct VncInput {
    using Message = VncHeldInput::Message;

    // A key pressed or released.
    static VncInput key(uint32_t key, bool down);
    // A pointer event with the buttons it holds, in frame-buffer pixels.
    static VncInput pointer(int x, int y, int mask);
    // The view lets everything go: a pointer event without buttons where the view's pointer last
    // stood, when it stood on this screen, and the key-ups of the keys the screen holds then.
    static VncInput flush(std::optional<std::pair<int, int>> pointerAt);
    // A message that holds nothing, such as cut text: `write` tells whether it went.
    static VncInput plain(std::function<bool(vncclient::rfbClient*)> write);

    // Records the input's effect on what the screen holds and gives the messages that carry it.
    std::function<std::vector<Message>(VncHeldInput&)> take;
    // Records what the view meant by input that never went.
    std::function<void(VncHeldInput&)> drop;
};

} // namespace service
