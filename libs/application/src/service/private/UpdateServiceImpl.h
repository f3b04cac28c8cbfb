#pragma once
// The update service: the one front through which the module finds and fetches packages of its
// own product family. Behind it sits one generic updater, which serves one request at a time,
// so requests run strictly one after the other in arrival order; the others wait in a queue,
// each with copies of its arguments and callbacks. An answer reaches its caller in a later
// turn of the owner thread, after the next waiting request has started. Destroying the service
// answers none of the running and waiting requests.
// Registered as "UpdateService"; belongs to the thread that creates it (the main thread), on
// which the updater's downloads complete too.

#include "service/private/GenericUpdate.h"
#include "service/private/UpdateService.h"

#include <boost/function.hpp>

#include <deque>
#include <iosfwd>
#include <memory>
#include <string>

namespace service {

// "'path'", or "not found" for an empty path.
std::string formatPath(const std::string& path);
// "'path', (ver: V, len: N)" with the file's length in bytes, or "not found" for an empty path.
std::string formatPath(const std::string& path, const melko::VersionInfo& version);

class UpdateServiceImpl : public UpdateService {
public:
    // Makes the updater when the service is created; tests hand in a scripted one.
    using UpdaterFactory = boost::function<GenericUpdate*(ServiceRepository*)>;

    // The generic updater on the product repository.
    UpdateServiceImpl();
    explicit UpdateServiceImpl(const UpdaterFactory& makeUpdater);
    ~UpdateServiceImpl() override;

    void onCreationDone() override;
    // The repository still holds every service here: the running downloads are aborted while
    // the web access they came from is there to end them.
    void onShutdownBegin() override;

    void findApps(melko::COMPONENT_ROLE role, const VersionRange& range, const sl::Url& description,
                  const Answer& answer) override;
    void updateApps(melko::COMPONENT_ROLE role, const VersionRange& range, const sl::Url& description,
                    const Answer& answer, const Progress& progress) override;
    // Aborts the running request's document fetch and file downloads; it then ends with their
    // failure, and the waiting requests go on.
    void cancelUpdates() override;
    void cancelUpdate() { cancelUpdates(); }

private:
    // Ends the service's work; none of its requests is answered after this.
    void stop();
    // False, with the call queued, while the updater serves another request.
    bool acquireUpdater(const boost::function<void()>& call);
    void releaseUpdaterAndProcessWorkQueue();
    GenericUpdate::UpdateCallback completion(const Answer& answer);
    void onUpdaterDone(hx::ErrorID e, const Answer& answer);

    UpdaterFactory mMakeUpdater;
    std::unique_ptr<GenericUpdate> mUpdater;
    int mHolders = 0;
    std::deque<boost::function<void()>> mWorkQueue;
    // Completions and posted answers look here first: gone once the service is destroyed.
    std::shared_ptr<UpdateServiceImpl*> mAlive;
};

std::ostream& operator<<(std::ostream& os, const UpdateServiceImpl& service);

} // namespace service
