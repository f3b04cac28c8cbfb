#pragma once
// Reads the two answers of the server's web service during the handshake: alive/check.json
// (["ok", [min, max]] or ["try again within seconds", N, message]) and services.json (a flat
// array [name, value, name, value, ...]). Pure functions of the body text, callable on any
// thread; a body that is no JSON array, has elements of other kinds or exceeds cMaxBodyBytes
// reads as hx_CouldNotReadFile.

#include "ErrorID.h"
#include "startup/VersionInfo.h"

#include <cstddef>
#include <map>
#include <string>

namespace service::handshake {

// Larger answers are refused before they are parsed.
constexpr size_t cMaxBodyBytes = 1u << 20;

// 0 when the module may connect, sl_ServerOverload for "try again within seconds",
// sl_ProtocollVersionToOld / sl_ProtocollVersionToNew when the module version is outside the
// server's range, hx_CouldNotReadFile for anything else (also an empty body).
hx::ErrorID interpretServerInfo(const std::string& body, const melko::VersionInfo& moduleVersion);

// The N of ["try again within seconds", N, message]; 0 when it cannot be read.
unsigned int retrySeconds(const std::string& body);

// 0 when minimum <= module <= maximum, "*" on any side meaning any version.
hx::ErrorID checkForCorrectVersion(const melko::VersionInfo& module, const melko::VersionInfo& minimum,
                                   const melko::VersionInfo& maximum);

// Inserts the name-value pairs of services.json; a name already present keeps its value and
// a last name without a value is dropped. hx_CouldNotReadFile, and nothing inserted, for an
// empty or unreadable body.
hx::ErrorID interpretServerProperties(const std::string& body, std::map<std::string, std::string>& properties);

} // namespace service::handshake
