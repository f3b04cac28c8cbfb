#pragma once
// Builds one SupporterResources for a supporter, or for a supporter's user identity: finds the
// supporter (a user who is no supporter ends in sl_WrongType), then his OS-session resource,
// then creates the object in the local repository with the resource, the supporter and the
// own user in place before any change announcement runs. Every request makes a new object.
//
// Called on the repository's thread (the main thread); exactly one callback answers, later, on
// that thread, with the repository's failure unchanged. No state: static operations only.

#include "domainmodel/resource/SupporterResources.h"
#include "domainmodel/values/TypedIdentities.h"

namespace application::dm {

class SupporterResourcesFactory {
public:
    using Found = SupporterResources::Found;
    using Failure = SupporterResources::Failure;

    static void createByIdentity(const UserIdentity& supporter, const SmartPtr<User>& ownUser,
                                 service::DO_Repository* repository, const Found& success, const Failure& failure);
    static void createBySupporter(const SmartPtr<Supporter>& supporter, const SmartPtr<User>& ownUser,
                                  service::DO_Repository* repository, const Found& success, const Failure& failure);
    // The delivery step, all in one call: named by the supporter's identity, then handed over.
    static void onDeliver(const SmartPtr<WindowsSessionResource>& resource, const SmartPtr<User>& ownUser,
                          service::DO_Repository* repository, const SmartPtr<Supporter>& supporter,
                          const Found& success, const Failure& failure);
};

} // namespace application::dm
