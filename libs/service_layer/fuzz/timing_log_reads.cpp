// A timing log read from a peer's message, JSON or XML (chosen by the first byte): any text
// gives a log or an exception of the JSON reader, and the log's arithmetic stays defined.
#include "timing/TimingLog.h"

#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    SmartPtr<sl::Message> message;
    if (data[0] & 1)
        message = new sl::XmlMessage;
    else
        message = new sl::JsonMessage;
    service::TimingLog log;
    try {
        message->reset(text);
        log.deserialize(*message);
    } catch (const std::exception&) {
        return 0;
    }
    (void)log.durationMs();
    (void)log.translate(-250).durationMs();
    (void)log.olderThan(1000, hx::time::DateTime{});
    return 0;
}
