#include "remote_process/PsInfoNotifier.h"

#include "io/unix/OwnFolders.h"
#include "log/FullLog.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <atomic>

namespace service {

namespace {

std::atomic<uint64_t>& psInfoProcessCounter()
{
    static std::atomic<uint64_t> counter{0};
    return counter;
}

} // namespace

std::string PsInfoNotifier::nativeKey()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Made 0700 whatever the umask: Qt's make would leave it open to all under a umask of 000.
    if (folder.isEmpty() || !hx::io::OwnFolders::makeMissingPrivate(QFile::encodeName(folder).toStdString()))
        return cKeyName;
    return QDir(folder).absoluteFilePath(cKeyName).toStdString();
}

boost::shared_ptr<PsInfoNotifier> PsInfoNotifier::createNotifier()
{
    return create(QSharedMemory::ReadWrite);
}

boost::shared_ptr<PsInfoNotifier> PsInfoNotifier::createObserver()
{
    return create(QSharedMemory::ReadOnly);
}

boost::shared_ptr<PsInfoNotifier> PsInfoNotifier::create(QSharedMemory::AccessMode mode)
{
    boost::shared_ptr<QSharedMemory> memory(new QSharedMemory);
    memory->setNativeKey(QString::fromStdString(nativeKey()));
    // A new segment starts at zero (the kernel clears it); only changes matter anyway.
    if (!memory->attach(mode))
        memory->create(sizeof(uint64_t), mode);
    if (!memory->isAttached())
        hx::FullLog(hx::LogWarning) << "process records change only within this process: "
                                    << memory->errorString().toStdString();
    return boost::shared_ptr<PsInfoNotifier>(new PsInfoNotifier(memory, mode == QSharedMemory::ReadWrite));
}

PsInfoNotifier::PsInfoNotifier(const boost::shared_ptr<QSharedMemory>& memory, bool writable)
    : mMemory(memory), mWritable(writable)
{
    mSeen = readCounter();
    mTimer.start(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &PsInfoNotifier::verifyState)),
                 cCheckPeriodMs, "PsInfoNotifier", hx::time::LayerTimer::QUEUE_MIDDLE);
}

PsInfoNotifier::~PsInfoNotifier()
{
    mTimer.awaitLastCallAndStop();
    disconnect_all();
    std::lock_guard<std::mutex> hold(mMemoryLock);
    mMemory->detach();
}

uint64_t PsInfoNotifier::readCounter()
{
    std::lock_guard<std::mutex> hold(mMemoryLock);
    if (!mMemory->isAttached())
        return psInfoProcessCounter().load();
    return __atomic_load_n(static_cast<const uint64_t*>(mMemory->constData()), __ATOMIC_SEQ_CST);
}

void PsInfoNotifier::notifySessionWide()
{
    if (!mWritable)
        return;
    std::lock_guard<std::mutex> hold(mMemoryLock);
    if (!mMemory->isAttached()) {
        ++psInfoProcessCounter();
        return;
    }
    // Qt grants no lock on a segment named by its native key, and other processes raise the
    // counter at the same moment: one atomic add, which the processor keeps whole across
    // processes, so that no raise writes back a value read before another one's.
    __atomic_add_fetch(static_cast<uint64_t*>(mMemory->data()), 1, __ATOMIC_SEQ_CST);
}

void PsInfoNotifier::updateState()
{
    const uint64_t now = readCounter();
    std::lock_guard<std::mutex> hold(mSeenLock);
    mSeen = now;
}

void PsInfoNotifier::verifyState()
{
    const uint64_t now = readCounter();
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(mSeenLock);
        changed = now != mSeen;
        mSeen = now;
    }
    if (changed)
        notifyChange();
}

} // namespace service
