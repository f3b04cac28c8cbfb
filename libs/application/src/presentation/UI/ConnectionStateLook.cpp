#include "presentation/UI/ConnectionStateLook.h"

namespace presentation {

ConnectionStateLook lookOfConnectionState(application::dm::CurrentOnlineState state, hx::ErrorID last,
                                          bool connectedToServer, hx::ErrorID* shownError)
{
    using Look = ConnectionStateLook;
    switch (state) {
    case application::dm::OFFLINE:
        if (last == hx::NoError)
            return {Look::IconOffline, Look::TextWaiting, hx::NoError};
        *shownError = last;
        return {Look::IconOffline, Look::TextError, last};
    case application::dm::CONNECTING:
        if (last != hx::sl_NotConnectedToInternet && *shownError == hx::NoError)
            return {Look::IconBusy, Look::TextKept, hx::NoError};
        hx::merge(shownError, last);
        return {Look::IconOffline, Look::TextError, *shownError};
    case application::dm::ONLINE:
        if (!connectedToServer)
            return {Look::IconBusy, Look::TextRegistering, hx::NoError};
        *shownError = hx::NoError;
        return {Look::IconOnline, Look::TextSuccess, hx::NoError};
    case application::dm::NEED_USER_INPUT:
        *shownError = last;
        return {Look::IconOffline, Look::TextError, last};
    default:
        return {};
    }
}

} // namespace presentation
