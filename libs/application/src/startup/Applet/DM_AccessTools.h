#pragma once
// How states, views and trays reach the domain model: the domain-object repository (not
// owned) and through it the service repository. Main thread.

#include "domainmodel/DO_Binder.h"

namespace service {
class ServiceRepository;
}
namespace application::service {
class DO_Repository;
}

namespace application {

class DM_AccessTools : public dm::DO_Binder {
public:
    explicit DM_AccessTools(application::service::DO_Repository* repository = nullptr) : mObjects(repository) {}

    void setup(application::service::DO_Repository* repository) { mObjects = repository; }
    application::service::DO_Repository* objects() const { return mObjects; }
    // Null without a repository.
    ::service::ServiceRepository* services() const;
    bool hasObjects() const { return mObjects != nullptr; }

private:
    application::service::DO_Repository* mObjects;
};

} // namespace application
