#include "transport/Channels/FlowLog.h"

#include "command_line/CommandLine.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/WriteAll.h"
#include "log/FullLog.h"
#include "tools/StringTools.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sl {

const char* const FlowLog::kHeader =
    "Own Package Size (Bytes) , Current Bandwidth (Bytes/s), Pending Packages Size (Bytes), TimeToServer (ms), "
    "TimeFromServerMs (ms), Pending Packages, Send Duration of Pendings Packages (ms (incl. own)), Rec Duration "
    "of Pendings Packages (ms (incl. own)), Bandwidth ((byte/second) ";

namespace {

std::atomic<uint32_t> gFileCounter{0};

std::string logDirectory()
{
    const std::string& started = hx::FullLog::logDirectory();
    if (!started.empty())
        return started;
    hx::commandLineInterface* commandLine = hx::commandLineInterface::globalInstance();
    return commandLine ? hx::FullLog::getLogDirectory(*commandLine) : hx::FullLog::mergeDefaultDirectory("");
}

} // namespace

int FlowLog::openPrivateFolder(const std::string& folder)
{
    if (!hx::io::OwnFolders::makePrivate(folder) && errno != EEXIST)
        return -1;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string FlowLog::fileName(const hx::time::DateTime& now)
{
    std::string name = "flow_log_" + now.ToISO8601(true) + "_" + std::to_string(::getpid()) + "_" +
                       std::to_string(gFileCounter.fetch_add(1) + 1) + ".txt";
    std::replace(name, "/\\:", '_', 0);
    return name;
}

FlowLog::FlowLog(const std::string& logDirectory, const hx::time::DateTime& now)
{
    std::string folder = logDirectory;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    folder += kFolder;
    const int folderFd = openPrivateFolder(folder);
    if (folderFd < 0)
        return;
    const std::string name = fileName(now);
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folderFd);
    if (fd < 0)
        return;
    mFile = fd;
    mPath = folder + "/" + name;
    put(std::string(kHeader) + "\n");
}

FlowLog::~FlowLog()
{
    if (mFile >= 0)
        ::close(mFile);
}

std::unique_ptr<FlowLog> FlowLog::openIfEnabled(const hx::time::DateTime& now)
{
    if (!hx::hasOptionString(kOption))
        return std::make_unique<FlowLog>();
    return std::make_unique<FlowLog>(logDirectory(), now);
}

void FlowLog::write(const Line& line)
{
    if (mFile < 0)
        return;
    std::string text;
    for (size_t i = 0; i < line.size(); ++i)
        text += (i ? "," : "") + std::to_string(line[i]);
    put(text + "\n");
}

// Writes the line as far as the disk takes it. The file ends where the last write stopped, so
// whether that was inside its line tells whether the next line needs a line end first.
void FlowLog::put(std::string line)
{
    if (mCut)
        line.insert(0, 1, '\n');
    const size_t written = hx::io::writeAsFarAsPossible(mFile, line.data(), line.size());
    if (written > 0)
        mCut = line[written - 1] != '\n';
}

} // namespace sl
