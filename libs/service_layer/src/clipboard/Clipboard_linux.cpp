#include "clipboard/Clipboard_linux.h"

namespace service {

namespace {

// The one instance, not owned: its holders own it.
Clipboard_linux* gSingleLinuxClipboard = nullptr;
hx::threading::Lockable& singleClipboardLock()
{
    static hx::threading::Lockable lock;
    return lock;
}

} // namespace

SmartPtr<ClipboardLCI> ClipboardLCI::create()
{
    hx::threading::LockableGuard guard(&singleClipboardLock());
    // An instance whose last reference is already gone is being destroyed: it is not handed
    // out again, a new one takes its place.
    if (gSingleLinuxClipboard && gSingleLinuxClipboard->tryRetain()) {
        SmartPtr<ClipboardLCI> shared(gSingleLinuxClipboard);
        gSingleLinuxClipboard->__rc_pure_dec();
        return shared;
    }
    gSingleLinuxClipboard = new Clipboard_linux;
    return SmartPtr<ClipboardLCI>(gSingleLinuxClipboard);
}

Clipboard_linux::~Clipboard_linux()
{
    disconnect_all();
    hx::threading::LockableGuard guard(&singleClipboardLock());
    if (gSingleLinuxClipboard == this)
        gSingleLinuxClipboard = nullptr;
}

hx::ErrorID Clipboard_linux::getClipboardData(ClipboardRawData&, const std::string&)
{
    return hx::hx_NotSupportedFeature;
}

} // namespace service
