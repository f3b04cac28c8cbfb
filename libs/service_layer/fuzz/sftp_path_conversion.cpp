// Local paths the SFTP server converts for a supporter and remote names a supporter's download
// stores: the input holds a count byte, that many path-map entries (FTP path, local path, each
// after a length byte), then the path itself. A converted path stays below the FTP path of the
// entry it came from and a stored name stays directly in the download's folder.
#include "FuzzBytes.h"
#include "ftp/FtpPathConversion.h"
#include "ftp/SftpTransfer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

bool hasPart(const std::string& path, const std::string& part)
{
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, part) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void checkConversion(const std::string& localPath, const std::map<std::string, std::string>& ftpToLocal)
{
    const std::string ftpPath = service::ftp::ftpPathOf(localPath, ftpToLocal);
    if (ftpPath.empty())
        return;
    bool belowAnEntry = false;
    for (const auto& entry : ftpToLocal)
        belowAnEntry = belowAnEntry || ftpPath.rfind("/" + entry.first, 0) == 0;
    if (!belowAnEntry || hasPart(ftpPath, "..") || ftpPath.find_first_of(std::string("\\\0", 2)) != std::string::npos)
        std::abort();
}

void checkStoredName(const std::string& remotePath)
{
    const std::string name = service::ftp::SftpTransfer::localNameOf(remotePath);
    if (name.empty())
        return;
    if (name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::FuzzBytes input(data, size);
    std::map<std::string, std::string> ftpToLocal{{"/", "/"}};
    for (uint8_t entries = input.byte() % 4; entries > 0; --entries) {
        std::string ftpPath = input.text();
        std::string localPath = input.text();
        // The server's own shares: names of the local system, which hold no NUL, under FTP
        // names written with forward slashes only.
        if (ftpPath.find_first_of(std::string("\\\0", 2)) == std::string::npos && localPath.find('\0') == std::string::npos)
            ftpToLocal[ftpPath] = localPath;
    }
    const std::string path = input.rest();
    checkConversion(path, ftpToLocal);
    checkStoredName(path);
    return 0;
}
