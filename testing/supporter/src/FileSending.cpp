#include "FileSending.h"

#include "delegate/Signals.h"
#include "threading/Posting.h"

#include <QString>

#include <boost/function.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>

namespace scripted_supporter {

namespace {

std::string fileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string failure(const std::string& name, hx::ErrorID error)
{
    std::ostringstream line;
    line << "file-failed " << name << " " << error;
    return line.str();
}

} // namespace

FileSending::FileSending(const SmartPtr<service::SFTP_ClientService>& client, const FindTarget& findTarget,
                         const StepReport& report)
    : mClient(client), mFindTarget(findTarget), mReport(report)
{
}

FileSending::~FileSending()
{
    disconnect_all();
}

void FileSending::send(const std::string& path)
{
    const std::string name = fileName(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return tell(failure(name, hx::hx_FileDoesNotExists));
    const Target target = mFindTarget();
    if (target.server.getServer().empty() || target.folder.empty())
        return tell(failure(name, hx::sl_NotConnectedToServer));

    // The client answers on a thread of its pool; the lines reach this thread, and none after
    // this step is gone.
    hx::delegate::signal<void(std::string)> here;
    here.connect(this, &FileSending::tell, hx::threading::currentThreadInfo());
    const boost::function<void(std::string)> toHere = here;
    // What was read of the file and stored, which is its size before only while nobody changes
    // it meanwhile. The byte reports come before the success, on the transfer's thread.
    const auto bytesSent = std::make_shared<uint64_t>(0);
    mClient->uploadFiles(
        target.server, QString::fromStdString(target.folder), {path},
        [toHere, name, bytesSent] { toHere("file-sent " + name + " " + std::to_string(*bytesSent)); },
        [toHere, name](hx::ErrorID error) { toHere(failure(name, error)); },
        [](uint64_t, uint64_t, const std::string&, service::SFTP_ClientService::KindOfProgress) {},
        [bytesSent](uint64_t done, uint64_t) { *bytesSent = done; });
}

void FileSending::tell(std::string line)
{
    mReport(line);
}

} // namespace scripted_supporter
