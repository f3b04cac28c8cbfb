// Lasting user descriptions from records and remote calls: any text either reads or leaves
// the description as it was; what was read writes a record that reads back to itself.
#include "domainmodel/user/LastingUserDescription.h"

#include "presentation/JsonMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string written(const application::dm::LastingUserDescription& description)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    description.serialize(*message);
    return message->asCompactString();
}

bool read(const std::string& text, application::dm::LastingUserDescription& description)
{
    try {
        SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
        message->reset(text);
        description.deserialize(*message);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SmartPtr<application::dm::LastingUserDescription> description(new application::dm::LastingUserDescription);
    const std::string fresh = written(*description);
    if (!read(text, *description)) {
        if (written(*description) != fresh)
            std::abort();
        return 0;
    }
    const std::string once = written(*description);
    SmartPtr<application::dm::LastingUserDescription> copy(new application::dm::LastingUserDescription);
    if (!read(once, *copy) || written(*copy) != once)
        std::abort();
    description->isSameUser(copy);
    description->hostName();
    return 0;
}
