// The crash report. Everything that runs inside the signal handler is async-signal-safe:
// plain write(2) on file descriptors, numbers formatted into stack buffers, no allocation and
// no lock (so neither stdio nor the thread registry). The frames are named by
// backtrace_symbols_fd, which writes without allocating.

#include "unix/basic_service_unix.h"
#include "unix/CrashSignalStack.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hx::basic_service {
namespace {

constexpr int kMaxFrames = 1024;
constexpr size_t kCrashPathSize = PATH_MAX;

// False when the text could not be written whole (a full disk, a file system turned read-only).
bool writeText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool writeNumber(int fd, unsigned long value, unsigned base)
{
    char digits[32];
    char* end = digits + sizeof digits - 1;
    *end = 0;
    char* first = end;
    do {
        *--first = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    return writeText(fd, first);
}

bool writeDecimal(int fd, long value)
{
    if (value < 0 && !writeText(fd, "-"))
        return false;
    return writeNumber(fd, static_cast<unsigned long>(value < 0 ? -value : value), 10);
}

// "<home>/quv_crash_info.txt", or empty when that is longer than the system takes: cut short,
// it would name another file, which the report would replace.
void crashInfoPath(const char* home, char (&path)[kCrashPathSize])
{
    const char* const name = "/quv_crash_info.txt";
    const size_t homeLength = std::strlen(home), nameLength = std::strlen(name);
    path[0] = 0;
    if (homeLength + nameLength >= kCrashPathSize)
        return;
    std::memcpy(path, home, homeLength);
    std::memcpy(path + homeLength, name, nameLength + 1);
}

// False, and the rest left out, when a part of the report could not be written.
bool writeCrashReport(int fd, const char* signalName)
{
    return writeText(fd, "Crash log, PID: ") && writeDecimal(fd, getpid()) && writeText(fd, ", CAUSE: ") &&
           writeText(fd, signalName) && writeText(fd, "\n") && PrintBackTrace(fd);
}

// Only the first crashing thread reports; another one waits for the abort.
std::atomic<bool> gReporting{false};
char gAlternateStack[CrashSignalStack::cSize];
// The report file, fixed when the handler is installed: the handler reads no environment.
// Empty when there was no home folder then, or one whose report path is too long.
char gCrashInfoPath[kCrashPathSize];
bool gHomeKnown = false;

constexpr int kReportFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The report file opened for writing, else -1. Only a regular file takes the report: the open
// of a pipe at its name would wait for a reader for good, and a crash that waits never ends.
// Every crash writes it anew, so it keeps its owner's read and write bits whatever the umask
// took when it was made (under 277 it was 0400), and one an earlier crash left without them,
// which its owner may not open, is replaced.
int openReportFile()
{
    int fd = open(gCrashInfoPath, kReportFlags | O_TRUNC, 0600);
    if (fd < 0 && errno == EACCES && unlink(gCrashInfoPath) == 0)
        fd = open(gCrashInfoPath, kReportFlags | O_EXCL, 0600);
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if ((info.st_mode & 0600) != 0600)
            fchmod(fd, (info.st_mode & 07777) | 0600);
        return fd;
    }
    if (fd >= 0)
        close(fd);
    return -1;
}

} // namespace

// backtrace_symbols_fd tells of no failed write; the lines around its frames do.
bool PrintBackTrace(int fd)
{
    void* addresses[kMaxFrames];
    const int frames = backtrace(addresses, kMaxFrames);
    if (!(writeText(fd, "Readable stack size: ") && writeDecimal(fd, frames) && writeText(fd, " (max=") &&
          writeDecimal(fd, kMaxFrames) && writeText(fd, ")\n")))
        return false;
    if (frames > 0) {
        if (!writeText(fd, "Backtrace:\n"))
            return false;
        for (int i = 0; i < frames; ++i) {
            if (!writeText(fd, "  "))
                return false;
            backtrace_symbols_fd(&addresses[i], 1, fd); // "<module>(<symbol>+<offset>)[<address>]\n"
        }
    } else if (!writeText(fd, "Backtrace could not be restored\n")) {
        return false;
    }
    return writeText(fd, "Current thread: sysid:0x") &&
           writeNumber(fd, static_cast<unsigned long>(pthread_self()), 16) && writeText(fd, " tid=") &&
           writeDecimal(fd, static_cast<long>(syscall(SYS_gettid))) && writeText(fd, "\n\n");
}

void SignalHandler(const char* signalName)
{
    if (gReporting.exchange(true)) {
        for (;;)
            pause();
    }
    writeText(STDERR_FILENO, "Killed by signal ");
    writeText(STDERR_FILENO, signalName);
    writeText(STDERR_FILENO, "\n");
    if (gHomeKnown) {
        const int fd = gCrashInfoPath[0] ? openReportFile() : -1;
        // A report the disk took only in part (full, or turned read-only) goes where it is read
        // too: the crash would otherwise leave no word of its cause.
        if (fd >= 0) {
            const bool written = writeCrashReport(fd, signalName);
            close(fd);
            if (!written) {
                writeText(STDERR_FILENO, "Could not write the crash info file\n");
                writeCrashReport(STDERR_FILENO, signalName);
            }
        } else {
            writeText(STDERR_FILENO, "Could not create the crash info file\n");
            writeCrashReport(STDERR_FILENO, signalName);
        }
    } else {
        writeText(STDOUT_FILENO, "Could not find home directory\n");
        PrintBackTrace(STDERR_FILENO);
    }
    abort();
}

void InstallCrashHandler()
{
    // The first backtrace loads the unwinder; that must not happen inside the handler.
    void* frame = nullptr;
    backtrace(&frame, 1);
    const char* home = getenv("HOME");
    gHomeKnown = home != nullptr;
    if (home)
        crashInfoPath(home, gCrashInfoPath);
    else
        gCrashInfoPath[0] = 0;
    // An overflowed stack leaves no room for the handler on the crashing thread's own stack:
    // the calling thread (the main thread) gets this one, the threads the runtime starts
    // carry a CrashSignalStack each.
    stack_t alternate{};
    alternate.ss_sp = gAlternateStack;
    alternate.ss_size = sizeof gAlternateStack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = signal_handler_callback;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

} // namespace hx::basic_service

extern "C" void signal_handler_callback(int signal)
{
    if (signal == SIGBUS)
        hx::basic_service::SignalHandler("SIGBUS");
    if (signal == SIGSEGV)
        hx::basic_service::SignalHandler("SIGSEGV");
}
