#pragma once
// What the supporter's input holds pressed on the screen a VNC viewer shows: the keys and the
// pointer's buttons whose presses the connection thread took for sending there, and whose
// releases it has not. A VNC server releases nothing by itself, not even when its viewer goes,
// so each stays pressed on the presenter's display until its release is sent. They are kept over
// a connection to the screen that broke off, since the screen still holds them; one the view has
// let go (by its release or a flush) while no connection could take the release is marked, so
// that the next handshake with the same screen releases it. So is a release whose bytes the
// socket did not take as it failed: sending a release twice is harmless, leaving one out is not.
//
// Threads: one at a time, handed over with the connection attempt: its mailbox keeps the record,
// under its lock, while the attempt runs, and the endpoint's owner thread between attempts.

#include "rfb/rfbclient.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace service {

class VncHeldInput {
public:
    // One message to the screen: `write` tells whether the socket took all of its bytes, and
    // when it did not, `lost` (if any) marks what the screen then still holds.
    struct Message {
        std::function<bool(vncclient::rfbClient*)> write;
        std::function<void(VncHeldInput&)> lost;
    };

    // The key goes to the screen pressed or released.
    Message keySent(uint32_t key, bool down);
    // The view gave the key while no connection could take it: a held key let go waits for its
    // release, one pressed again is held again. A key the screen never saw pressed stays unheld.
    void keyUnsent(uint32_t key, bool down);

    // A pointer event goes to the screen: its buttons are held there, where it stood, until the
    // next one; their release goes there too.
    Message pointerSent(int x, int y, int mask);

    // The view lets everything go, as at a flush.
    void letGoAll();
    // The view holds no button any more, as at the start of a connection.
    void letGoButtons();
    // The releases of what the view has let go, which then counts as released.
    std::vector<Message> takeReleasesLetGo();
    // The releases of all that is held, which then counts as released.
    std::vector<Message> takeAllReleases();
    // Another screen holds none of it.
    void forget();

private:
    static Message keyEvent(uint32_t key, bool down);
    // `released`: the buttons held before that the event lets go.
    static Message pointerEvent(int x, int y, int mask, int released);
    // The screen missed the release: it still holds what it releases, which the view let go.
    void keyReleaseLost(uint32_t key);
    void buttonsReleaseLost(int released);

    // Each held key with whether the view has let it go.
    std::map<uint32_t, bool> mKeys;
    // The buttons of the last pointer event sent, where it stood on the screen, and whether the
    // view has let them go.
    int mButtons = 0;
    int mPointerX = 0;
    int mPointerY = 0;
    bool mButtonsLetGo = false;
};

} // namespace service
