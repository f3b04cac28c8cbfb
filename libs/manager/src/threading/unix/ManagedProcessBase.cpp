#include "threading/unix/ManagedProcessBase.h"
#include "log/FullLog.h"

#include "io/Path.h"
#include "threading/unix/UnixTools.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hx::threading {

namespace {

constexpr size_t kReadBlock = 4095;
// How long a child may take to end after SIGTERM before it gets SIGKILL: more than watchrun's own
// 2 s, after which it kills its program's process group, with what the program started there;
// a SIGKILL of watchrun itself would reach the program only.
constexpr int kTerminateGraceMs = 3000;
// Between two looks at the child's state while its error output is open.
constexpr int kPollStepMs = 10;

void closeHandle(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The child's ends are put onto 0, 1, 2 and then 3 in turn, so an end that itself has one of
// the standard streams' numbers (which a process started with such a stream closed hands out)
// would be overwritten before it is copied: every end gets a number above them.
bool keepAboveStandardStreams(int (&ends)[2])
{
    for (int& end : ends) {
        if (end > 2)
            continue;
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 3);
        ::close(end);
        end = moved;
    }
    if (ends[0] >= 0 && ends[1] >= 0)
        return true;
    for (int end : ends)
        if (end >= 0)
            ::close(end);
    return false;
}

} // namespace

ManagedProcessBase::ManagedProcessBase(bool readStdErr, bool writeStdIn)
    : mReadStdErr(readStdErr), mWriteStdIn(writeStdIn)
{
    if (!(io::Path(watchrunExecutablePath(), true).getAttributes() & (io::ATTRIBUTE_FILE | io::ATTRIBUTE_DIRECTORY)))
        FullLog{LogError}.site("libs/manager/src/threading/unix/ManagedProcessBase", __LINE__)
            << "Watchrun doesn't exist!" << std::endl;
}

ManagedProcessBase::~ManagedProcessBase()
{
    if (mState == Running)
        endRunningChild();
    closePipes();
}

std::string ManagedProcessBase::watchrunExecutablePath()
{
    return io::Path(io::Path::mApplicationDirectory + "watchrun", true).GetCanonicalPath_wo_Separator();
}

bool ManagedProcessBase::executableExists()
{
    return io::Path(executablePath(), true).existsAsFileOrFolder();
}

ErrorID ManagedProcessBase::run()
{
    // Each path is one word of the argument vector: blanks in it need no quoting.
    CommandLineConstructor line(watchrunExecutablePath());
    line.mArguments.push_back(executablePath());
    if (const ErrorID error = constructCall(line))
        return error;

    ProcessOptions options("", "", 1, CurrentSessionId, "WinSta0\\Default", "", "", "", "", 1, 0, 0, 0);
    options.mConsoleSession = InvalidSessionId;
    options.setArgumentVector(line.mArguments);
    options.setEnvironmentAdditions(mChildEnvironment);
    ErrorID error = openPipes(options);
    if (!error)
        error = mProcess.executeProcess(options);
    // The child holds its own copies of its ends.
    for (int end : {options.stdErrHandle(), options.stdInHandle(), options.passedHandle()})
        closeHandle(end);
    mState = error ? StartFailed : Running;
    if (error)
        closePipes();
    return error;
}

// The child's ends go into the options as soon as they exist: run() closes them on every path.
ErrorID ManagedProcessBase::openPipes(ProcessOptions& options)
{
    closePipes();
    mStdErrCollected.clear();
    mStdErrAtEnd = false;
    // watchrun ends the program when this end closes: with this object, or with this process
    // however it ends, killed or crashed included.
    int linkEnds[2] = {-1, -1};
    if (::pipe2(linkEnds, O_CLOEXEC) != 0 || !keepAboveStandardStreams(linkEnds))
        return hx_CouldNotExecuteProcess;
    mOwnerLink = linkEnds[1];
    options.setPassedHandle(linkEnds[0]);
    int errEnds[2] = {-1, -1};
    int inEnds[2] = {-1, -1};
    if (mReadStdErr) {
        if (::pipe2(errEnds, O_CLOEXEC) != 0 || !keepAboveStandardStreams(errEnds))
            return hx_CouldNotExecuteProcess;
        ::fcntl(errEnds[0], F_SETFL, ::fcntl(errEnds[0], F_GETFL) | O_NONBLOCK);
        mStdErrRead = errEnds[0];
        options.setHandles(-1, -1, errEnds[1]);
    }
    // A socket pair, so that writing after the child's end gives an error, not SIGPIPE.
    if (mWriteStdIn) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inEnds) != 0 || !keepAboveStandardStreams(inEnds))
            return hx_CouldNotExecuteProcess;
        ::shutdown(inEnds[0], SHUT_WR);
        ::shutdown(inEnds[1], SHUT_RD);
        mStdInWrite = inEnds[1];
        options.setHandles(inEnds[0], -1, errEnds[1]);
    }
    return NoError;
}

