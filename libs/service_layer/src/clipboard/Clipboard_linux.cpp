#include "clipboard/Clipboard_linux.h"

#include "tools/NeverDestroyed.h"

namespace service {

namespace {

// The one instance, not owned: its holders own it.
Clipboard_linux* gSingleLinuxClipboard = nullptr;
// Never destroyed: a remote clipboard's server lets go of the clipboard when it is destroyed,
// which may happen on the thread that loses its channel while exit destroys the statics.
hx::threading::Lockable& singleClipboardLock()
{
    static hx::tools::NeverDestroyed<hx::threading::Lockable> lock;
    return lock.value;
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
