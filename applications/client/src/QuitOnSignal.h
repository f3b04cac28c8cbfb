#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a regular end of the event loop (hx_Quit), so an
// interrupted client still demolishes its model and gives up its single-instance lock; SIGINT
// and SIGHUP stay ignored when the client was started with them ignored (nohup); blocked, they
// and the alarm below are unblocked on the main thread while it lives. The
// handler only writes to a pipe; the main thread's event loop reads it. One at a time, made
// on the main thread after the application object; the old handlers return on destruction.
// A main thread that never gets back to its event loop (stuck in a call that waits for ever)
// would keep the process, and the lock, after a stop: the first signal also arms an alarm
// whose default action ends the process once the grace time has passed.

#include <QObject>

#include <chrono>
#include <csignal>

class QSocketNotifier;

namespace client {

class QuitOnSignal : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds cStopGrace{30};

    explicit QuitOnSignal(std::chrono::seconds stopGrace = cStopGrace);
    ~QuitOnSignal() override;

private:
    static void onSignal(int number);
    void onPipeReadable();

    static volatile std::sig_atomic_t sWriteEnd;
    static volatile std::sig_atomic_t sGraceSeconds;
    static volatile std::sig_atomic_t sStopping;
    int mPipe[2] = {-1, -1};
    QSocketNotifier* mNotifier = nullptr;
    struct sigaction mOld[3] = {};
    sigset_t mOldMask{};
};

} // namespace client
