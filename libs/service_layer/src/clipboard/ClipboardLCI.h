#pragma once
// The computer's own clipboard, the one the operating system shows to the user, as the home of
// the system clipboard object sees it: seven operations a platform provides, the local
// listeners it tells about changes, and a count of its operations still in progress that the
// object's destruction waits for. `create` answers the one instance of the process.
//
// Threads: the listener registry has its own recursive lock, so a listener may register or
// unregister listeners while it is being told. Destruction blocks until every counted
// operation has ended; the wait runs the destroying thread's queued calls, so an operation
// that ends by posting to that thread still finishes.

#include "ErrorID.h"
#include "clipboard/ClipboardFormats.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <functional>
#include <set>

namespace service {

class ClipboardRawData;

class ClipboardLCI : public hx::smart_ptr::Obj {
public:
    // A local listener; not owned and not counted, it leaves the registry before it dies.
    class IClipboardEvent {
    public:
        // The content changed; it can be read in these formats.
        virtual void onClipboardChanged(const SmartPtr<ClipboardLCI>& clipboard, const ClipboardFormatList& formats,
                                        unsigned int contentId)
        {
        }
        // The bytes of formats placed by reference and not delivered yet are needed.
        virtual void onClipboardRendering(const SmartPtr<ClipboardLCI>& clipboard, const ClipboardFormatList& formats,
                                          bool flag)
        {
        }
        // The clipboard no longer holds what was placed through this interface.
        virtual void onClipboardReleased(const SmartPtr<ClipboardLCI>& clipboard) {}

    protected:
        ~IClipboardEvent() = default;
    };

    // The platform's clipboard, one instance per process while any reference to it lives.
    static SmartPtr<ClipboardLCI> create();

    ClipboardLCI();
    ~ClipboardLCI() override;
    ClipboardLCI(const ClipboardLCI&) = delete;
    ClipboardLCI& operator=(const ClipboardLCI&) = delete;

    // A placement is always acquireClipboard, setClipboardData or setClipboardRef, then
    // releaseClipboard.
    virtual void acquireClipboard() = 0;
    virtual void releaseClipboard() = 0;
    virtual void setClipboardData(const ClipboardContentList& content) = 0;
    // Offers the format names only; their bytes are asked for through onClipboardRendering.
    virtual void setClipboardRef(const ClipboardFormatList& formats) = 0;
    virtual bool isClipboardOwner(unsigned int contentId) const = 0;
    virtual void getClipboardFormats(ClipboardFormatList& formats, unsigned int& contentId) = 0;
    // 0 when `data` holds the bytes of the format.
    virtual hx::ErrorID getClipboardData(ClipboardRawData& data, const std::string& format) = 0;

    bool hasPendingOperations() const;
    // A listener registered twice stays once; removing an absent one does nothing.
    void registerEvents(IClipboardEvent* listener);
    void unregisterEvents(IClipboardEvent* listener);

protected:
    // Counts the platform's operations in progress: one tick per running operation.
    hx::threading::CountableEvent& pendingOperations() { return *mPendingOperations; }
    // Tells every registered listener, in address order, under the registry's lock.
    void notifyListeners(const std::function<void(IClipboardEvent&)>& event);

private:
    using Registry = hx::threading::CreateLockableType<std::set<IClipboardEvent*>>;

    SmartPtr<hx::threading::CountableEvent> mPendingOperations;
    Registry mListeners;
};

} // namespace service
