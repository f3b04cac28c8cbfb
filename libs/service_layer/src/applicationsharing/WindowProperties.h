#pragma once
// The property set of one window of a shared desktop's window tree: shape, position, show
// state, colour filter, window-state flags, title, fill colour, z level and id. It travels as
// the node's one reflected property; the content reference it also holds never does (the
// content has an event of its own). The owning node's lock guards it.

#include "applicationsharing/ColorFilterZozAdapter.h"
#include "applicationsharing/ShowState.h"
#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "presentation/ClassRecord.h"
#include "presentation/IProperty.h"
#include "smart_ptr/SmartPtr.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace service {

class WindowContentRMI;

// Window-state flags, combined bitwise; the bits 0x1 and 0x2 carry no name.
enum TopLevelWindowInfoType : int32_t {
    DEFAULT = 0,
    IS_DESKTOP = 0x4,
    IS_TASKBAR = 0x8,
    IS_DIALOG = 0x10,
    IS_TRANSPARENT = 0x20,
    HAS_ALPHA_CHANNEL = 0x40,
    HAS_COLOR_KEY = 0x80,
    IS_APPLICATION_WINDOW = 0x100,
    IS_OWN_PROCESS_WINDOW = 0x200,
    IS_TOP_MOST = 0x400,
    IS_MINIMZED = 0x800,
    IS_MAXIMIZED = 0x1000,
    IS_ENTER_MOVING = 0x2000,
    IS_LEAVE_MOVING = 0x4000,
    IS_ENTER_SIZING = 0x8000,
    IS_LEAVE_SIZING = 0x10000,
    IS_SHADOWED = 0x20000,
    IS_FAKE_WINDOW = 0x40000,
};

class WindowProperties : public sl::IProperty {
    SL_REFLECTED_CLASS(WindowProperties, "service::WindowProperties")
public:
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    // The last id handed out; the first window of a process gets 1.
    static std::atomic<uint32_t> gInstance;

    // What decoding fills: an empty hidden set without content and without an id of its own
    // (gInstance is not touched).
    WindowProperties();
    // The region is stored relative to its bounding box's corner, which becomes the position;
    // only the filter's values are taken; the id is the next one of gInstance.
    WindowProperties(const hx::Region& region, unsigned int fillColor, const ColorFilterZozAdapter& colorFilter,
                     TopLevelWindowInfoType windowState, const std::string& title, SHOW_STATE showState, int zLevel);
    WindowProperties(const WindowProperties& other);
    WindowProperties& operator=(const WindowProperties& other);
    ~WindowProperties() override;

    static void describe(sl::ClassDescription<WindowProperties>& c);

    // The low byte of the fourth channel's offset; 0 is opaque.
    uint8_t transparency() const { return static_cast<uint8_t>(m_colorFilter.offsets[hx::ColorFilter::Alpha] & 0xFF); }
    bool isHidden() const { return m_showState == SHOW_STATE::HIDDEN; }

    // The shape, relative to m_position.
    hx::Region m_windowRegion;
    hx::Point m_position;
    SHOW_STATE m_showState = SHOW_STATE::HIDDEN;
    // Its fourth channel's offset also carries the window's transparency.
    ColorFilterZozAdapter m_colorFilter;
    TopLevelWindowInfoType mWindowState = DEFAULT;
    std::string mWindowTitle;
    // Fills the shape where no content paints it.
    uint32_t m_fillColor = 0;
    SmartPtr<WindowContentRMI> mContent;
    // Higher lies on top among siblings.
    int32_t mZLevel = 0;
    // Siblings are found and removed by it.
    uint32_t mWindowId = 0;
};

} // namespace service
