#pragma once
// How a window that shows a page or a remote screen is to look: its frame and behaviour flags
// (CHROME) and the kind of window (TYPE). Pages name the flags in their own meta tags, so the
// names are read back exactly as written here, case-sensitively.

#include "EnumNames.h"

#include <cstdint>

namespace app_elements::window {

enum CHROME : int32_t {
    NONE = 0,
    MAXIMIZABLE = 1,
    MINIMIZABLE = 2,
    RESIZABLE = 4,
    TOP_MOST = 8,
    PIXEL_TRANSPARENCY = 16,
    COLOR_KEYING = 32,
    WINDOW_TRANSPARENCY = 64,
    NO_SCROLL_BARS = 128,
    CLOSABLE = 256,
    NOT_CLICKABLE = 512,
};

const hx::EnumNames& enumNames(CHROME);

// A combination of flags prints as an unknown value; reading takes one name only.
HX_ENUM_STREAM_OPERATORS(CHROME)

struct TYPE {
    static constexpr const char* NORMAL = "NORMAL";
    static constexpr const char* UTILITY = "UTILITY";
    static constexpr const char* LIGHTWEIGHT = "LIGHTWEIGHT";
    static constexpr const char* CHILD = "CHILD";
};

} // namespace app_elements::window
