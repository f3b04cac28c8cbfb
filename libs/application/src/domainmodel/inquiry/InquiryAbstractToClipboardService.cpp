#include "domainmodel/inquiry/InquiryAbstractToClipboardService.h"

#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/inquiry/ClipboardText.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"

#include <sstream>

namespace application::dm {

namespace {

const char* const cDisambiguation = "InquiryAbstractToClipboardService";

void writeSection(std::ostream& out, const char* title, const ChatRecord& record)
{
    out << clipboard_text::label(title, cDisambiguation) << std::endl;
    for (const auto& entry : record)
        if (entry.second)
            clipboard_text::writePostingLine(out, *entry.second, entry.second->postingText());
    out << std::endl << std::endl;
}

} // namespace

void InquiryAbstractToClipboardService::copyReportToClipboard(const SmartPtr<InquiryAbstractValue>& summary)
{
    copyReport(createReport(summary));
}

std::string InquiryAbstractToClipboardService::createReport(const SmartPtr<InquiryAbstractValue>& summary)
{
    std::ostringstream out;
    out << clipboard_text::label("Supporter", cDisambiguation) << std::endl
        << summary->supporterDisplayName << std::endl
        << std::endl;
    writeSection(out, "Nachrichten", summary->chatRecord);
    writeSection(out, "Verlauf", summary->historyRecord);
    return out.str();
}

void InquiryAbstractToClipboardService::copyReport(const std::string& text)
{
    clipboard_text::copy(text);
}

} // namespace application::dm
