#pragma once
// The summary of an ended support case as plain text for the clipboard: the supporter, the
// chat messages and the history. Unlike the support-case report, every posting takes exactly
// one line and its text goes out as stored, escapes and all. Stateless; Qt user-interface
// thread only, because of the clipboard.

#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::dm {

class InquiryAbstractValue;

class InquiryAbstractToClipboardService {
public:
    InquiryAbstractToClipboardService() = delete;

    // The summary must not be null.
    static void copyReportToClipboard(const SmartPtr<InquiryAbstractValue>& summary);
    // UTF-8 text.
    static std::string createReport(const SmartPtr<InquiryAbstractValue>& summary);
    static void copyReport(const std::string& text);
};

} // namespace application::dm
