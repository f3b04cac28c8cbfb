#pragma once
// A computer's support-case list for tests, under the type word of the case lists: one
// persistent key per listed case, named by and holding the case's identity.

#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/inquiry/Inquiry.h"

#include <optional>
#include <string>

namespace test_support {

class CaseListRecord : public application::dm::ComputerInquiries {
public:
    static std::string type() { return "Inquiries"; }
    std::string getType() const override { return type(); }
    std::optional<application::dm::Identity> inquiryTreatmentOf(const std::string&,
                                                                const std::string& value) const override
    {
        if (application::dm::Identity(value).type() != "Inquiry")
            return std::nullopt;
        return application::dm::Identity(value);
    }
    int addInquiryPersistant(const SmartPtr<application::dm::Inquiry>& inquiry) override
    {
        setPersistantKey(inquiry->getIdentity(), inquiry->getIdentity());
        return 0;
    }
    void eraseFromList(const application::dm::InquiryIdentity& inquiry) override { eraseKey(inquiry); }
};

} // namespace test_support
