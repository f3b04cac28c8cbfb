#include "private/MelkoApplicationBase.h"

#include "io/Path.h"
#include "io/SettingsPersister.h"
#include "log/FullLog.h"
#include "log/QtMessageLog.h"
#include "private/PerformSleep.h"

#include <QCoreApplication>
#include <QString>

#include <boost/bind/bind.hpp>

#include <algorithm>

namespace hx {
namespace {

// The maker's web domain; Qt files the process's settings below the organisation's names.
constexpr char kOrganisationDomain[] = "quvenal.com";
// How long the end of the desktop session keeps serving the main loop before it is announced.
constexpr unsigned int kLeaveSessionGraceMs = 2000;

} // namespace

std::atomic<MelkoApplicationBase*> MelkoApplicationBase::mMelkoApplicationBase{nullptr};

MelkoApplicationBase::MelkoApplicationBase(const std::string& name)
    : QObject(nullptr),
      threading::ThreadObj("MelkoApplicationBase", false, true),
      mMainThreadId(pthread_self())
{
    // From here on, posts to the main thread are accepted and each schedules a drain.
    AssignCurrentThread();
    assignQtCore(this);
    qInstallMessageHandler(&logQtMessage);
    QCoreApplication::setOrganizationName(SettingsPersister::cOrganisation);
    QCoreApplication::setOrganizationDomain(kOrganisationDomain);
    QCoreApplication::setApplicationName(QString::fromUtf8(name.c_str()));
    FixFileLimit();
    mMelkoApplicationBase.store(this);
}

MelkoApplicationBase::~MelkoApplicationBase()
{
    disconnect_all();
    assignQtCore(nullptr);
    EndForAssignedThread();
    mMelkoApplicationBase.store(nullptr);
}

bool MelkoApplicationBase::isMainThread()
{
    const MelkoApplicationBase* base = instance();
    return base && pthread_equal(base->mMainThreadId, pthread_self());
}

bool MelkoApplicationBase::exitRequested()
{
    const MelkoApplicationBase* base = instance();
    return base && base->mExitRequested;
}

ErrorID MelkoApplicationBase::exec()
{
    Start(); // runs OnBeginThread inline: the main thread was adopted
    return mExitResult;
}

void MelkoApplicationBase::exit(ErrorID code)
{
    mExitResult = code;
    mExitRequested = true;
    // Ends a running loop; without one Qt forgets it, so exec looks at the request itself.
    QCoreApplication::exit(0);
}

int32_t MelkoApplicationBase::OnBeginThread()
{
    const int32_t result = mExitRequested.exchange(false) ? 0 : QCoreApplication::exec();
    mExitRequested = false;
    return result;
}

void MelkoApplicationBase::triggerExecuteQueue()
{
    threading::SleepEx(0);
}

bool MelkoApplicationBase::nativeEventFilter(const QByteArray&, void*, long*)
{
    return false;
}

void MelkoApplicationBase::onCommitData(QSessionManager&)
{
    leaveSession();
}

void MelkoApplicationBase::leaveSession()
{
    // A fixed line: the leave's record names the same place whatever this file's layout.
    constexpr int kLeaveLine = 71;
    FullLog(LogProfile).site("libs/manager/src/private/MelkoApplicationBase", kLeaveLine)
        << "sending leave session event\n";
    threading::SleepEx(kLeaveSessionGraceMs);
    if (MelkoApplicationBase* base = instance())
        base->mLeaveSession();
}

unsigned int MelkoApplicationBase::registerHandler(unsigned int message, const NativeMessageHandler& handler)
{
    // a multimap inserts behind the equal keys, which keeps registration order per message
    const unsigned int id = mNextHandlerId++;
    mHandlerIds[id] = mHandlers.emplace(message, handler);
    return id;
}

std::list<unsigned int> MelkoApplicationBase::registerHandler(const std::list<unsigned int>& messages,
                                                             const NativeMessageHandler& handler)
{
    std::list<unsigned int> ids;
    for (unsigned int message : messages)
        ids.push_back(registerHandler(message, handler));
    return ids;
}

void MelkoApplicationBase::registerHandlerAsync(unsigned int message, const NativeMessageHandler& handler)
{
    if (pthread_equal(mMainThreadId, pthread_self())) {
        registerHandler(message, handler);
        return;
    }
    const boost::function<void()> later =
        boost::bind(&MelkoApplicationBase::registerHandlerAsync, this, message, handler);
    post(delegate::makeFunctorBox(later));
}

void MelkoApplicationBase::unregisterHandler(unsigned int id)
{
    auto registration = mHandlerIds.find(id);
    if (registration == mHandlerIds.end())
        return;
    mHandlers.erase(registration->second);
    mHandlerIds.erase(registration);
}

void MelkoApplicationBase::unregisterHandler(const std::list<unsigned int>& ids)
{
    for (unsigned int id : ids)
        unregisterHandler(id);
}

size_t MelkoApplicationBase::handlerCount(unsigned int message) const
{
    return mHandlers.count(message);
}

threading::EVENT performSleepEx(unsigned int ms)
{
    if (MelkoApplicationBase::isMainThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents); // runs the queue through its timers
    else
        threading::SleepEx(ms);
    return threading::Sleep(std::min(ms, 1u));
}

} // namespace hx
