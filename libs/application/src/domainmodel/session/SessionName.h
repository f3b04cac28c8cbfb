#pragma once
// The server record that names a session by its number: its one key "Inquiry" holds the
// identity of the support case the session belongs to. The key is expiring, so a session
// number leads to its case only while the client that wrote it stays logged on. Created by
// the server-object repository under the type word "SessionName"; owner thread (the main
// thread) only.

#include "domainmodel/ServerDO.h"
#include "domainmodel/values/TypedIdentities.h"

namespace application::dm {

class Inquiry;

inline constexpr const char* Key_Inquiry = "Inquiry";

class SessionName : public ServerDO {
public:
    static std::string type() { return "SessionName"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // Writes the case's identity as the expiring key "Inquiry".
    void set(const SmartPtr<Inquiry>& inquiry);
    // Empty when the record has no key "Inquiry".
    InquiryIdentity inquiryIdentity() const { return InquiryIdentity(get(Key_Inquiry)); }
    SessionNameIdentity sessionNameIdentity() const { return SessionNameIdentity(getIdentity()); }
    // Also true when the key holds an empty text.
    bool hasInquiryName() const { return has_w_pattern(Key_Inquiry); }
};

} // namespace application::dm