void ManagedProcessBase::closePipes()
{
    closeHandle(mStdErrRead);
    closeHandle(mStdInWrite);
    closeHandle(mOwnerLink);
}

void ManagedProcessBase::drainStdErr()
{
    if (mStdErrRead < 0 || mStdErrAtEnd)
        return;
    char block[kReadBlock];
    for (;;) {
        const ssize_t count = ::read(mStdErrRead, block, sizeof block);
        if (count > 0) {
            mStdErrCollected.append(block, static_cast<size_t>(count));
            if (mStdErrCollected.size() > cStdErrKeptBytes)
                mStdErrCollected.erase(0, mStdErrCollected.size() - cStdErrKeptBytes);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            mStdErrAtEnd = true;
        return;
    }
}

// Waits for the child's end while reading its error output, so that a child writing more
// than the pipe holds never blocks. timeoutMs -1 waits as long as it takes.
ErrorID ManagedProcessBase::waitDraining(int timeoutMs)
{
    for (int waited = 0;; waited += kPollStepMs) {
        drainStdErr();
        const ErrorID state = mProcess.waitForEnd(true);
        if (state != hx_ServiceAlreadyRunning)
            return state;
        if (timeoutMs >= 0 && waited >= timeoutMs)
            return hx_ServiceAlreadyRunning;
        if (mStdErrRead >= 0 && !mStdErrAtEnd) {
            pollfd watch{mStdErrRead, POLLIN, 0};
            ::poll(&watch, 1, kPollStepMs);
        } else if (timeoutMs < 0) {
            return mProcess.waitForEnd(false);
        } else {
            ::poll(nullptr, 0, kPollStepMs);
        }
    }
}

ErrorID ManagedProcessBase::wait(bool nonBlocking)
{
    return waitAtMost(nonBlocking ? 0 : -1);
}

ErrorID ManagedProcessBase::waitAtMost(int timeoutMs)
{
    if (mState != Running)
        return sl_WrongState;
    const ErrorID result = waitDraining(timeoutMs);
    if (result)
        return result;
    if (mReadStdErr)
        readAndCloseStdErr();
    mExitCode = mProcess.getReturnValue();
    mState = Ended;
    return NoError;
}

ErrorID ManagedProcessBase::kill()
{
    if (mState != Running)
        return sl_WrongState;
    endRunningChild();
    return NoError;
}

// "watchrun" passes SIGTERM on to the managed program and kills the program's group when it
// outlives watchrun's grace time; a watchrun that outlives this one's gets SIGKILL. Either way
// it is collected and leaves no zombie.
void ManagedProcessBase::endRunningChild()
{
    const auto pid = static_cast<pid_t>(mProcess.getProcessId());
    // Without a child, kill() would signal this process's own group (0) or every process (-1).
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        if (waitDraining(kTerminateGraceMs) == hx_ServiceAlreadyRunning) {
            ::kill(pid, SIGKILL);
            waitDraining(-1);
        }
    }
    if (mReadStdErr)
        readAndCloseStdErr();
    mState = Ended;
}

ErrorID ManagedProcessBase::writeToProcess(const std::string& text)
{
    if (mState != Running)
        return sl_WrongState;
    size_t written = 0;
    while (mStdInWrite >= 0 && written < text.size()) {
        const ssize_t count = ::send(mStdInWrite, text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<size_t>(count);
    }
    return written == text.size() && mStdInWrite >= 0 ? NoError : hx_CouldNotWriteFile;
}

void ManagedProcessBase::readAndCloseStdErr()
{
    drainStdErr();
    closeHandle(mStdErrRead);
    mStdErr = mStdErrCollected;
}

ErrorID ManagedProcessBase::listeningState(int port)
{
    switch (unix_tools::ipv4ListenerOwner(port, processId())) {
    case unix_tools::ListenerOwner::ProcessTree:
        return NoError;
    case unix_tools::ListenerOwner::Other:
        return sl_AddrInUse;
    case unix_tools::ListenerOwner::Nobody:
        break;
    }
    return wait(true) == NoError ? hx_ProcessDoesNotExists : hx_ServiceAlreadyRunning;
}

void ManagedProcessBase::deleteFileAndClearString(std::string* path)
{
    if (path->empty())
        return;
    if (::unlink(path->c_str()) != 0)
        FullLog{LogError}.site("libs/manager/src/threading/unix/ManagedProcessBase", __LINE__)
            << "Could not delete " << *path << std::endl;
    // randomFilename names the file like the private folder that holds it.
    const auto slash = path->rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path->substr(0, slash);
        if (folder.substr(folder.rfind('/') + 1) == path->substr(slash + 1))
            ::rmdir(folder.c_str());
    }
    path->clear();
}

} // namespace hx::threading
