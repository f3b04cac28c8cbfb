#pragma once
// A real support-case record whose customer operations the test scripts: it records who
// attended and left and answers with the refusal the test set, or success.

#include "domainmodel/inquiry/Inquiry.h"

#include <string>
#include <vector>

namespace test_support {

class InquiryDouble : public application::dm::Inquiry {
public:
    void attendVeryFirstTime(const SmartPtr<application::dm::User>&, const Done& done, const Failure& failure) override
    {
        answer("attend", done, failure);
    }
    void leaveByClientItself(const SmartPtr<application::dm::User>&, const Done& done, const Failure& failure) override
    {
        answer("leave", done, failure);
    }
    void answer(const std::string& call, const Done& done, const Failure& failure)
    {
        calls.push_back(call);
        if (refusal)
            failure(refusal);
        else
            done();
    }

    hx::ErrorID refusal = hx::melko_Success;
    std::vector<std::string> calls;
};

} // namespace test_support
