#pragma once
// Where the files of shared properties are kept: one file per instance name in the folder of
// its store. USER is "$HOME/.melko/" (the SHARED folder when HOME is not set), GLOBAL
// "/etc/melko/", SHARED the folder of the option "sharedPropertyDir", taken as given, by
// default the application storage folder.
//
// A name comes from peers, so it never reaches beyond its folder: empty names, ".", names with
// "/", ".." or a NUL byte are refused, and so is a file whose real location, links of folders
// that exist resolved, lies outside the folder.

#include "ErrorID.h"
#include "depreciated/messaging/SlotMap.h"

#include <list>
#include <string>

namespace service::messaging {

// The folder of the store followed by the name; the folder itself, ending in "/", for "".
std::string getSharedPropertyMapFilename(const std::string& name, PersistenceOptions options);

// The file of the name in the store; 100518 (path left empty) for a name that could leave
// the folder.
hx::ErrorID sharedPropertyMapPath(const std::string& name, PersistenceOptions options, std::string& path);

// Appends the entries of the store's folder (files and folders, in the file system's order)
// that match the pattern ("*" any run, "?" one character, case-sensitive). 100521 when the
// folder is missing or no folder, 100519 when it cannot be opened; names then stay as they are.
hx::ErrorID appendSharedPropertyMapListing(std::list<std::string>& names, const std::string& pattern,
                                           PersistenceOptions options);

} // namespace service::messaging
