// The application base's signals come before Qt's headers, whose "emit" keyword would clash.
#include "private/MelkoApplicationBase.h"

#include "QuitOnSignal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace client {

namespace {

const int cSignals[] = {SIGTERM, SIGINT, SIGHUP};

// SIGINT and SIGHUP come from the terminal: a parent that started the client with them ignored
// (nohup, or a shell that starts a background job without job control) has said that the
// terminal's Ctrl-C or its end is not for the client. SIGTERM is always meant for it.
bool staysIgnored(int number, const struct sigaction& inherited)
{
    return number != SIGTERM && inherited.sa_handler == SIG_IGN;
}

} // namespace

volatile std::sig_atomic_t QuitOnSignal::sWriteEnd = -1;
volatile std::sig_atomic_t QuitOnSignal::sGraceSeconds = 0;
volatile std::sig_atomic_t QuitOnSignal::sStopping = 0;

QuitOnSignal::QuitOnSignal(std::chrono::seconds stopGrace)
{
    if (::pipe2(mPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    sWriteEnd = mPipe[1];
    sGraceSeconds = static_cast<std::sig_atomic_t>(stopGrace.count());
    sStopping = 0;
    // the alarm's default action, whatever a library may have set
    ::signal(SIGALRM, SIG_DFL);
    mNotifier = new QSocketNotifier(mPipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &QuitOnSignal::onPipeReadable);
    struct sigaction action = {};
    action.sa_handler = &QuitOnSignal::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A mask is inherited through exec: a starter that had these blocked (a thread of its own
    // that waits for signals, say) would leave the stop pending and the alarm without effect for
    // the whole run. Signals go to a thread that does not block them, so this one takes them.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, SIGALRM);
    for (size_t i = 0; i < std::size(cSignals); ++i) {
        ::sigaction(cSignals[i], nullptr, &mOld[i]);
        if (!staysIgnored(cSignals[i], mOld[i])) {
            ::sigaction(cSignals[i], &action, nullptr);
            sigaddset(&unblocked, cSignals[i]);
        }
    }
    ::pthread_sigmask(SIG_UNBLOCK, &unblocked, &mOldMask);
}

QuitOnSignal::~QuitOnSignal()
{
    if (mPipe[0] < 0)
        return;
    for (size_t i = 0; i < std::size(cSignals); ++i)
        ::sigaction(cSignals[i], &mOld[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &mOldMask, nullptr);
    sWriteEnd = -1;
    // the model is demolished by now: what is left of the end is not this class's to limit
    ::alarm(0);
    delete mNotifier;
    ::close(mPipe[0]);
    ::close(mPipe[1]);
}

void QuitOnSignal::onSignal(int)
{
    if (!sStopping) {
        sStopping = 1;
        ::alarm(static_cast<unsigned int>(sGraceSeconds));
    }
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
