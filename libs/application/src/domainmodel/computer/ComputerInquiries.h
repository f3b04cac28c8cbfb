#pragma once
// The server record of a computer's support-case list, as the repository facade reads it: the
// identities of the support cases in the list. The list class of the support-case subsystem
// implements it. Owner thread (the main thread) only.

#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/TypedIdentities.h"

#include <deque>

namespace application::dm {

class Inquiry;

class ComputerInquiries : public ServerDO {
public:
    static std::string type() { return "ComputerInquiries"; }
    std::string getType() const override { return type(); }

    virtual std::deque<Identity> inquiryTreatments() const = 0;
    // The list changes locally at once; the server learns of it with the next push. Always 0.
    virtual int addInquiryPersistant(const SmartPtr<Inquiry>& inquiry) = 0;
    virtual void eraseFromList(const InquiryIdentity& inquiry) = 0;
};

} // namespace application::dm
