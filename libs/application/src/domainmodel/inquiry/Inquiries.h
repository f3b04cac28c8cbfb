#pragma once
// A support-case list: one server record naming a set of support cases, one persistent key
// per case (the key made from the case's identity, the value the identity text itself), and
// in a company's list the counter from which new cases take their number. All state lives in
// the record; the object caches nothing. The company's list and a computer's list share the
// identity space "Inquiries~…" and are told apart only by the record's type word.
// Owner thread (the main thread) only.

#include "ErrorID.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/values/Identity.h"
#include "domainmodel/values/TypedIdentities.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace application::dm {

class Inquiry;
class User;

class Inquiries : public ServerDO {
public:
    static std::string type() { return "Inquiries"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // Always 0.
    virtual int addInquiryPersistant(const SmartPtr<Inquiry>& inquiry) = 0;
    // Finishes the case's session, posts the closing message into its history and closes it;
    // continues asynchronously. A session that did not answer (a time-out, an unreadable record,
    // a lost connection) is asked again until it does, and the case stays open meanwhile.
    // hx_DoesNotExists, and nothing done, for a case not listed here.
    virtual hx::ErrorID closeInquiry(const InquiryIdentity& inquiry, const SmartPtr<User>& user) = 0;
    // Removes the case at once and destroys it once found; hx_DoesNotExists, and nothing done,
    // for a case not listed here.
    virtual hx::ErrorID eraseInquiry(const InquiryIdentity& inquiry) = 0;
    virtual void eraseFromList(const InquiryIdentity& inquiry) = 0;
    // The listed cases in ascending byte order of their keys.
    virtual std::deque<Identity> inquiryTreatments() const = 0;
    // The case one key of the list names with its value, by the rule of inquiryTreatments;
    // none for the counter and for keys of other types.
    virtual std::optional<Identity> inquiryTreatmentOf(const std::string& key, const std::string& value) const = 0;
    // The next case number; the counter is raised in the local mirror only.
    virtual uint32_t getInquiryID_AndRaiseIt() = 0;
    virtual bool isConnectedToServer() const = 0;
};

} // namespace application::dm
