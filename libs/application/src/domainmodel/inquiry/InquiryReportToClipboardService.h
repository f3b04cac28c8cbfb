#pragma once
// A support case, as its read model shows it, as a plain-text report on the clipboard: the
// number, the title, the customer, the description, the supporter's notes and the chat (not
// the history). Everything comes from the read model's getters, so the report is built at once
// on the calling thread, which must be the Qt user-interface thread because of the clipboard.
// The chat views use getChatRecordAsString for their own copy buttons.

#include "delegate/CallBack.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"

#include <string>

namespace application::dm {

class ChatRecord;
class InquiryRdModelProjection;

class InquiryReportToClipboardService : public DM_AccessTools,
                                        public hx::smart_ptr::Obj,
                                        public hx::delegate::CallBack {
public:
    InquiryReportToClipboardService(const SmartPtr<InquiryRdModelProjection>& model,
                                    service::DO_Repository& repository);
    ~InquiryReportToClipboardService() override;

    // Builds the report of the read model and puts it on the clipboard with a service that
    // lives only for this call.
    static void copyReportToClipboard(const SmartPtr<InquiryRdModelProjection>& model,
                                      service::DO_Repository& repository);
    // One line per line of a posting's text, split at its stored line breaks, under the sender
    // column, un-escaped; empty for an empty record.
    static std::string getChatRecordAsString(const ChatRecord& record);

    // Replaces the report with a new one.
    void createReport();
    // An empty text when no report was made.
    void copyReport();
    const std::string& report() const { return mReport; }

private:
    SmartPtr<InquiryRdModelProjection> mModel;
    // UTF-8.
    std::string mReport;
};

} // namespace application::dm
