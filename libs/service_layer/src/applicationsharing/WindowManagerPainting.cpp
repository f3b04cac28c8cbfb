/*
 * Holds the parts of the painting layer that do not depend on its parent type: the size limit, two
 * log records, the type record's additions and the starting values of a region pass.
 */
#include "applicationsharing/WindowManagerPainting.h"

#include "ClassVersion.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "graphic/CoordinateRange.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"

namespace service::window_manager_painting {

// Both limits are inclusive and both are needed: 16384 x 4096 is exactly 67108864 pixels and fits,
// while 16384 x 4097 passes the side test but not the area test.
bool fitsBitmapCaps(const hx::Rect& box)
{
    return box.width() <= cMaxBitmapSide && box.height() <= cMaxBitmapSide
           && box.area() <= static_cast<uint64_t>(cMaxBitmapPixels);
}

void logOversizedDesktop(const std::string& name, const hx::Rect& box)
{
    hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
        << "desktop '" << hx::printableText(name) << "' refused: " << box.width() << " x " << box.height()
        << " pixels, at most " << cMaxBitmapSide << " per side and " << cMaxBitmapPixels << " in all";
}

void logUndrainedFlush()
{
    hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
        << "painting layer destroyed while a desktop flush is still queued after " << cFlushDrainMs
        << " ms: the main thread does not serve its queue; the flush will do nothing";
}

void describeClientLayer(sl::TypeInfo& record)
{
    window_manager::addBehaviour(record, sl::IS_CLIENT);
    record.Annotations()[sl::TypeInfo::cOverwriteXmlTypeName] = "WindowManagerClient";
    // Static because the record is handed its address, which must outlive this call.
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "ThisType", sl::cClassRevision,
                                          sl::cClassRevision);
    record.SetClassVersion(&version);
}

const applicationsharing::ColorFilterZozAdapter& neutralFilter()
{
    static const applicationsharing::ColorFilterZozAdapter neutral;
    return neutral;
}

// Widened to 64 bits before negating, since -(-2147483648) overflows a 32-bit int. A root at (100,
// -50) gives (-100, 50).
hx::Point rootOrigin(const WindowProperties& root)
{
    return hx::Point(hx::graphic::clampToCoordinate(-int64_t{root.m_position.x}),
                     hx::graphic::clampToCoordinate(-int64_t{root.m_position.y}));
}

} // namespace service::window_manager_painting
