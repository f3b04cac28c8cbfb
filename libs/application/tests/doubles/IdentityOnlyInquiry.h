#pragma once
// A support case that is no more than its identity, for the records that only point to one.

#include "domainmodel/inquiry/Inquiry.h"

#include <string>

namespace test_support {

class IdentityOnlyInquiry : public application::dm::Inquiry {
public:
    explicit IdentityOnlyInquiry(const std::string& identity) { bind(nullptr, nullptr, identity); }
    void attendVeryFirstTime(const SmartPtr<application::dm::User>&, const Done&, const Failure&) override {}
    void leaveByClientItself(const SmartPtr<application::dm::User>&, const Done&, const Failure&) override {}
};

} // namespace test_support
