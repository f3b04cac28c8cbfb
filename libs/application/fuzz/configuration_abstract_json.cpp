// A stored support-case summary from any text: no crash, and what reads back survives being
// written and read again unchanged.
#include "domainmodel/InquiryAbstractValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using application::dm::InquiryAbstractValue;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SmartPtr<InquiryAbstractValue> value = InquiryAbstractValue::createFromJson(text);
    const SmartPtr<InquiryAbstractValue> again = InquiryAbstractValue::createFromJson(value->asJsonString());
    if (again->inquiry != value->inquiry || again->summary != value->summary)
        std::abort();
    return 0;
}
