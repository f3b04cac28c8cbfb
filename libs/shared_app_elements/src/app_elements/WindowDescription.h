#pragma once
// How a window is described by the pages shown in an HTML window: its state, its chrome flags and
// its type name. The state and chrome print by name and read back only the names they print.

#include "EnumNames.h"

#include <climits>
#include <cstdint>

namespace app_elements::window {

// Int values as the pages write them; PRESERVE is bit 31, the sign bit of the value.
enum STATE : int32_t {
    IS_DEFAULT = 0,
    IS_HIDDEN = 1,
    IS_MINIMZED = 2,
    IS_MAXIMIZED = 4,
    IS_NORMAL = 8,
    IS_CLOSED = 256,
    SHOW_DEFAULT = 0,
    SHOW_MINIMZED = 2,
    SHOW_MAXIMIZED = 4,
    SHOW_NORMAL = 8,
    SHOW_HIDDEN = 1,
    IS_USER_DEFINED_MODE = 512,
    PRESERVE = INT32_MIN,
};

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

const hx::EnumNames& enumNames(STATE);
const hx::EnumNames& enumNames(CHROME);
HX_ENUM_STREAM_OPERATORS(STATE)
HX_ENUM_STREAM_OPERATORS(CHROME)

namespace TYPE {
inline constexpr const char* NORMAL = "NORMAL";
inline constexpr const char* UTILITY = "UTILITY";
inline constexpr const char* LIGHTWEIGHT = "LIGHTWEIGHT";
inline constexpr const char* CHILD = "CHILD";
} // namespace TYPE

} // namespace app_elements::window
