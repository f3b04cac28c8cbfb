// A library that test programs preload (LD_PRELOAD) into a program of the product to make one of
// its system calls fail, or do less than it was asked, at a moment the test chooses, as a full
// disk, a signal, a short write to a pipe or a descriptor limit would. It is told by the
// environment:
//
//   FAULT_SHIM_CALL    the call: read, write, pread, pwrite, readv, writev, recv, recvfrom,
//                      recvmsg, send, sendto, sendmsg, fsync, fdatasync, close, rename, renameat,
//                      renameat2, open, openat, socket, accept, accept4
//   FAULT_SHIM_NTH     the first call (counted from 1) of those that match that is changed (1)
//   FAULT_SHIM_TIMES   how many matching calls from it on are changed, 0 for all (1)
//   FAULT_SHIM_ERRNO   the error the call fails with, by number or by name (EIO, ENOSPC, EINTR,
//                      EMFILE, EAGAIN, EPIPE), without running; or
//   FAULT_SHIM_SHORT   the most bytes a read or write of the calls moves: the call runs with that
//                      many, as a pipe, a socket or a nearly full disk may take or give fewer
//   FAULT_SHIM_PATH    only calls on a file whose name (or the link /proc shows for the
//                      descriptor, such as "socket:[…]" or "pipe:[…]") holds this text match
//   FAULT_SHIM_REPORT  a file each changed call appends a line to ("call errno|short"), so that
//                      a test can tell that its moment came
//
// A program that the preloaded program starts inherits the library and counts its own calls.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

enum Change { Unchanged, Fail, Shorten };

static struct {
    char call[32];
    long nth;
    long times;
    int error;
    long shortest;
    const char* path;
    const char* report;
} gPlan;

static pthread_once_t gPlanRead = PTHREAD_ONCE_INIT;
static atomic_long gMatched;

static int errorNamed(const char* text)
{
    static const struct {
        const char* name;
        int number;
    } names[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EINTR", EINTR}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE},
                 {"EAGAIN", EAGAIN}, {"EPIPE", EPIPE},   {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG}, {"ENOMEM", ENOMEM}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcmp(text, names[i].name) == 0)
            return names[i].number;
    return atoi(text);
}

static void readPlan(void)
{
    const char* call = getenv("FAULT_SHIM_CALL");
    if (!call)
        return;
    snprintf(gPlan.call, sizeof gPlan.call, "%s", call);
    const char* nth = getenv("FAULT_SHIM_NTH");
    const char* times = getenv("FAULT_SHIM_TIMES");
    const char* error = getenv("FAULT_SHIM_ERRNO");
    const char* shortest = getenv("FAULT_SHIM_SHORT");
    gPlan.nth = nth ? atol(nth) : 1;
    gPlan.times = times ? atol(times) : 1;
    gPlan.error = error ? errorNamed(error) : 0;
    gPlan.shortest = shortest ? atol(shortest) : -1;
    gPlan.path = getenv("FAULT_SHIM_PATH");
    gPlan.report = getenv("FAULT_SHIM_REPORT");
}

// The report is written with raw calls, which the library does not count.
static void report(const char* call, const char* what)
{
    if (!gPlan.report)
        return;
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, gPlan.report, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[96];
    const int length = snprintf(line, sizeof line, "%s %s\n", call, what);
    (void)!syscall(SYS_write, fd, line, (size_t)length);
    syscall(SYS_close, fd);
}

static int pathMatches(const char* path)
{
    return !gPlan.path || (path && strstr(path, gPlan.path));
}

static int descriptorMatches(int fd)
{
    if (!gPlan.path)
        return 1;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0)
        return 0;
    target[length] = '\0';
    return strstr(target, gPlan.path) != NULL;
}

