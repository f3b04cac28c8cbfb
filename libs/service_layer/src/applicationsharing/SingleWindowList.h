#pragma once
// The top-level windows of the local screen on this platform, where no window enumeration
// exists: one synthetic window covering every monitor stands for the whole screen. Its region
// and display area are the virtual display as the display description gives it when the window
// is made; later rearrangements do not change an existing window.

#include "applicationsharing/TopLevelWindowInfo.h"
#include "applicationsharing/WindowProperties.h"
#include "manager.h"

#include <list>
#include <string>

namespace service {

class SingleWindow : public TopLevelWindowInfo {
public:
    // Handle 1, of no particular type.
    SingleWindow();
    SingleWindow(unsigned handle, TopLevelWindowInfoType type);

    void Update(int) override {}
    void SetSyntheticColor(unsigned color) override { mSyntheticColor = color; }
    std::string GetFileName() const override { return mFileName; }
    const std::string& GetDesktopName() const override { return mDesktopName; }
    const std::string& GetWindowName() const override { return mWindowName; }
    const std::string& GetClassName() const override { return mClassName; }
    bool AllowsSingleWindowCapturing() const override { return true; }
    int getComposition() const override { return 1; }
    bool IsOwnApplicationWindow() const override { return false; }
    bool HasInputFocus() const override { return true; }
    unsigned GetColorKey() const override { return 0; }
    unsigned char GetTransparency() const override { return mTransparency; }
    unsigned GetSystemWindowHandle() const override { return mHandle; }
    // No owner.
    unsigned GetOwnerWindow() const override { return 0xFFFFFFFF; }
    int64_t GetOwningProcess() const override { return mProcess; }
    // Neither constructor knows one: 0.
    uint64_t GetOwningThread() const override { return 0; }
    const hx::Region& GetWindowRegion() const override { return mRegion; }
    const hx::Point& GetWindowRegionOffset() const override;
    const hx::Point& GetWindowPos() const override { return mPosition; }
    unsigned GetBackgroundColor() const override { return 0; }
    unsigned GetSyntheticColor() const override { return mSyntheticColor; }
    int GetZValue() const override { return 1; }
    hx::Rect GetDisplayArea() const override { return mDisplayArea; }
    bool IsFirefox() const override { return true; }
    // False for 0 and for -1 and -2 read as signed numbers.
    bool isValid() const override { return mHandle + 2u > 2u; }
    void SetTransparency(unsigned char transparency) override { mTransparency = transparency; }
    void SetClassName(const std::string& name) override { mClassName = name; }
    void SetDesktopName(const std::string& name) override { mDesktopName = name; }
    void SetClientRegion(const hx::Region&) override {}
    void SetWindowRegion(const hx::Region& region) override { mRegion = region; }
    void SetWindowPosition(const hx::Point& position) override { mPosition = position; }
    void SetWindowRegionOffset(const hx::Point&) override {}

    TopLevelWindowInfoType windowType() const { return mWindowType; }

private:
    int64_t mProcess;
    unsigned mHandle;
    std::string mFileName;
    hx::Point mPosition;
    hx::Region mRegion;
    hx::Rect mDisplayArea;
    std::string mWindowName = "Super Single Window to rule them all";
    unsigned mSyntheticColor = 0x7F7F7F7F;
    TopLevelWindowInfoType mWindowType;
    std::string mClassName;
    std::string mDesktopName;
    unsigned char mTransparency = 0;
};

// The list of the one window, handle 1.
class OnlyOneWindowTLWIL : public TopLevelWindowInfoList, public hx::ISingleton<OnlyOneWindowTLWIL> {
public:
    OnlyOneWindowTLWIL();

    void GetWindowList(std::list<unsigned>& handles) const override;
    SmartPtr<TopLevelWindowInfo> GetWindow(unsigned handle) const override;
    // Never emitted by this list.
    WindowEvent& getWindowEvent() override;
    void RefreshWindows(int, unsigned) override {}

private:
    std::list<unsigned> mHandles{1};
    SmartPtr<SingleWindow> mWindow;
};

// What the display system calls on every display rearrangement, before and after it, once per
// display affected: the display description reads its monitors again. `userInfo` is that
// description's list.
using CGDirectDisplayID = uint32_t;
using CGDisplayChangeSummaryFlags = uint32_t;
void DisplayReconfigurationCallBack(CGDirectDisplayID display, CGDisplayChangeSummaryFlags flags, void* userInfo);

} // namespace service
