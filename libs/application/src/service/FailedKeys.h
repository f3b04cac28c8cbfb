#pragma once
// The members of a list find that failed: each identity text with the code of its failure, so
// that a caller can tell a record the store does not hold (ServerDO_Repository::answersMissing)
// from one it did not send.

#include "ErrorID.h"

#include <boost/function.hpp>

#include <map>
#include <string>

namespace application::service {

using FailedKeys = std::map<std::string, hx::ErrorID>;

// The answer of a find that tells its failures too, for a caller that takes the members alone;
// empty for an empty callback.
template <class Members>
boost::function<void(const Members&, const FailedKeys&)> membersOnly(const boost::function<void(const Members&)>& success)
{
    if (success.empty())
        return {};
    return [success](const Members& members, const FailedKeys&) { success(members); };
}

} // namespace application::service