// Whether and how this call is changed; the matching calls are counted across threads.
static enum Change changeOf(const char* call, int matches)
{
    pthread_once(&gPlanRead, readPlan);
    if (!gPlan.call[0] || strcmp(call, gPlan.call) != 0 || !matches)
        return Unchanged;
    const long number = atomic_fetch_add(&gMatched, 1) + 1;
    if (number < gPlan.nth || (gPlan.times > 0 && number >= gPlan.nth + gPlan.times))
        return Unchanged;
    if (gPlan.error) {
        char what[16];
        snprintf(what, sizeof what, "errno %d", gPlan.error);
        report(call, what);
        return Fail;
    }
    if (gPlan.shortest >= 0) {
        report(call, "short");
        return Shorten;
    }
    return Unchanged;
}

static size_t shortened(size_t count)
{
    return count > (size_t)gPlan.shortest ? (size_t)gPlan.shortest : count;
}

// The iovecs cut to the shortest count, in a copy of the caller's: *kept is how many are used.
static void cutVectors(const struct iovec* vectors, int count, struct iovec* cut, int* kept)
{
    size_t left = (size_t)gPlan.shortest;
    *kept = 0;
    for (int i = 0; i < count && i < IOV_MAX && left > 0; ++i) {
        cut[i] = vectors[i];
        if (cut[i].iov_len > left)
            cut[i].iov_len = left;
        left -= cut[i].iov_len;
        *kept = i + 1;
    }
}

