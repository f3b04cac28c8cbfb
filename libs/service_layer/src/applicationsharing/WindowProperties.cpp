#include "applicationsharing/WindowProperties.h"

#include "applicationsharing/WindowContentRMI.h"

namespace service {

std::atomic<uint32_t> WindowProperties::gInstance{0};

WindowProperties::WindowProperties() = default;

WindowProperties::WindowProperties(const hx::Region& region, unsigned int fillColor,
                                   const ColorFilterZozAdapter& colorFilter, TopLevelWindowInfoType windowState,
                                   const std::string& title, SHOW_STATE showState, int zLevel)
    : m_windowRegion(region), m_showState(showState),
      m_colorFilter(static_cast<const hx::ColorFilter&>(colorFilter)), mWindowState(windowState),
      mWindowTitle(title), m_fillColor(fillColor), mZLevel(zLevel), mWindowId(++gInstance)
{
    const hx::Rect box = region.IsEmpty() ? hx::Rect() : region.GetRgnBox();
    m_position = hx::Point(box.left, box.top);
    m_windowRegion.OffsetRgn(hx::Point(-box.left, -box.top));
}

WindowProperties::WindowProperties(const WindowProperties& other)
    : sl::IProperty(other), m_windowRegion(other.m_windowRegion), m_position(other.m_position),
      m_showState(other.m_showState), m_colorFilter(static_cast<const hx::ColorFilter&>(other.m_colorFilter)),
      mWindowState(other.mWindowState), mWindowTitle(other.mWindowTitle), m_fillColor(other.m_fillColor),
      mContent(other.mContent), mZLevel(other.mZLevel), mWindowId(other.mWindowId)
{
}

WindowProperties& WindowProperties::operator=(const WindowProperties& other)
{
    m_windowRegion = other.m_windowRegion;
    m_position = other.m_position;
    m_showState = other.m_showState;
    m_colorFilter = static_cast<const hx::ColorFilter&>(other.m_colorFilter);
    mWindowState = other.mWindowState;
    mWindowTitle = other.mWindowTitle;
    m_fillColor = other.m_fillColor;
    mContent = other.mContent;
    mZLevel = other.mZLevel;
    mWindowId = other.mWindowId;
    return *this;
}

WindowProperties::~WindowProperties() = default;

void WindowProperties::describe(sl::ClassDescription<WindowProperties>& c)
{
    c.base<sl::IProperty>();
    c.property("m_windowRegion", &WindowProperties::m_windowRegion);
    c.property("m_position", &WindowProperties::m_position);
    c.property("m_showState", &WindowProperties::m_showState);
    c.property("m_colorFilter", &WindowProperties::m_colorFilter);
    c.property("m_fillColor", &WindowProperties::m_fillColor);
    c.property("mWindowTitle", &WindowProperties::mWindowTitle);
    c.property("mZLevel", &WindowProperties::mZLevel);
    c.property("mWindowId", &WindowProperties::mWindowId);
    c.property("mWindowState", &WindowProperties::mWindowState);
    c.enumConstant<DEFAULT>("DEFAULT");
    c.enumConstant<IS_DESKTOP>("IS_DESKTOP");
    c.enumConstant<IS_TASKBAR>("IS_TASKBAR");
    c.enumConstant<IS_DIALOG>("IS_DIALOG");
    c.enumConstant<IS_TRANSPARENT>("IS_TRANSPARENT");
    c.enumConstant<HAS_ALPHA_CHANNEL>("HAS_ALPHA_CHANNEL");
    c.enumConstant<HAS_COLOR_KEY>("HAS_COLOR_KEY");
    c.enumConstant<IS_APPLICATION_WINDOW>("IS_APPLICATION_WINDOW");
    c.enumConstant<IS_OWN_PROCESS_WINDOW>("IS_OWN_PROCESS_WINDOW");
    c.enumConstant<IS_TOP_MOST>("IS_TOP_MOST");
    c.enumConstant<IS_MINIMZED>("IS_MINIMZED");
    c.enumConstant<IS_MAXIMIZED>("IS_MAXIMIZED");
    c.enumConstant<IS_ENTER_MOVING>("IS_ENTER_MOVING");
    c.enumConstant<IS_LEAVE_MOVING>("IS_LEAVE_MOVING");
    c.enumConstant<IS_ENTER_SIZING>("IS_ENTER_SIZING");
    c.enumConstant<IS_LEAVE_SIZING>("IS_LEAVE_SIZING");
    c.enumConstant<IS_SHADOWED>("IS_SHADOWED");
    c.enumConstant<IS_FAKE_WINDOW>("IS_FAKE_WINDOW");
}

} // namespace service
