#pragma once
// The vocabulary of products and their parts: operating system, build flavour, repository
// component kind, product role and update demand. Their names appear in update descriptions,
// product information, repository folders and serialized user records, so each prints and
// reads by its name table (an unknown value prints "unknown <enum> id (<n>)"; reading an
// unknown or wrongly cased word sets the stream's fail bit and keeps the value). The tables
// are read-only after start; any thread may use them.

#include "EnumNames.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace melko {

enum _OS : int32_t { osWin32 = 0, osMacOSx = 1, osLinux = 2, osUnknown = 3, osDontCare = 4 };

enum FLAVOUR : int32_t { debug = 0, release = 1, dontCare = 2 };

enum COMPONENT : int32_t {
    unknown = 0,
    melko_app = 1,
    flashplayer = 2,
    artifacts = 4,
    setup = 8,
    logging = 16,
    begin_custom_components = 32,
};

enum COMPONENT_ROLE : int32_t {
    guest = 0,
    remoteHost = 1,
    host = 2,
    guestSetup = 3,
    remoteHostSetup = 4,
    hostSetup = 5,
    flashRuntime = 6,
    unittest = 7,
    roleUndefined = 8,
    roleDontCare = 9,
};

enum DEMAND : int32_t { undefined = 0, immediately = 1, future = 2, demandDontCare = 3 };

const hx::EnumNames& enumNames(_OS);
const hx::EnumNames& enumNames(FLAVOUR);
const hx::EnumNames& enumNames(COMPONENT);
const hx::EnumNames& enumNames(COMPONENT_ROLE);
const hx::EnumNames& enumNames(DEMAND);

HX_ENUM_STREAM_OPERATORS(_OS)
HX_ENUM_STREAM_OPERATORS(FLAVOUR)
HX_ENUM_STREAM_OPERATORS(COMPONENT)
HX_ENUM_STREAM_OPERATORS(COMPONENT_ROLE)
HX_ENUM_STREAM_OPERATORS(DEMAND)

// The system this build runs on: osLinux.
_OS currentOS();
// The flavour of this build: release.
FLAVOUR currentFlavour();
// The role of the setup that installs a product role (guest, remoteHost and host map to
// their setups); every other role is answered unchanged.
COMPONENT_ROLE setupRoleFromProductRole(COMPONENT_ROLE role);

} // namespace melko

namespace hx {

// The text operator<< writes for a named enumeration value.
template <class E> std::string toString(E value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The value named by the text's first word (leading blanks skipped, the word ends at the next
// blank), read by the value's operator>>; none when that word names no value.
template <class E> std::optional<E> fromString(const std::string& text)
{
    std::istringstream words(text);
    E value{};
    if (words >> value)
        return value;
    return std::nullopt;
}

} // namespace hx
