#pragma once
// The server record of one support case, as the repository facade and the users use it:
// whether and to whom it is assigned, the identity of its session, and a user's entering and
// leaving. The support-case class implements it; the server-object repository creates it
// under the type word "Inquiry". Owner thread (the main thread) only; answers arrive later on
// that thread, never inside the call.

#include "ErrorID.h"
#include "domainmodel/OwnerOfInquiryDescription.h"
#include "domainmodel/ServerDO.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class User;

class Inquiry : public ServerDO {
public:
    using Done = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "Inquiry"; }
    std::string getType() const override { return type(); }

    virtual bool isAssigned() const = 0;
    // Empty when the case is not assigned.
    virtual SmartPtr<OwnerOfInquiryDescription> assignedSupporter() const = 0;
    // The identity text of the case's session (key "AssignedRemoteAccess"); empty when none.
    std::string assignedSession() const { return get("AssignedRemoteAccess"); }

    // Enters the user as a participant (dm_TooManyParticipants when full).
    virtual void attendVeryFirstTime(const SmartPtr<User>& user, const Done& done, const Failure& failure) = 0;
    // Removes the user (hx_DoesNotExists when it is no participant).
    virtual void leaveByClientItself(const SmartPtr<User>& user, const Done& done, const Failure& failure) = 0;
};

} // namespace application::dm
