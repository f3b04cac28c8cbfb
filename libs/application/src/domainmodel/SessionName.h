#pragma once
// The server record that names a session: the support case the session belongs to (key
// "Inquiry"). Created by the server-object repository under the type word "SessionName";
// owner thread (the main thread) only.

#include "domainmodel/ServerDO.h"
#include "domainmodel/TypedIdentities.h"

namespace application::dm {

class SessionName : public ServerDO {
public:
    static std::string type() { return "SessionName"; }
    std::string getType() const override { return type(); }

    InquiryIdentity inquiryIdentity() const { return InquiryIdentity(get("Inquiry")); }
};

} // namespace application::dm
