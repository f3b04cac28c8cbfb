#include "ftp/DropbearProcess.h"

#include "io/Path.h"
#include "log/FullLog.h"
#include "threading/unix/UnixTools.h"

#include <vector>

namespace service {

DropbearProcess::~DropbearProcess()
{
    deleteFileAndClearString(&mKeyFile);
}

std::string DropbearProcess::executablePath()
{
    return hx::io::Path(hx::io::Path::mApplicationDirectory + "dropbear", true).GetCanonicalPath_wo_Separator();
}

hx::ErrorID DropbearProcess::wait(bool nonBlocking)
{
    if (const hx::ErrorID error = ManagedProcessBase::wait(nonBlocking))
        return error;
    deleteFileAndClearString(&mKeyFile);
    return hx::NoError;
}

void DropbearProcess::setEnvironmentVariableForPassword(const std::string& password)
{
    setChildEnvironment({std::string(cPasswordVariable) + "=" + password});
}

// The key file is made in this process's private folder, readable by this user alone.
hx::ErrorID DropbearProcess::constructCall(hx::threading::CommandLineConstructor& line)
{
    if (mPrivateKey.empty()) {
        hx::FullLog(hx::LogError) << "Private key not set";
        return hx::hx_WrongParameter;
    }
    std::string folder = hx::io::Path::GetPrivateTempDirectory();
    if (folder.empty())
        folder = "/tmp/";
    const std::string pattern = folder + cKeyFilePattern;
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    deleteFileAndClearString(&mKeyFile);
    if (const hx::ErrorID error = hx::threading::unix_tools::generateTemporaryWithGivenContent(
            path.data(), mPrivateKey.data(), mPrivateKey.size())) {
        hx::FullLog(hx::LogError) << "Could not write private key file";
        return error;
    }
    mKeyFile = path.data();
    line.mArguments.insert(line.mArguments.end(),
                           {"-r", mKeyFile, "-F", "-p", interface() + ":" + std::to_string(port()), "-E"});
    return hx::NoError;
}

} // namespace service
