#pragma once
// How a window node is shown: with its content, as its shape filled with its fill colour, or
// not at all. Window nodes carry it on the wire, so the values keep their gap (HIDDEN is 4).

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace service {

enum SHOW_STATE : int32_t { NOT_INITIALIZED = 0, SHOW_CONTENT = 1, SHOW_SHAPE = 2, HIDDEN = 4 };

const hx::EnumNames& enumNames(SHOW_STATE);
HX_ENUM_STREAM_OPERATORS(SHOW_STATE)

} // namespace service
