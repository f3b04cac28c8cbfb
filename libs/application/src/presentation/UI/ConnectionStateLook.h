#pragma once
// What a connection-state display shows after a change of the desired connection, shared by
// the connection line and the settings pages' row: the icon, which kind of text, and the error
// kept on display. Once an error is shown it stays through the reconnect attempts (so that the
// reason of the first failure is not hidden) until the server connection is confirmed, or a
// stop (OFFLINE, NEED_USER_INPUT) replaces it with the current error; the no-internet error
// shows at once. The texts themselves belong to each display. Pure function.

#include "ErrorID.h"
#include "domainmodel/values/DomainEnumerations.h"

namespace presentation {

struct ConnectionStateLook {
    enum Icon { IconUnchanged, IconOnline, IconBusy, IconOffline };
    enum Text {
        TextUnchanged,
        TextWaiting,     // the waiting text, which also becomes the kept text
        TextKept,        // the kept text as it is
        TextError,       // the text of `error`, which also becomes the kept text
        TextRegistering, // the registration text; the kept text stays
        TextSuccess,     // the success text; the kept text becomes the waiting text
    };
    Icon icon = IconUnchanged;
    Text text = TextUnchanged;
    hx::ErrorID error = hx::NoError;
};

// `shownError` is the error on display; it is updated here.
ConnectionStateLook lookOfConnectionState(application::dm::CurrentOnlineState state, hx::ErrorID last,
                                          bool connectedToServer, hx::ErrorID* shownError);

} // namespace presentation
