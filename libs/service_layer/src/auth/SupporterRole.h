#pragma once
// What a supporter may do: bits of a 32-bit role set, written by name ("localAdmin",
// "supporter", "supporterAdmin").

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace service {

enum SupporterRole : int32_t { localAdmin = 1, supporter = 2, supporterAdmin = 4 };

const hx::EnumNames& enumNames(SupporterRole);
HX_ENUM_STREAM_OPERATORS(SupporterRole)

} // namespace service
