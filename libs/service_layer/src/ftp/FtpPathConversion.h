#pragma once
// The SFTP path under which the server offers a local path, found through the server's path
// map (FTP path to local path). The map's local paths are drive-like prefixes such as "/" or
// "C:\" in upper case.

#include <map>
#include <string>

namespace service::ftp {

// The prefix of `localPath` up to its first separator ("\" before "/") is compared in upper
// case with the map's local paths, first as it is, then with "\" separators; the result is
// "/" + the entry's FTP path + the rest of `localPath`, with "/" separators only. Empty when
// no entry matches, or when the path holds a NUL or a ".." part: those could name something
// outside the entry's folder.
std::string ftpPathOf(const std::string& localPath, const std::map<std::string, std::string>& ftpToLocal);

} // namespace service::ftp
