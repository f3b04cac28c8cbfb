#pragma once
// How an attached process is tied to its starter: the company account it runs for, free
// name-value pairs and when its execution agent ends. Sent as the second argument of a session
// resource's "runAsAttached", as a complex value "AttachOptions" of the version "1.0". A plain
// value.

#include "domainmodel/authentication/CompanyAccountIdentity.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sl {
class Message;
}

namespace service {
enum PsFinishMode : uint32_t { ByRequest = 0, IfParentFinishes = 1, IfCmdFinishes = 2, IfParentAndCmdFinishes = 3 };
}

namespace application::dm {

class AttachOptions {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    AttachOptions() = default;
    AttachOptions(::service::PsFinishMode finish, const CompanyAccountIdentity& companyId, const Pairs& custom)
        : companyId(companyId), custom(custom), finish(finish)
    {
    }
    virtual ~AttachOptions() = default;

    virtual void serialize(sl::Message& message) const;
    // The version text is read and not checked; an unknown finish name reads as ByRequest.
    virtual void deserialize(sl::Message& message);

    CompanyAccountIdentity companyId;
    Pairs custom;
    ::service::PsFinishMode finish = ::service::ByRequest;
};

} // namespace application::dm
