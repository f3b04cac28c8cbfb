#pragma once
// One top-level window of the shared desktop as the window model sees it, the kinds of change
// a window list announces, and the list itself. Platforms provide the concrete windows and
// lists; what is common to all of them lives here: the visibility rule and the text forms.

#include "EnumNames.h"
#include "delegate/Signals.h"
#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <string>

namespace service {

class TopLevelWindowInfo : public hx::smart_ptr::Obj {
public:
    // Bit flags; a list announces one kind per event.
    enum WindowChange : int32_t {
        NoChange = 0,
        CreatedWindow = 0x1,
        RemovedWindow = 0x2,
        CreatedApplication = 0x4,
        RemovedApplication = 0x8,
        ChangedPosition = 0x10,
        ChangedRegion = 0x20,
        ChangedContent = 0x40,
        ChangedZValue = 0x80,
        ChangedTitle = 0x100,
        ChangedTransparency = 0x200,
        ChangedBackground = 0x400,
        EnterSizeMove = 0x800,
        ExitSizeMove = 0x1000,
        ChangedFocus = 0x2000,
        ChangedVisibility = 0x4000,
        ChangedWindowType = 0x8000,
        ChangedWorkspace = 0x10000,
        ChangedMemorySize = 0x20000,
        FilesDroped = 0x40000,
        StartUpdateSeq = 0x80000,
        StopUpdateSeq = 0x100000,
        ChangedWindowProperties = ChangedPosition | ChangedRegion | ChangedZValue | ChangedTitle |
                                  ChangedTransparency | ChangedBackground | ChangedWindowType,
        AllChanged = 0x1ffff // CreatedWindow through ChangedWorkspace
    };

    // Handles that stand for no real window of the system.
    static bool isFakedWindowHandle(unsigned handle) { return handle == 0xFFFFFFFD || handle == 0xFFFFFFFE; }
    // A stand-alone window of the platform for the handle, a fake desktop window.
    static SmartPtr<TopLevelWindowInfo> Create(unsigned handle);

    virtual void Update(int reason) = 0;
    // toString(), then the system handle and the z value.
    virtual std::string toStringComplete() const;
    // Name, desktop, display area and visibility.
    virtual std::string toStringShort() const;
    // Name, desktop, file, class, capturing, display area, position, transparency and type.
    virtual std::string toString() const;
    virtual void SetSyntheticColor(unsigned color) = 0;
    virtual std::string GetFileName() const = 0;
    virtual const std::string& GetDesktopName() const = 0;
    virtual const std::string& GetWindowName() const = 0;
    virtual const std::string& GetClassName() const = 0;
    virtual bool AllowsSingleWindowCapturing() const = 0;
    virtual int getComposition() const = 0;
    // False without any area; a window of the layered type (0x20) fully transparent is not
    // seen either.
    virtual bool IsVisible() const;
    virtual bool IsOwnApplicationWindow() const = 0;
    virtual bool HasInputFocus() const = 0;
    virtual unsigned GetColorKey() const = 0;
    virtual unsigned char GetTransparency() const = 0;
    virtual unsigned GetSystemWindowHandle() const = 0;
    virtual unsigned GetOwnerWindow() const = 0;
    virtual int64_t GetOwningProcess() const = 0;
    virtual uint64_t GetOwningThread() const = 0;
    virtual const hx::Region& GetWindowRegion() const = 0;
    virtual const hx::Point& GetWindowRegionOffset() const = 0;
    virtual const hx::Point& GetWindowPos() const = 0;
    virtual unsigned GetBackgroundColor() const = 0;
    virtual unsigned GetSyntheticColor() const = 0;
    virtual int GetZValue() const = 0;
    virtual hx::Rect GetDisplayArea() const = 0;
    // Applications that some platforms treat apart; none of them on this one.
    virtual bool IsFirefox() const { return false; }
    virtual bool isFirefoxMenu() const { return false; }
    virtual bool IsWord2010() const { return false; }
    virtual bool IsMirzo() const { return false; }
    virtual bool isValid() const = 0;
    virtual void SetTransparency(unsigned char transparency) = 0;
    virtual void SetClassName(const std::string& name) = 0;
    virtual void SetDesktopName(const std::string& name) = 0;
    virtual void SetClientRegion(const hx::Region& region) = 0;
    virtual void SetWindowRegion(const hx::Region& region) = 0;
    virtual void SetWindowPosition(const hx::Point& position) = 0;
    virtual void SetWindowRegionOffset(const hx::Point& offset) = 0;

protected:
    // The system's window type word.
    uint32_t mType = 0;
};

const hx::EnumNames& enumNames(TopLevelWindowInfo::WindowChange);
HX_ENUM_STREAM_OPERATORS(TopLevelWindowInfo::WindowChange)

class TopLevelWindowInfoList : public hx::threading::ReaderWriterLockable {
public:
    // The process's one list of the platform, made on the first call; Delete lets it go (the
    // service layer's release does), and the next call makes a new one.
    static TopLevelWindowInfoList* GetDynamicSingleton();
    static void Delete();

    using WindowEvent =
        hx::delegate::signal2<TopLevelWindowInfo::WindowChange, const SmartPtr<TopLevelWindowInfo>&>;

    // The system handles of the windows, in list order.
    virtual void GetWindowList(std::list<unsigned>& handles) const = 0;
    // Empty for a handle that is not in the list.
    virtual SmartPtr<TopLevelWindowInfo> GetWindow(unsigned handle) const = 0;
    virtual WindowEvent& getWindowEvent() = 0;
    virtual void RefreshWindows(int reason, unsigned handle) = 0;
    // Writes toStringShort() and a line end for every window of the list, in list order.
    virtual std::ostream& operator<<(std::ostream& out) const;
};

std::ostream& operator<<(std::ostream& out, const TopLevelWindowInfoList& list);

} // namespace service
