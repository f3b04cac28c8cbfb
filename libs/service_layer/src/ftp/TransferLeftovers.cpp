#include "ftp/TransferLeftovers.h"

#include "ftp/TransferFileNames.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace service::ftp {

namespace {

// Another client of this user (the remote host in the tray beside a customer module, say) may
// be receiving into the desktop right now: a partial file written to within the hour is left.
constexpr time_t cLiveTransferQuietSeconds = 60 * 60;

bool isRegularFile(int folder, const std::string& name, struct stat& info)
{
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

bool isQuietFor(const struct stat& info, time_t seconds)
{
    return info.st_mtime < ::time(nullptr) - seconds;
}

std::vector<std::string> entriesOf(int folder)
{
    std::vector<std::string> names;
    const int listed = ::dup(folder);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(listing))
        names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}

// A link takes no name that is there, so a file that took it meanwhile is never replaced. A
// regular file at the whole name is the received one, which replaced the aside; a folder or a
// link there is none, and one at a cut name may be any whose name begins alike: the aside stays.
// The name is the sender's choice and is logged escaped, so that it starts no record of its own.
void putBack(int folder, const std::string& aside, const TransferFileName& found)
{
    const std::string& target = found.target;
    struct stat atTarget {};
    if (::linkat(folder, aside.c_str(), folder, target.c_str(), 0) == 0) {
        ::unlinkat(folder, aside.c_str(), 0);
        hx::FullLog(hx::LogWarning) << "A file moved aside by a cut transfer is back at its name"
                                    << (found.cut ? ", cut to fit: " : ": ") << hx::printableText(target);
    } else if (errno == EEXIST && !found.cut && isRegularFile(folder, target, atTarget)) {
        ::unlinkat(folder, aside.c_str(), 0);
    } else {
        hx::FullLog(hx::LogWarning) << "A file moved aside by a cut transfer could not go back to its name "
                                    << hx::printableText(target) << ": " << std::strerror(errno);
    }
}

void tidy(int folder, const std::string& name)
{
    const TransferFileName found = transferFileNameOf(name);
    struct stat info {};
    if (found.kind == TransferFileName::Other || !isRegularFile(folder, name, info))
        return;
    if (found.kind == TransferFileName::Partial) {
        if (isQuietFor(info, cLiveTransferQuietSeconds))
            ::unlinkat(folder, name.c_str(), 0);
    }
    else
        putBack(folder, name, found);
}

} // namespace

void tidyTransferLeftovers(const std::string& folder)
{
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return;
    for (const std::string& name : entriesOf(opened))
        tidy(opened, name);
    ::close(opened);
}

} // namespace service::ftp
