#pragma once
// The expected look of the placeholder picture scaled by a whole factor, worked out apart from
// the code under test: Qt's own BMP reader decodes the compiled-in picture and every source
// pixel becomes a square of factor x factor pixels, fourth byte 0.

#include "graphic/Bitmap.h"
#include "smart_ptr/SmartPtr.h"

namespace test_support {

// Unsized when the picture cannot be read. The program's resources must be registered, which
// the first paint of a metafile does.
SmartPtr<hx::Bitmap> placeholderScaled(int factor);

} // namespace test_support
