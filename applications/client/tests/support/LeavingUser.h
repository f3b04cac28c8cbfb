#pragma once
// The customer as the client's states and helpers see him when he leaves a case: each leave
// request is recorded and answered when the test lets the answer go (or refused, when the test
// set a refusal).

#include "support/UserDoubles.h"
#include "support/ViewTurns.h"

#include <functional>
#include <string>
#include <vector>

namespace test_support {

inline const char* const cWaitingClientId = "LoggedOnUser~anna";

class LeavingUser : public TestLoggedOnUser {
public:
    application::dm::UserIdentity userIdentity() const override { return cWaitingClientId; }
    void leaveInquiry(const application::dm::InquiryIdentity& inquiry, const Success& success,
                      const Failure& failure) override
    {
        left.push_back(inquiry);
        pending.push_back([success, failure, refusal = refusal] {
            if (refusal)
                failure(refusal);
            else
                success(std::string());
        });
    }
    void answerAll()
    {
        auto answers = std::move(pending);
        pending.clear();
        for (const auto& answer : answers)
            answer();
        serveTurns();
    }

    std::vector<std::string> left;
    std::vector<std::function<void()>> pending;
    hx::ErrorID refusal = hx::NoError;
};

} // namespace test_support
