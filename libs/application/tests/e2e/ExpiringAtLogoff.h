#pragma once
// Whether a client sent the key of the record to the store as one the server removes when
// that client logs off, as the test connection server logged the calls it received.

#include "e2e/ConnectionServerAccess.h"

#include <string>

namespace test_support {

inline bool sentAsExpiringAtLogoff(const std::string& record, const std::string& key)
{
    for (const std::string& call : logged("received"))
        if (call.find("kvs::combine_and_rm_after_logoff") != std::string::npos &&
            call.find(record) != std::string::npos && call.find('"' + key + '"') != std::string::npos)
            return true;
    return false;
}

} // namespace test_support
