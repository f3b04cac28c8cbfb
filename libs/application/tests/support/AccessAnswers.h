#pragma once
// What the person asked for access answers through his confirmation hook (or the lack of a
// hook), and the one answer the requester of access must get for it: the failure code, or
// "yes asked" for the agreement. The agreement comes last, so that the refusals find access
// not yet granted.

#include "domainmodel/user/LoggedOnUser.h"

#include <string>
#include <vector>

namespace test_support {

struct AccessAnswer {
    application::dm::User::UserAnswer answer;
    bool hooked;
    std::string seen;
};

inline const std::vector<AccessAnswer>& accessAnswers()
{
    using application::dm::User;
    static const std::vector<AccessAnswer> answers{
        {User::No, true, std::to_string(hx::hx_UserCanceldAction)},
        {User::TimedOut, true, std::to_string(hx::sl_TimeOut)},
        {User::NotAskable, true, std::to_string(hx::sl_WrongState)},
        // A missing hook is a refusal, never consent.
        {User::Yes, false, std::to_string(hx::sl_WrongState)},
        {User::Yes, true, "yes asked"},
    };
    return answers;
}

} // namespace test_support
