#pragma once
// Version texts of the product's modules: the running program, a program inside an
// application bundle, another program with a version file beside it, or a script that names
// its version in a "#version=" comment. Nothing here starts a program.

#include <QString>

#include <string>

namespace hx::io {

// The fallback of every module whose version cannot be found.
extern const char* const kDefaultModuleVersion;

// The version text of the module at modulePath; "15.0.0.0" when none is found; a script
// (".sh") without a "#version=" line answers an empty text.
std::string getModuleVersion(const std::string& modulePath);
// True when exactly one folder name of the path's folder part contains ".app".
bool isWithinAppBundle(const std::string& path);
// <folders up to "Contents">/Info.plist, or empty without a "Contents" folder.
QString findInfoPlistWithinBundle(const std::string& path);
// Short version, "." and build number read from the information file; empty when either is
// missing or is no version text.
std::string extractVersionFromInfoPlist(const QString& plistPath);

} // namespace hx::io
