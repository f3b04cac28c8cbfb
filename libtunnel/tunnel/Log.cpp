#include "tunnel/Log.h"

#include "log/PrintableText.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tx {
namespace {

struct LogState {
    std::mutex mutex;
    std::atomic<int> minLevel{0}; // read without the mutex, by every log call
    std::string fileName;
    int fd = -1; // the open log file, or -1 for standard error
    bool fileRefuses = false; // whether the file's last line failed, which was said then
};

LogState& logState()
{
    static LogState state;
    return state;
}

const char* levelName(LogLevel level)
{
    switch (level) {
    case Debug: return " Debug";
    case Info: return "  Info";
    case Notice: return "Notice";
    case Warn: return "  Warn";
    case Error: return " Error";
    }
    return "Unknown";
}

std::string_view baseName(const char* path)
{
    std::string_view view(path);
    const auto slash = view.find_last_of("/\\");
    return slash == std::string_view::npos ? view : view.substr(slash + 1);
}

// write(2) straight to the descriptor: nothing stays buffered after the call. The error that
// stopped the text (a write that takes nothing counts as a full disk), or 0.
int writeAll(int fd, const std::string& text)
{
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        data += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

// A file that stops taking lines (a full disk, a quota, a disk turned read-only) is named on the
// standard error once, and again only after it took lines in between. The name, from the command
// line or the standard input, keeps to that one line.
void writeToFile(LogState& state, const std::string& text)
{
    const int error = writeAll(state.fd, text);
    if (error && !state.fileRefuses)
        writeAll(STDERR_FILENO, "The log file " + hx::printableLine(state.fileName) +
                                    " can no longer be written: " + std::strerror(error) + "\n");
    state.fileRefuses = error != 0;
}

// The log may lie in a folder other users can write to: a planted link is not followed and a
// planted pipe neither blocks the client nor receives its lines.
int openLogFile(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void closeLogFile(LogState& state)
{
    if (state.fd >= 0)
        ::close(state.fd);
    state.fd = -1;
}

} // namespace

void logexec(const char* sourcePath, int line, LogLevel level, const std::string& first, const std::string& second,
             const std::string& third, const std::string& fourth, const std::string& fifth)
{
    if (!logs(level))
        return;
    std::string text;
    text.append("[").append(levelName(level)).append("][").append(baseName(sourcePath));
    text.append(":").append(toString(line)).append("] ").append(first);
    for (const std::string* part : {&second, &third, &fourth, &fifth}) {
        if (!part->empty())
            text.append(" ").append(*part);
    }
    text.push_back('\n');

    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.fd >= 0)
        writeToFile(state, text);
    else
        writeAll(STDERR_FILENO, text);
}

void setMinLogLevel(int level)
{
    logState().minLevel.store(level, std::memory_order_relaxed);
}

int minLogLevel()
{
    return logState().minLevel.load(std::memory_order_relaxed);
}

bool logs(LogLevel level)
{
    return level >= logState().minLevel.load(std::memory_order_relaxed);
}

bool setLogfile(const std::string& fileName)
{
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const bool inPlace = fileName.empty() ? state.fd < 0 : state.fd >= 0;
    if (fileName == state.fileName && inPlace)
        return true;
    closeLogFile(state);
    state.fileName = fileName;
    state.fileRefuses = false;
    if (fileName.empty())
        return true;
    state.fd = openLogFile(fileName);
    return state.fd >= 0;
}

} // namespace tx
