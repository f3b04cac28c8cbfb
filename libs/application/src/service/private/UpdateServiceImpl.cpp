#include "service/private/UpdateServiceImpl.h"

#include "io/Path.h"
#include "startup/ProductInfo.h"
#include "threading/GuardedPost.h"
#include "transport/Url.h"

#include <QFileInfo>

#include <ostream>

namespace service {

std::string formatPath(const std::string& path)
{
    return path.empty() ? "not found" : "'" + path + "'";
}

std::string formatPath(const std::string& path, const melko::VersionInfo& version)
{
    if (path.empty())
        return "not found";
    return "'" + path + "', (ver: " + version.asString() +
           ", len: " + std::to_string(QFileInfo(QString::fromStdString(path)).size()) + ")";
}

UpdateServiceImpl::UpdateServiceImpl()
    : UpdateServiceImpl([](ServiceRepository* repository) {
          auto* updater = new GenericUpdate(melko::ProductInfo::getRepositoryRoot());
          updater->set(repository);
          return updater;
      })
{
}

UpdateServiceImpl::UpdateServiceImpl(const UpdaterFactory& makeUpdater)
    : mMakeUpdater(makeUpdater), mAlive(std::make_shared<UpdateServiceImpl*>(this))
{
}

UpdateServiceImpl::~UpdateServiceImpl()
{
    stop();
}

void UpdateServiceImpl::onShutdownBegin()
{
    stop();
    UpdateService::onShutdownBegin();
}

void UpdateServiceImpl::stop()
{
    // No completion and no posted answer reaches a caller from here on.
    mAlive.reset();
    disconnect_all();
    cancelUpdates();
    mUpdater.reset();
    mWorkQueue.clear();
}

void UpdateServiceImpl::onCreationDone()
{
    mUpdater.reset(mMakeUpdater(repository()));
    UpdateService::onCreationDone();
}

void UpdateServiceImpl::findApps(melko::COMPONENT_ROLE role, const VersionRange& range, const sl::Url& description,
                                 const Answer& answer)
{
    if (!acquireUpdater([this, role, range, description, answer] { findApps(role, range, description, answer); }))
        return;
    mUpdater->findApps(role, range, description.toString(), completion(answer));
}

void UpdateServiceImpl::updateApps(melko::COMPONENT_ROLE role, const VersionRange& range,
                                   const sl::Url& description, const Answer& answer, const Progress& progress)
{
    if (!acquireUpdater([this, role, range, description, answer, progress] {
            updateApps(role, range, description, answer, progress);
        }))
        return;
    mUpdater->updateApps(role, range, description.toString(), completion(answer), progress);
}

void UpdateServiceImpl::cancelUpdates()
{
    if (mUpdater)
        mUpdater->cancelUpdate();
}

bool UpdateServiceImpl::acquireUpdater(const boost::function<void()>& call)
{
    if (mHolders != 0 || !mUpdater) {
        mWorkQueue.push_back(call);
        return false;
    }
    mHolders = 1;
    return true;
}

GenericUpdate::UpdateCallback UpdateServiceImpl::completion(const Answer& answer)
{
    const std::weak_ptr<UpdateServiceImpl*> alive = mAlive;
    // The updater reports on this (its owner's) thread.
    return [alive, answer](hx::ErrorID e) {
        if (const std::shared_ptr<UpdateServiceImpl*> service = alive.lock())
            (*service)->onUpdaterDone(e, answer);
    };
}

void UpdateServiceImpl::onUpdaterDone(hx::ErrorID e, const Answer& answer)
{
    if (answer) {
        const GenericUpdate::Entries entries = mUpdater->entries();
        hx::threading::laterOnThisThread(std::weak_ptr<UpdateServiceImpl*>(mAlive),
                                         std::function<void()>([answer, e, entries] { answer(e, entries); }))();
    }
    releaseUpdaterAndProcessWorkQueue();
}

void UpdateServiceImpl::releaseUpdaterAndProcessWorkQueue()
{
    --mHolders;
    std::deque<boost::function<void()>> waiting;
    waiting.swap(mWorkQueue);
    // The first finds the updater free and starts; the others queue up again in their order.
    for (const boost::function<void()>& call : waiting)
        call();
}

std::ostream& operator<<(std::ostream& os, const UpdateServiceImpl&)
{
    return os << "unknown" << std::endl;
}

} // namespace service
