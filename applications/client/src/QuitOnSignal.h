#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a regular end of the event loop (hx_Quit), so an
// interrupted client still demolishes its model and gives up its single-instance lock. The
// handler only writes to a pipe; the main thread's event loop reads it. One at a time, made
// on the main thread after the application object; the old handlers return on destruction.

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace client {

class QuitOnSignal : public QObject {
    Q_OBJECT

public:
    QuitOnSignal();
    ~QuitOnSignal() override;

private:
    static void onSignal(int number);
    void onPipeReadable();

    static volatile std::sig_atomic_t sWriteEnd;
    int mPipe[2] = {-1, -1};
    QSocketNotifier* mNotifier = nullptr;
    struct sigaction mOld[3] = {};
};

} // namespace client
