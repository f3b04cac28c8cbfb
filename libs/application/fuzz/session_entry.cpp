// Published session entries written by other processes, read by a foreign copy: the first byte
// picks the writer's version ("1.0", "1.1" or the any-version "*"), the rest is the entry's
// JSON state, presence flags without their records and cut-off records included. Nothing may
// crash; a copy that read the entry is open or closed, one that did not keeps its state, and
// either writes an entry again.
#include "domainmodel/session/SessionImpl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace application::dm;
    if (size == 0)
        return 0;
    static const char* const versions[] = {"1.0", "1.1", "*"};
    const std::string version = versions[data[0] % 3];
    const std::string entry(reinterpret_cast<const char*>(data + 1), size - 1);
    SmartPtr<SessionImpl> copy(new SessionImpl);
    copy->fromJsonString(entry, version);
    const SessionState state = copy->state();
    if (state != SESSION_OPEN && state != SESSION_CLOSED && state != SessionState(-1))
        std::abort();
    SmartPtr<SessionImpl> again(new SessionImpl);
    again->fromJsonString(copy->asJsonString(), "1.1");
    if (copy->isOpen() != again->isOpen() || again->sessionNameIdentity() != copy->sessionNameIdentity())
        std::abort();
    return 0;
}
