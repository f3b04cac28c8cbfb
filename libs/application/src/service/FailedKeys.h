#pragma once
// The members of a list find that failed: each identity text with the code of its failure, so
// that a caller can tell a record the store does not hold (ServerDO_Repository::answersMissing)
// from one it did not send.

#include "ErrorID.h"

#include <map>
#include <string>

namespace application::service {

using FailedKeys = std::map<std::string, hx::ErrorID>;

} // namespace application::service
