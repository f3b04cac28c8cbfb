// "result" texts of key-value answers as the client decodes them (a field map for get and the
// subscriptions, a signed integer for increment, nothing for the rest): whatever the text,
// nothing breaks, a one-shot call's decoder reaches exactly one of its success and failure,
// and a lasting call's reaches its callback at most once. A subscription's first answer, for
// which its caller waits, reaches exactly one of its record and its failure, and the same text
// as a later answer reaches the record at most once and never the failure, which ends the
// subscription.
#include "middleware/common/KeyValueService.h"
#include "middleware/common/ResultDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int gCalls = 0;
int gRefusals = 0;

void onMap(const service::KeyValueService::FieldMap&, const service::KeyValueService::Record&)
{
    ++gCalls;
}

void onNumber(int, const service::KeyValueService::Incremented&)
{
    ++gCalls;
}

void onDone(const service::KeyValueService::Done&)
{
    ++gCalls;
}

void onRefused(hx::ErrorID)
{
    ++gCalls;
    ++gRefusals;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string result(reinterpret_cast<const char*>(data), size);
    const auto oneShotDecoders = {
        service::middleware::resultDecoder(&onMap, service::KeyValueService::Record(), &onRefused),
        service::middleware::resultDecoder(&onNumber, service::KeyValueService::Incremented(), &onRefused),
        service::middleware::resultDecoder(&onDone, service::KeyValueService::Done(), &onRefused),
    };
    for (const auto& decoder : oneShotDecoders) {
        gCalls = 0;
        decoder(result);
        if (gCalls != 1)
            std::abort();
    }
    gCalls = 0;
    service::middleware::lastingResultDecoder(&onMap, service::KeyValueService::Record())(result);
    if (gCalls > 1)
        std::abort();

    const auto subscription =
        service::middleware::subscriptionDecoder(&onMap, service::KeyValueService::Record(), &onRefused);
    gCalls = 0;
    subscription(result);
    if (gCalls != 1)
        std::abort();
    gCalls = gRefusals = 0;
    subscription(result);
    if (gCalls > 1 || gRefusals != 0)
        std::abort();
    return 0;
}
