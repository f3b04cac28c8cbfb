#pragma once
// One viewer connection to a presented screen: the shared screen with its remote control, the
// system clipboard and the pointer of the presenting session, each reached by its URL. The
// implementation is chosen by the URL's scheme; a call with the URL already connected leaves
// that connection in place. Made by the remote-access client service and held by the
// remote-access object and its viewer window, on the main thread.

#include "transport/Url.h"

namespace service {

class RemoteAccessEndpoint {
public:
    virtual ~RemoteAccessEndpoint() = default;

    virtual void connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl) = 0;
    virtual void connectClipboard(const sl::Url& clipboard) = 0;
    virtual void connectPointerMouse(const sl::Url& pointerMouse) = 0;
    // Ends every connection of the endpoint; nothing else.
    virtual void disconnectAll() = 0;
};

} // namespace service