// A copy of the message whose iovecs are cut to the shortest count, in cut.
static struct msghdr shortenedMessage(const struct msghdr* message, struct iovec* cut)
{
    int kept = 0;
    cutVectors(message->msg_iov, (int)message->msg_iovlen, cut, &kept);
    struct msghdr shorter = *message;
    shorter.msg_iov = cut;
    shorter.msg_iovlen = (size_t)kept;
    return shorter;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

#define FAIL_OR(change, result)                                                                                        \
    do {                                                                                                               \
        if ((change) == Fail) {                                                                                        \
            errno = gPlan.error;                                                                                       \
            return (result);                                                                                           \
        }                                                                                                              \
    } while (0)

ssize_t read(int fd, void* buffer, size_t count)
{
    const enum Change change = changeOf("read", descriptorMatches(fd));
    FAIL_OR(change, -1);
    return NEXT(read)(fd, buffer, change == Shorten ? shortened(count) : count);
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    const enum Change change = changeOf("write", descriptorMatches(fd));
    FAIL_OR(change, -1);
    return NEXT(write)(fd, buffer, change == Shorten ? shortened(count) : count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const enum Change change = changeOf("pread", descriptorMatches(fd));
    FAIL_OR(change, -1);
    return NEXT(pread)(fd, buffer, change == Shorten ? shortened(count) : count, offset);
}
ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) __attribute__((alias("pread")));

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    const enum Change change = changeOf("pwrite", descriptorMatches(fd));
    FAIL_OR(change, -1);
    return NEXT(pwrite)(fd, buffer, change == Shorten ? shortened(count) : count, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) __attribute__((alias("pwrite")));

// readv and writev change alike.
#define VECTORED_CALL(name)                                                                                            \
    ssize_t name(int fd, const struct iovec* vectors, int count)                                                       \
    {                                                                                                                  \
        const enum Change change = changeOf(#name, descriptorMatches(fd));                                             \
        FAIL_OR(change, -1);                                                                                           \
        if (change != Shorten)                                                                                         \
            return NEXT(name)(fd, vectors, count);                                                                     \
        struct iovec cut[IOV_MAX];                                                                                     \
        int kept = 0;                                                                                                  \
        cutVectors(vectors, count, cut, &kept);                                                                        \
        return NEXT(name)(fd, cut, kept);                                                                              \
    }

VECTORED_CALL(readv)
VECTORED_CALL(writev)

ssize_t recv(int fd, void* buffer, size_t count, int flags)
{
    const enum Change change = changeOf("recv", descriptorMatches(fd));
    FAIL_OR(change, -1);
    return NEXT(recv)(fd, buffer, change == Shorten ? shortened(count) : count, flags);
}

ssize_t recvfrom(int fd, void* buffer, size_t count, int flags, struct sockaddr* from, socklen_t* length)
{
    const enum Change change = changeOf("recvfrom", descriptorMatches(fd));
    FAIL_OR(change, -1);
    return NEXT(recvfrom)(fd, buffer, change == Shorten ? shortened(count) : count, flags, from, length);
}

ssize_t send(int fd, const void* buffer, size_t count, int flags)
{
    const enum Change change = changeOf("send", descriptorMatches(fd));
    FAIL_OR(change, -1);
    return NEXT(send)(fd, buffer, change == Shorten ? shortened(count) : count, flags);
}

ssize_t sendto(int fd, const void* buffer, size_t count, int flags, const struct sockaddr* to, socklen_t length)
{
    const enum Change change = changeOf("sendto", descriptorMatches(fd));
    FAIL_OR(change, -1);
    return NEXT(sendto)(fd, buffer, change == Shorten ? shortened(count) : count, flags, to, length);
}

ssize_t recvmsg(int fd, struct msghdr* message, int flags)
{
    const enum Change change = changeOf("recvmsg", descriptorMatches(fd));
    FAIL_OR(change, -1);
    if (change != Shorten)
        return NEXT(recvmsg)(fd, message, flags);
    struct iovec cut[IOV_MAX];
    struct msghdr shorter = shortenedMessage(message, cut);
    const ssize_t got = NEXT(recvmsg)(fd, &shorter, flags);
    message->msg_flags = shorter.msg_flags;
    message->msg_namelen = shorter.msg_namelen;
    message->msg_controllen = shorter.msg_controllen;
    return got;
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags)
{
    const enum Change change = changeOf("sendmsg", descriptorMatches(fd));
    FAIL_OR(change, -1);
    if (change != Shorten)
        return NEXT(sendmsg)(fd, message, flags);
    struct iovec cut[IOV_MAX];
    const struct msghdr shorter = shortenedMessage(message, cut);
    return NEXT(sendmsg)(fd, &shorter, flags);
}

int fsync(int fd)
{
    FAIL_OR(changeOf("fsync", descriptorMatches(fd)), -1);
    return NEXT(fsync)(fd);
}

int fdatasync(int fd)
{
    FAIL_OR(changeOf("fdatasync", descriptorMatches(fd)), -1);
    return NEXT(fdatasync)(fd);
}

// A close that fails has closed the descriptor all the same, as Linux does after EIO or EINTR.
int close(int fd)
{
    const enum Change change = changeOf("close", descriptorMatches(fd));
    const int closed = NEXT(close)(fd);
    FAIL_OR(change, -1);
    return closed;
}

int rename(const char* from, const char* to)
{
    FAIL_OR(changeOf("rename", pathMatches(from) || pathMatches(to)), -1);
    return NEXT(rename)(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    FAIL_OR(changeOf("renameat", pathMatches(from) || pathMatches(to)), -1);
    return NEXT(renameat)(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    FAIL_OR(changeOf("renameat2", pathMatches(from) || pathMatches(to)), -1);
    return NEXT(renameat2)(fromFolder, from, toFolder, to, flags);
}

int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    FAIL_OR(changeOf("open", pathMatches(path)), -1);
    return NEXT(open)(path, flags, mode);
}
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int folder, const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    FAIL_OR(changeOf("openat", pathMatches(path)), -1);
    return NEXT(openat)(folder, path, flags, mode);
}
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

int socket(int domain, int type, int protocol)
{
    FAIL_OR(changeOf("socket", 1), -1);
    return NEXT(socket)(domain, type, protocol);
}

int accept(int fd, struct sockaddr* address, socklen_t* length)
{
    FAIL_OR(changeOf("accept", descriptorMatches(fd)), -1);
    return NEXT(accept)(fd, address, length);
}

int accept4(int fd, struct sockaddr* address, socklen_t* length, int flags)
{
    FAIL_OR(changeOf("accept4", descriptorMatches(fd)), -1);
    return NEXT(accept4)(fd, address, length, flags);
}
