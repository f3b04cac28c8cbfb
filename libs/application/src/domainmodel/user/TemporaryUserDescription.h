#pragma once
// One user as signed on at a computer by one process, for as long as that process runs: the
// computer record keeps it under an expiring key and reads it back to learn who is signed on,
// in which operating-system session, with which rights, through which process and since when.
// Stored as the complex type "AssignedComputer" (readers ignore the name). A counted value
// without thread binding; made once, by create or by the reader, then only read.

#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/ProductEnums.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace service {
class ServiceRepository;
}

namespace application::dm {

class User;

class TemporaryUserDescription : public hx::smart_ptr::Obj {
public:
    static constexpr uint64_t cUnknownProcess = ~uint64_t(0);

    virtual std::string getType() const { return "TemporaryUserDescription"; }
    virtual std::string getVersion() const { return "1.4"; }

    // The user (not null) as the calling process with this role sees it now, stamped with the
    // calling process's id and the server's time.
    static SmartPtr<TemporaryUserDescription> create(::service::ServiceRepository& services,
                                                     const SmartPtr<User>& user, melko::COMPONENT_ROLE role);

    // Always all ten fields, version "1.4".
    void serialize(sl::Message& message) const;
    // Reads the fields the record's version has; the others keep their fresh values. The role
    // of a record older than 1.3, or of an unknown role name, is roleUndefined.
    void deserialize(sl::Message& message);

    UserIdentity userIdentity;
    int32_t windowsSessionId = 0;
    uint64_t processId = cUnknownProcess;
    int32_t levelableState = 0;
    std::string resourceIdentity;
    std::string userType;
    std::string logonName;
    melko::COMPONENT_ROLE role = melko::roleUndefined;
    DateTime creationTime;
};

} // namespace application::dm
