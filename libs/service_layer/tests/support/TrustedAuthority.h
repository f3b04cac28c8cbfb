#pragma once
// Adds a test run's own CA to the certificates this process trusts for TLS, on top of the
// system's, for every later connection.

#include "network/TrustedAuthorities.h"

#include <string>

namespace test_support {

inline void trustAuthority(const std::string& caFile)
{
    service::trustAuthoritiesIn(caFile);
}

} // namespace test_support
