#include "domainmodel/inquiry/InquiryReportToClipboardService.h"

#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/inquiry/ClipboardText.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "tools/Escaping.h"

#include <QString>
#include <QStringList>

#include <sstream>

namespace application::dm {

namespace {

// A posting's stored line break.
const char* const cLineBreak = "&#xA;";

} // namespace

InquiryReportToClipboardService::InquiryReportToClipboardService(const SmartPtr<InquiryRdModelProjection>& model,
                                                                 service::DO_Repository& repository)
    : DM_AccessTools(&repository), mModel(model)
{
}

InquiryReportToClipboardService::~InquiryReportToClipboardService()
{
    disconnect_all();
}

void InquiryReportToClipboardService::copyReportToClipboard(const SmartPtr<InquiryRdModelProjection>& model,
                                                            service::DO_Repository& repository)
{
    const SmartPtr<InquiryReportToClipboardService> service(new InquiryReportToClipboardService(model, repository));
    service->createReport();
    service->copyReport();
}

std::string InquiryReportToClipboardService::getChatRecordAsString(const ChatRecord& record)
{
    std::ostringstream out;
    for (const auto& entry : record) {
        if (!entry.second)
            continue;
        const std::string text = entry.second->postingText();
        const QStringList parts = QString::fromUtf8(text.data(), static_cast<int>(text.size()))
                                      .split(QLatin1String(cLineBreak), Qt::KeepEmptyParts, Qt::CaseSensitive);
        for (const QString& part : parts) {
            std::string plain;
            std::makeStringFromXMLConformToNormal(plain, part.toUtf8().toStdString());
            clipboard_text::writePostingLine(out, *entry.second, plain);
        }
    }
    return out.str();
}

void InquiryReportToClipboardService::createReport()
{
    const InquiryRdModelProjection& model = *mModel;
    std::ostringstream out;
    out << clipboard_text::label("ID") << std::endl << model.inquiryId() << std::endl << std::endl;
    out << clipboard_text::label("Titel") << std::endl << model.descriptionTitle() << std::endl << std::endl;
    out << clipboard_text::label("Kunde") << std::endl
        << model.descriptionClientCompanyName() << std::endl
        << model.descriptionClientName() << std::endl
        << model.descriptionClientPhone() << std::endl
        << std::endl;
    out << clipboard_text::label("Supportfall-Beschreibung") << std::endl
        << model.descriptionContent() << std::endl
        << std::endl;
    out << clipboard_text::label("Notizen") << std::endl
        << getChatRecordAsString(model.supportNotesRecords()) << std::endl
        << std::endl;
    // The last section ends with its one line break.
    out << clipboard_text::label("Chat") << std::endl
        << getChatRecordAsString(model.assignedChatRecords()) << std::endl;
    mReport = out.str();
}

void InquiryReportToClipboardService::copyReport()
{
    clipboard_text::copy(mReport);
}

} // namespace application::dm
