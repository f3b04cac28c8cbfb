#pragma once
// The picture of the remote pointer, read once per process from the program's own resources
// (never from a file beside it, which anyone with write access to the working folder could
// swap). One picture serves every shape; its top-left pixel is the hot spot. The window
// manager's painting asks which area of the desktop a pointer at a given place covers, so that
// the viewer repaints that area when the pointer moves.

#include "graphic/Bitmap.h"
#include "graphic/Geometry.h"
#include "remote_access/RemoteControlActions.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace service {

class MouseCursorBitmap {
public:
    // The picture compiled into the program.
    static const char* const kStandardCursorResource;
    // The side of the square picture used when the picture cannot be read.
    static constexpr int kFallbackSide = 32;

    // Made on first use from the compiled-in picture, kept until the process ends.
    static MouseCursorBitmap& instance();

    // Reads the BMP picture at the Qt resource path; one that cannot be read is logged
    // and leaves an empty 32 x 32 picture, so that every answer keeps working.
    explicit MouseCursorBitmap(const std::string& path);

    SmartPtr<hx::Bitmap> GetCursor(const remote_control::MOUSE_SHAPE_NAME&) const { return mCursor; }
    // The hot spot inside the picture, which the painting subtracts from the pointer position.
    hx::Point GetOffset(const remote_control::MOUSE_SHAPE_NAME&) const { return {0, 0}; }
    // From `position` to `position` plus the picture's width and height.
    hx::Rect CalcMouseRect(const hx::Point& position, const remote_control::MOUSE_SHAPE_NAME& shape) const;

private:
    SmartPtr<hx::Bitmap> mCursor;
};

} // namespace service
