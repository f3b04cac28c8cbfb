#pragma once
// JPEG files of 32-bit pictures through the IJG library (6b interface): written with the
// library's defaults (quality 75, baseline) from RGB rows, read as RGB rows (greyscale
// pictures become grey RGB). Every failure of the library comes back as a result code.

#include "graphic/PictureRows.h"

#include <string>

namespace hx {

// hx_CouldNotOpenFile when the file cannot be opened; hx_NotSupportedFormat for CMYK and
// YCCK pictures; hx_CouldNotReadFile for a file that ends early, a damaged stream or a
// picture too large. Rows read before a failure stay; the fourth byte of every pixel is 0.
ErrorID loadJpeg(const std::string& path, PictureTarget& target);
// hx_CouldNotWriteFile when the file cannot be opened or written, or the library refuses the
// picture (empty, or a side above 65500).
ErrorID saveJpeg(const std::string& path, const PictureSource& picture);

} // namespace hx
