// A stored support-case summary from any text: no crash, and what reads back survives being
// written and read again unchanged.
#include "domainmodel/inquiry/InquiryAbstractValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using application::dm::InquiryAbstractValue;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SmartPtr<InquiryAbstractValue> value = InquiryAbstractValue::createFromJson(text);
    const std::string written = value->asJsonString();
    const SmartPtr<InquiryAbstractValue> again = InquiryAbstractValue::createFromJson(written);
    if (again->asJsonString() != written)
        std::abort();
    return 0;
}
