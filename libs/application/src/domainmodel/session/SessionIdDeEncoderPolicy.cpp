#include "domainmodel/session/SessionIdDeEncoderPolicy.h"

namespace application::dm {

std::string SessionIdDeEncoderPolicy::createVersionEncodedSessionId(const std::string& id, unsigned int majorVersion)
{
    std::string coded = id;
    if (coded.size() < cCarriedBits)
        return coded;
    for (unsigned int i = 0; i < cCarriedBits; ++i) {
        char& c = coded[coded.size() - 1 - i];
        const int digit = c - '0';
        c = static_cast<char>((((majorVersion >> i) & 1u) ? (digit | 1) : (digit & ~1)) + '0');
    }
    return coded;
}

unsigned int SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(const std::string& id)
{
    if (!hasValidFormat(id))
        return 0;
    unsigned int version = 0;
    for (unsigned int i = 0; i < cCarriedBits; ++i)
        version |= (static_cast<unsigned char>(id[cLength - 1 - i]) & 1u) << i;
    return version;
}

} // namespace application::dm
