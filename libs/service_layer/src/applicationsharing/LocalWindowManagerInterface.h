#pragma once
// The window manager of a presented screen as the rest of the program sees it: the viewer
// reaches its local window-manager object through this interface alone. Every operation has a
// harmless default, so that each layer of a window manager overrides only what it provides;
// an object that provides nothing paints nothing, shows no monitors and never fires its
// signals. The capturing and window-list operations belong to a presenting side, which this
// platform does not have: no class here overrides them.
//
// Threads: the connection hooks run where the remote-object layer changes the object's
// subscription state; the default signals, monitor list and region are process-wide objects
// made on first use and kept until the process ends.

#include "ErrorID.h"
#include "delegate/Signals.h"
#include "graphic/Geometry.h"
#include "presentation/IExternizable.h"
#include "smart_ptr/SmartPtr.h"

#include <atomic>
#include <list>
#include <string>
#include <vector>

namespace hx {
class Bitmap;
class Region;
namespace io {
class File;
}
} // namespace hx

namespace service {

namespace remote_control {
class MouseAction;
}

class LocalWindowManagerInterface : public sl::IExternizable {
    SL_REFLECTED_CLASS(LocalWindowManagerInterface, "service::LocalWindowManagerInterface")
public:
    using ReplaceBitmapEvent = hx::delegate::signal2<const SmartPtr<hx::Bitmap>&, const hx::Rect&>;
    using InvalidRegionEvent = hx::delegate::signal1<const SmartPtr<hx::Region>&>;
    using MonitorList = std::vector<hx::Rect>;

    // While true, every painted content marks the areas of its recent updates. Nothing in the
    // program sets it: it is a developer's switch (tests set it).
    static std::atomic<bool> gShowingUpdates;

    LocalWindowManagerInterface() = default;
    explicit LocalWindowManagerInterface(const hx::Empty& empty) : IExternizable(empty) {}
    explicit LocalWindowManagerInterface(const std::string& path) : IExternizable(path) {}

    static void describe(sl::ClassDescription<LocalWindowManagerInterface>& c);
    // The interface of a window-manager object the caller knows only as remotable object;
    // null for any other object. The viewer finds it in this class's record.
    static LocalWindowManagerInterface* getLocalWindowManagerInterface(sl::IExternizable* object);

    using sl::ISerializable::equals;
    virtual bool equals(const LocalWindowManagerInterface& other) const = 0;

    virtual bool isClient() const { return false; }
    virtual bool isServer() const { return false; }
    // Fired when the connection to the object's home comes or goes.
    virtual hx::delegate::signal0<>& getSubscribtionStateChangeEvent() { return mSubscribtionStateChangeEvent; }

    // Painting: the desktop bitmap the viewer shows and the changes it repaints from.
    virtual hx::ErrorID HasPaintingAbilities() const { return hx::dl_ServiceNotSupported; }
    virtual hx::ErrorID InsertSnapshot(hx::io::File& file) { return hx::dl_ServiceNotSupported; }
    virtual ReplaceBitmapEvent& GetReplaceBitmapEvent();
    virtual InvalidRegionEvent& GetInvalidRegionEvent();
    virtual hx::delegate::signal0<>& getChangedViewEvent();
    virtual SmartPtr<hx::Bitmap> GetBitmap();
    virtual hx::Point getViewOffset() const { return hx::Point(0, 0); }
    virtual void Paint(hx::Bitmap& target, int flags) {}
    virtual void OnPaintMouse(const remote_control::MouseAction& action) {}
    virtual void PausePaint(bool pause) {}
    virtual bool IsPaintPausing() const { return false; }

    // The presented screen's monitors; the viewer reads them under the object's write lock.
    virtual const hx::Region& getVisibleMonitorRegion() const;
    virtual const MonitorList& getMonitorList() const;

    virtual bool HasRecordingAbilities() const { return false; }

    // Capturing and window list of a presenting side. An object that cannot capture says so
    // instead of answering success.
    virtual hx::ErrorID HasCapturingAbilities() const { return hx::dl_ServiceNotSupported; }
    virtual hx::ErrorID ActivateVisualGrabbing(bool activate) { return hx::dl_ServiceNotSupported; }
    virtual hx::ErrorID PauseVisualGrabbing(bool pause) { return hx::dl_ServiceNotSupported; }
    virtual void SetVisibleMonitorRegion(const hx::Region& region) {}
    virtual void RefreshFocusedWindow() {}
    virtual bool IsGrabbing() const { return false; }
    virtual bool IsGrabbingPausing() const { return false; }
    virtual bool IsGrabbingPausingByUser() const { return false; }
    virtual void GetWindowList(std::list<unsigned int>& windows) const {}

    // The connection to the object's home, as the last hook call left it.
    bool isHomeConnected() const { return mHomeConnected.load(); }
    hx::ErrorID getLastDisconnectError() const { return mLastDisconnectError.load(); }

    void onObjectHomeConnected() override;
    void onObjectHomeDisconnected(hx::ErrorID error) override;

private:
    hx::delegate::signal0<> mSubscribtionStateChangeEvent;
    std::atomic<bool> mHomeConnected{false};
    std::atomic<hx::ErrorID> mLastDisconnectError{hx::NoError};
};

} // namespace service
