#pragma once
// The pictures of the client's views (":/client/", ":/shared/"), registered once by the first
// view that needs them: a static library's own initialiser might be dropped by the linker.
#include <QtGlobal>

inline void initClientViewResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(client_start_view);
        return true;
    }();
    (void)registered;
}
