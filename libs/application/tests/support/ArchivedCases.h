#pragma once
// Archived support cases made from their record text, as another client may have stored them,
// so that the archive's tests and benchmarks need no live case.

#include "domainmodel/ServerDO.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/inquiry/InquiryArchived.h"

#include <string>

namespace test_support {

// The JSON of a value as it stands inside an enclosing record.
template <class T> std::string itemText(const T& value)
{
    const std::string wrapped = application::dm::ServerDO::valueText(value);
    return wrapped.substr(1, wrapped.size() - 2);
}

// The record "InquiryArchived" 1.1 of a case with empty chats and the given identity, title,
// persistent values and description content; null when it does not read.
inline SmartPtr<application::dm::InquiryArchived> archivedCase(const std::string& identity, const std::string& title,
                                                               const application::dm::ServerDO::Values& values = {},
                                                               const std::string& content = "the content")
{
    const std::string none = itemText(application::dm::ChatRecord());
    const std::string text = "[[\"1.1\"," + itemText(identity) + ",\"2024-05-06T07:08:09Z\",\"Anna Berg\",\"\"," +
                             itemText(title) + ",42,1,1,\"\",\"Berg AG\",\"+49 1\"," + none + "," + none + "," + none +
                             "," + itemText(values) + "," + itemText(content) + ",\"2024-05-06T08:00:00Z\"]]";
    SmartPtr<application::dm::InquiryArchived> archived;
    application::dm::ServerDO::readValue(text, &archived);
    return archived;
}

} // namespace test_support
