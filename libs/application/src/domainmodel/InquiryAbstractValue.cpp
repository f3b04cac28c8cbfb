#include "domainmodel/InquiryAbstractValue.h"

#include "presentation/JsonMessage.h"

#include <exception>

namespace application::dm {

SmartPtr<InquiryAbstractValue> InquiryAbstractValue::createFromJson(const std::string& text)
{
    SmartPtr<InquiryAbstractValue> value(new InquiryAbstractValue);
    try {
        SmartPtr<sl::JsonMessage> reader(new sl::JsonMessage);
        reader->reset(text);
        value->deserialize(*reader);
    } catch (const std::exception&) {
    }
    return value;
}

std::string InquiryAbstractValue::asJsonString() const
{
    SmartPtr<sl::JsonMessage> writer(new sl::JsonMessage);
    serialize(*writer);
    return writer->asCompactString();
}

void InquiryAbstractValue::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "InquiryAbstractValue");
    message.WriteString(inquiry);
    message.WriteString(summary);
}

void InquiryAbstractValue::deserialize(sl::Message& message)
{
    std::string readInquiry;
    std::string readSummary;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(readInquiry);
        message.ReadString(readSummary);
    }
    inquiry = readInquiry;
    summary = readSummary;
}

} // namespace application::dm
