#include "domainmodel/log/SessionLogIndexUpdate.h"

#include "domainmodel/log/SessionLogIndexFile.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "threading/Posting.h"
#include "time/Clock.h"

namespace application::dm {

SessionLogIndexUpdate::SessionLogIndexUpdate() = default;

// Cutting the connections keeps a retry posted before from reaching the object after it.
SessionLogIndexUpdate::~SessionLogIndexUpdate()
{
    stop();
    disconnect_all();
}

void SessionLogIndexUpdate::start(const std::string& path, const Change& change)
{
    mPath = path;
    mIndex = std::make_unique<SessionLogIndexFile>(path);
    if (mIndex->open() != hx::NoError) {
        hx::FullLog(hx::LogError) << "Kann " << hx::printableLine(mPath) << " nicht öffnen!";
        mIndex.reset();
        return;
    }
    mChange = change;
    if (tryChange())
        return;
    // Without a call queue of its own the thread has no later turn to try again on.
    const auto home = hx::threading::currentThreadInfo();
    if (!home) {
        giveUp();
        return;
    }
    mGiveUpAtMs = hx::time::time_ms() + cLongestWaitMs;
    mRetry.start_wo_initialCall(
        hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &SessionLogIndexUpdate::onRetry), home),
        cRetryPeriodMs, "SessionLogIndex lock");
}

void SessionLogIndexUpdate::stop()
{
    if (mIndex)
        giveUp();
}

bool SessionLogIndexUpdate::tryChange()
{
    switch (mIndex->tryLock()) {
    case SessionLogIndexFile::Lock::HeldElsewhere:
        return false;
    case SessionLogIndexFile::Lock::Taken:
        change();
        break;
    case SessionLogIndexFile::Lock::Failed:
        hx::FullLog(hx::LogError) << "Kann " << hx::printableLine(mPath) << " nicht öffnen!";
        break;
    }
    finish();
    return true;
}

void SessionLogIndexUpdate::change()
{
    std::string content;
    if (!mIndex->read(content)) {
        hx::FullLog(hx::LogError) << "Kann " << hx::printableLine(mPath) << " nicht öffnen!";
        return;
    }
    const std::optional<std::string> changed = mChange(content);
    if (changed && !mIndex->replace(*changed))
        hx::FullLog(hx::LogError) << "Kann " << hx::printableLine(mPath) << " nicht schreiben!";
}

// A retry posted before the change was made or given up finds no index and does nothing.
void SessionLogIndexUpdate::onRetry()
{
    if (!mIndex || tryChange())
        return;
    if (hx::time::time_ms() >= mGiveUpAtMs)
        giveUp();
}

void SessionLogIndexUpdate::giveUp()
{
    hx::FullLog(hx::LogError) << "Der Index " << hx::printableLine(mPath)
                              << " bleibt ohne den neuen Eintrag: ein anderer Prozess hält ihn gesperrt.";
    finish();
}

// Closing the file releases the lock.
void SessionLogIndexUpdate::finish()
{
    mRetry.awaitLastCallAndStop();
    mIndex.reset();
    mChange.clear();
}

} // namespace application::dm
