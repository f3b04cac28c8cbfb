#pragma once
// The process object of a managed child process. Its child widens the pipes of its standard
// output and error before the command runs: each read of the parent takes whatever the pipe
// holds and becomes one output chunk, so a child that writes faster than its output is passed
// on fills fewer, larger chunks (up to cPipeBytes each) instead of blocking on a full pipe of
// the system's default size. A pipe that cannot be widened keeps its size. The logs of such
// chunks stay bounded by their bytes as well as by their count (Output::cMaxBytes). The
// command gets only its standard streams of this process's descriptors, and it is killed when
// this process ends, also when this process is killed or crashes (the object must live on a
// thread that lasts as long as the process, such as the main thread).

#include <QProcess>

#include <sys/types.h>
#include <unistd.h>

namespace service {

class ManagedProcess : public QProcess {
public:
    static constexpr int cPipeBytes = 256 * 1024;

    // The command gets the environment children of this process get (hx::io::environmentForChildren).
    ManagedProcess();

protected:
    // Runs in the child between fork and exec: system calls only.
    void setupChildProcess() override;

private:
    const pid_t mStarter = ::getpid();
};

} // namespace service
