#include "app_elements/WindowDescription.h"

namespace app_elements::window {

#define WINDOW_DESCRIPTION_ENTRY(enumerator) {static_cast<int32_t>(enumerator), #enumerator}

const hx::EnumNames& enumNames(STATE)
{
    // The SHOW_ names share their values with IS_ names listed before them, so they are never
    // printed and cannot be read.
    static const hx::EnumNames names(
        "STATE", {WINDOW_DESCRIPTION_ENTRY(IS_DEFAULT), WINDOW_DESCRIPTION_ENTRY(IS_HIDDEN),
                  WINDOW_DESCRIPTION_ENTRY(IS_MINIMZED), WINDOW_DESCRIPTION_ENTRY(IS_MAXIMIZED),
                  WINDOW_DESCRIPTION_ENTRY(IS_NORMAL), WINDOW_DESCRIPTION_ENTRY(IS_CLOSED),
                  WINDOW_DESCRIPTION_ENTRY(SHOW_DEFAULT), WINDOW_DESCRIPTION_ENTRY(SHOW_MINIMZED),
                  WINDOW_DESCRIPTION_ENTRY(SHOW_MAXIMIZED), WINDOW_DESCRIPTION_ENTRY(SHOW_NORMAL),
                  WINDOW_DESCRIPTION_ENTRY(SHOW_HIDDEN), WINDOW_DESCRIPTION_ENTRY(IS_USER_DEFINED_MODE),
                  WINDOW_DESCRIPTION_ENTRY(PRESERVE)});
    return names;
}

const hx::EnumNames& enumNames(CHROME)
{
    static const hx::EnumNames names(
        "CHROME", {WINDOW_DESCRIPTION_ENTRY(NONE), WINDOW_DESCRIPTION_ENTRY(MAXIMIZABLE),
                   WINDOW_DESCRIPTION_ENTRY(MINIMIZABLE), WINDOW_DESCRIPTION_ENTRY(RESIZABLE),
                   WINDOW_DESCRIPTION_ENTRY(TOP_MOST), WINDOW_DESCRIPTION_ENTRY(PIXEL_TRANSPARENCY),
                   WINDOW_DESCRIPTION_ENTRY(COLOR_KEYING), WINDOW_DESCRIPTION_ENTRY(WINDOW_TRANSPARENCY),
                   WINDOW_DESCRIPTION_ENTRY(NO_SCROLL_BARS), WINDOW_DESCRIPTION_ENTRY(CLOSABLE),
                   WINDOW_DESCRIPTION_ENTRY(NOT_CLICKABLE)});
    return names;
}

#undef WINDOW_DESCRIPTION_ENTRY

} // namespace app_elements::window
