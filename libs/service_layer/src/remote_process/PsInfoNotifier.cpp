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

// The counter's segment of that key, attached, or made and attached (a new one starts at zero,
// as the kernel clears it; only changes matter anyway); else one not attached that tells why.
// Qt's create of a segment named by its native key asks the kernel for a new one only, so when
// another process made it since the attach, the create fails as it exists, and that segment is
// attached instead, through a new QSharedMemory: one whose create failed attaches no more (it
// keeps the error of its lock). The rounds are few: a segment that is gone again each time
// (its makers ended) is not waited for.
boost::shared_ptr<QSharedMemory> attachedOrMade(const QString& key, QSharedMemory::AccessMode mode,
                                                const std::function<void()>& beforeCreate)
{
    boost::shared_ptr<QSharedMemory> memory;
    for (int round = 0; round < 3; ++round) {
        memory.reset(new QSharedMemory);
        memory->setNativeKey(key);
        if (memory->attach(mode))
            return memory;
        if (beforeCreate)
            beforeCreate();
        if (memory->create(sizeof(uint64_t), mode) || memory->error() != QSharedMemory::AlreadyExists)
            return memory;
    }
    return memory;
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

boost::shared_ptr<PsInfoNotifier> PsInfoNotifier::create(QSharedMemory::AccessMode mode,
                                                         const std::function<void()>& beforeCreate)
{
    const boost::shared_ptr<QSharedMemory> memory =
        attachedOrMade(QString::fromStdString(nativeKey()), mode, beforeCreate);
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
