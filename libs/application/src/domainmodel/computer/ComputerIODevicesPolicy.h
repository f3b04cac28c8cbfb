#pragma once
// How a computer's local input and output devices are treated while a supporter works on it:
// single-bit flags, a stored policy being any bitwise OR of them. Printing writes the name of
// exactly one flag (anything else as "unknown ComputerIODevicesPolicy id (N)"); parsing reads
// one name, letter case included. Plain values and const tables, usable on any thread.

#include "EnumNames.h"

#include <cstdint>

namespace application::dm {

enum ComputerIODevicesPolicy : int32_t {
    // Local keyboard, mouse and monitor work as normal.
    IODevicesDefault = 1,
    // Local keyboard and mouse blocked; the screen stays visible.
    Viewable_noInput = 2,
    // Local keyboard and mouse blocked and the monitor switched off.
    Blackscreen_noInput = 4,
    // There is no flag 8.
    DisableWallpaper = 16,
    DisableEffects = 32,
};

// The name of each flag; its reverse map is built on the first parse.
const hx::EnumNames& enumNames(ComputerIODevicesPolicy);
extern const hx::EnumNameTable& cComputerIODevicesPolicy2String;
HX_ENUM_STREAM_OPERATORS(ComputerIODevicesPolicy)

} // namespace application::dm
