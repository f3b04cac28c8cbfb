// The application base's signals come before Qt's headers, whose "emit" keyword would clash.
#include "private/MelkoApplicationBase.h"

#include "QuitOnSignal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace client {

namespace {

const int cSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

volatile std::sig_atomic_t QuitOnSignal::sWriteEnd = -1;

QuitOnSignal::QuitOnSignal()
{
    if (::pipe2(mPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    sWriteEnd = mPipe[1];
    mNotifier = new QSocketNotifier(mPipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &QuitOnSignal::onPipeReadable);
    struct sigaction action = {};
    action.sa_handler = &QuitOnSignal::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(cSignals); ++i)
        ::sigaction(cSignals[i], &action, &mOld[i]);
}

QuitOnSignal::~QuitOnSignal()
{
    if (mPipe[0] < 0)
        return;
    for (size_t i = 0; i < std::size(cSignals); ++i)
        ::sigaction(cSignals[i], &mOld[i], nullptr);
    sWriteEnd = -1;
    delete mNotifier;
    ::close(mPipe[0]);
    ::close(mPipe[1]);
}

void QuitOnSignal::onSignal(int)
{
    const char mark = 1;
    if (sWriteEnd >= 0)
        (void)!::write(sWriteEnd, &mark, 1);
}

void QuitOnSignal::onPipeReadable()
{
    char marks[16];
    while (::read(mPipe[0], marks, sizeof marks) > 0) {
    }
    if (hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance())
        application->exit(hx::hx_Quit);
}

} // namespace client
