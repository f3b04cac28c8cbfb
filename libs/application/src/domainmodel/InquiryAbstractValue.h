#pragma once
// The summary of an ended support case that the customer confirms, kept across starts until
// then. This is a stand-in of the support-case summary: it carries the case's identity and
// one summary text and travels as the compact JSON complex "InquiryAbstractValue". Counted
// value; any thread.

#include "smart_ptr/SmartPtr.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class InquiryAbstractValue : public hx::smart_ptr::Obj {
public:
    InquiryAbstractValue() = default;
    InquiryAbstractValue(const std::string& inquiry, const std::string& summary)
        : inquiry(inquiry), summary(summary)
    {
    }

    // A new value from its compact JSON text; text that does not hold one gives an empty value.
    static SmartPtr<InquiryAbstractValue> createFromJson(const std::string& text);
    std::string asJsonString() const;

    void serialize(sl::Message& message) const;
    // Reads the whole value or, when the message throws, leaves this one unchanged.
    void deserialize(sl::Message& message);

    std::string inquiry;
    std::string summary;
};

} // namespace application::dm
