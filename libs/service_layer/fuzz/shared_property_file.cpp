// The reader of stored shared-property files ("SharedPropertyMap") on any bytes: broken XML,
// unknown types, Base64 with foreign characters, repeated names. It must answer a clear code,
// and every slot it accepts must carry an XML name and a known content type, so that a set
// read from a file can always be written again.
#include "depreciated/messaging/SharedPropertyMapFile.h"

#include "ErrorID.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace service::messaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string document(reinterpret_cast<const char*>(data), size);
    SlotMap changes;
    const hx::ErrorID error = SharedPropertyMapFile::parse(document, changes);
    if (error != hx::NoError && error != hx::hx_CouldNotOpenFile && error != hx::hx_WrongParameter)
        std::abort();
    if (error != hx::NoError && !changes.empty())
        std::abort();
    if (!isWellFormed(changes))
        std::abort();
    return 0;
}
