#pragma once
// The support-case list of a computer: the cases in which a user of the computer takes part.
// It behaves as the company's list under its own type word; its identity still carries the
// type word "Inquiries", the record's "$type" tells the two apart.

#include "domainmodel/inquiry/InquiriesImpl.h"

namespace application::dm {

class ComputerInquiries : public InquiriesImpl {
public:
    static std::string type() { return "ComputerInquiries"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
