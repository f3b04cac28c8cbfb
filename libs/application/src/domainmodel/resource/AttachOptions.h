#pragma once
// How an attached process is tied to its starter: the company account it runs for, free
// name-value pairs and when its execution agent ends. Sent as the second argument of a session
// resource's "runAsAttached", as a complex value "AttachOptions" of the version "1.0". A plain
// value.

#include "domainmodel/authentication/CompanyAccountIdentity.h"
#include "remote_process/PsFinishMode.h"
#include "domainmodel/resource/TextPairs.h"

namespace sl {
class Message;
}

namespace application::dm {

class AttachOptions {
public:
    using Pairs = TextPairs;

    AttachOptions() = default;
    AttachOptions(::service::PsFinishMode finish, const CompanyAccountIdentity& companyId, const Pairs& custom)
        : companyId(companyId), custom(custom), finish(finish)
    {
    }
    virtual ~AttachOptions() = default;

    // The finish mode travels by its name.
    virtual void serialize(sl::Message& message) const;
    // Reads the whole record or nothing: the version text is read and not checked, the pairs of
    // the record replace the held ones, and a finish word that names no mode fails the read
    // with std::runtime_error, as a value of the wrong kind does in the JSON encoding.
    virtual void deserialize(sl::Message& message);

    CompanyAccountIdentity companyId;
    Pairs custom;
    ::service::PsFinishMode finish = ::service::ByRequest;
};

} // namespace application::dm
