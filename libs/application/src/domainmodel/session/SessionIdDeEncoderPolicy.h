#pragma once
// The product's major version carried in the parity of the last five digits of an 8-digit
// session number. Stateless; callable on any thread.

#include <string>

namespace application::dm {

struct SessionIdDeEncoderPolicy {
    // The id with bit i of the version (i = 0..4) in the parity of the character at place
    // length - 1 - i. An id shorter than five characters comes back unchanged.
    static std::string createVersionEncodedSessionId(const std::string& id, unsigned int majorVersion);
    // The five parity bits of an 8-character id; 0 for any other length.
    static unsigned int getMajorVersionFromSessionId(const std::string& id);
    static bool hasValidFormat(const std::string& id) { return id.size() == cLength; }

    static constexpr size_t cLength = 8;
    static constexpr unsigned int cCarriedBits = 5;
};

} // namespace application::dm
