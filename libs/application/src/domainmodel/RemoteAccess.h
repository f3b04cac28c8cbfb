#pragma once
// The remote-access object of one session for one user of this process: a named local object
// of the repository (one per session, named by the session's address), configured with the
// session and then the user before its creation completes. The remote-access subsystem
// registers the implementation. Owner thread (the main thread) only.

#include "domainmodel/DomainObject.h"

namespace application::dm {

class Session;
class User;

class RemoteAccess : public DomainObjectTraits<2> {
public:
    static std::string type() { return "RemoteAccess"; }
    std::string getType() const override { return type(); }

    virtual void set(const SmartPtr<Session>& session) = 0;
    virtual void set(const SmartPtr<User>& user) = 0;
};

} // namespace application::dm
