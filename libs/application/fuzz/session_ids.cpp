// Session ids from outside decoded and coded again: any text gives a version below 32, and
// coding a version into an 8-character id reads back as that version's five bits.
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using application::dm::SessionIdDeEncoderPolicy;
    if (size == 0)
        return 0;
    const unsigned int version = data[0];
    const std::string id(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(id) >= 32)
        std::abort();
    const std::string coded = SessionIdDeEncoderPolicy::createVersionEncodedSessionId(id, version);
    if (coded.size() != id.size())
        std::abort();
    if (id.size() == 8 && SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(coded) != (version & 31u))
        std::abort();
    return 0;
}
