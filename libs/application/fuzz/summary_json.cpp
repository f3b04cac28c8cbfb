// A stored support-case summary read from any text (damaged, empty, foreign, of any version):
// never a crash, always a summary, and one with every field at its construction value unless
// the text is a message whose first value is a record that begins with a version text.
#include "domainmodel/inquiry/InquiryAbstractValue.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool holdsAVersionedRecord(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsArray() || document.Empty())
        return false;
    const rapidjson::Value& record = document[0];
    return record.IsArray() && !record.Empty() && record[0].IsString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using application::dm::InquiryAbstractValue;
    static const std::string construction = SmartPtr<InquiryAbstractValue>(new InquiryAbstractValue)->asJsonString();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SmartPtr<InquiryAbstractValue> read = InquiryAbstractValue::createFromJson(text);
    if (!read)
        std::abort();
    if (!holdsAVersionedRecord(text) && read->asJsonString() != construction)
        std::abort();
    return 0;
}
