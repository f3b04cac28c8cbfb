#include "app_elements/WindowDescription.h"

namespace app_elements::window {

const hx::EnumNames& enumNames(CHROME)
{
    static const hx::EnumNames names(
        "CHROME", {{NONE, "NONE"},
                   {MAXIMIZABLE, "MAXIMIZABLE"},
                   {MINIMIZABLE, "MINIMIZABLE"},
                   {RESIZABLE, "RESIZABLE"},
                   {TOP_MOST, "TOP_MOST"},
                   {PIXEL_TRANSPARENCY, "PIXEL_TRANSPARENCY"},
                   {COLOR_KEYING, "COLOR_KEYING"},
                   {WINDOW_TRANSPARENCY, "WINDOW_TRANSPARENCY"},
                   {NO_SCROLL_BARS, "NO_SCROLL_BARS"},
                   {CLOSABLE, "CLOSABLE"},
                   {NOT_CLICKABLE, "NOT_CLICKABLE"}});
    return names;
}

} // namespace app_elements::window
