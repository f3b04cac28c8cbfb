#include "remote_control/MouseCursorBitmap.h"

#include "graphic/BitmapFiles.h"
#include "graphic/CoordinateRange.h"
#include "log/FullLog.h"

#include <QtGlobal>

#include <mutex>

// The bundle is compiled into this library; a static library keeps it only when it is named.
static void registerServiceLayerResources()
{
    static std::once_flag registered;
    std::call_once(registered, [] { Q_INIT_RESOURCE(service_layer); });
}

namespace service {

const char* const MouseCursorBitmap::kStandardCursorResource = ":/service_layer/StandardMouseCursor.bmp";

MouseCursorBitmap& MouseCursorBitmap::instance()
{
    registerServiceLayerResources();
    static MouseCursorBitmap cursor(kStandardCursorResource);
    return cursor;
}

MouseCursorBitmap::MouseCursorBitmap(const std::string& path)
{
    SmartPtr<hx::Bitmap> loaded(new hx::Bitmap);
    if (hx::LoadBMPResource(*loaded, path, 1, 1, false) == hx::NoError) {
        mCursor = loaded;
        return;
    }
    hx::FullLog(hx::LogError) << " Loading " << path << " failed; using empty Bitmap";
    mCursor = SmartPtr<hx::Bitmap>(new hx::Bitmap(kFallbackSide, kFallbackSide, true, 0));
}

hx::Rect MouseCursorBitmap::CalcMouseRect(const hx::Point& position, const remote_control::MOUSE_SHAPE_NAME&) const
{
    // The position comes from the presenting side: held in the coordinate range rather than
    // wrapping round at its far edge.
    return hx::graphic::clampedRect(position.x, position.y, int64_t{position.x} + mCursor->width(),
                                    int64_t{position.y} + mCursor->height());
}

} // namespace service
