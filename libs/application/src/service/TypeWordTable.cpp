/*
 * Keeps the type words in one constant list and looks a word up by walking it from the start. Both
 * functions share that list, which is built on first use and not changed afterwards, so references
 * and row pointers given out stay valid while the program runs.
 */
#include "service/TypeWordTable.h"

namespace application::service {

// A function-local static is initialised once, even if several threads make the first call
// together, and it is ready for callers that run during the start-up of other static objects.
const std::vector<TypeWordRow>& typeWordTable()
{
    // Rows are filled by position: type word, version, class, behaviour, then client, host and
    // platformApp. The three flags share a type, so swapped values would still compile. For
    // example, the Authentication row creates AuthenticationImpl with behaviour 1 and is
    // registered in the host alone, while SwitchProductGeneration belongs to the client alone.
    // Type word and class name may differ, as with Configuration and Configuration_w_Qt.
    static const std::vector<TypeWordRow> rows{
    {"AccessControlService", "1.0", "AccessControlService", 1, false, true, false},
    {"AccountUsageInfo2PortalAdapter", "1.0", "AccountUsageInfo2PortalAdapter", 3, false, true, false},
    {"AssignedComputers", "1.0", "AssignedComputers", 3, true, true, false},
    {"Authentication", "1.0", "AuthenticationImpl", 1, false, true, false},
    {"Chat", "1.0", "ChatImpl", 1, true, true, false},
    {"ChatRecordOnServer", "1.0", "ChatRecordOnServer", 3, true, true, false},
    {"ChatToFileService", "1.0", "ChatToFileService", 1, false, true, false},
    {"CompanyAccount", "1.0", "CompanyAccount", 3, true, true, false},
    {"CompanyAccountName", "1.0", "CompanyAccountName", 3, true, true, false},
    {"CompanyAccountSettings", "1.1", "CompanyAccountSettings", 3, true, true, false},
    {"Computer", "1.1", "Computer", 3, true, true, false},
    {"ComputerIODevices", "1.0", "ComputerIODevicesImpl", 1, true, true, false},
    {"ComputerInquiries", "1.0", "ComputerInquiries", 3, true, true, false},
    {"ComputerResources", "1.0", "ComputerResources", 2, true, true, false},
    {"Configuration", "1.0", "Configuration_w_Qt", 1, true, true, true},
    {"ConsoleUser", "1.8", "ConsoleUser", 4, true, true, false},
    {"CreateAndAddInquiryBySupporterService", "1.0", "CreateAndAddInquiryBySupporterService", 1, false, true, false},
    {"CurrentPosting", "1.0", "CurrentPosting", 3, true, true, false},
    {"DesiredConnection", "1.0", "DesiredConnectionImpl", 1, true, true, false},
    {"Inquiries", "1.0", "InquiriesImpl", 3, true, true, false},
    {"InquiriesAndArchiveUpdaterService", "1.0", "InquiriesAndArchiveUpdaterService", 1, false, true, false},
    {"InquiriesArchive", "1.0", "InquiriesArchive", 3, false, true, false},
    {"InquiriesDearchiveService", "1.0", "InquiriesDearchiveService", 1, false, true, false},
    {"InquiriesRdModelProjection", "1.0", "InquiriesRdModelProjection", 1, true, true, false},
    {"InquiriesRefreshService", "1.0", "InquiriesRefreshService", 1, false, true, false},
    {"Inquiry", "1.0", "Inquiry", 3, true, true, false},
    {"InquiryDescription", "1.0", "InquiryDescription", 3, true, true, false},
    {"InquiryRdModelProjectionActive", "1.0", "InquiryRdModelProjectionActive", 1, true, true, false},
    {"InquiryRdModelProjectionArchive", "1.0", "InquiryRdModelProjectionArchive", 1, true, true, false},
    {"InstallRemoteHostService", "1.0", "InstallRemoteHostService", 1, true, false, false},
    {"KeepNotConfirmedInquiryAbstracts", "1.0", "KeepNotConfirmedInquiryAbstracts", 1, true, false, false},
    {"LocalComputer", "1.0", "LocalComputerImpl", 1, true, true, false},
    {"LocalComputerInquiry", "1.0", "LocalComputerInquiryImpl", 1, true, true, false},
    {"LocalWindowsSessionResource", "1.0", "LocalWindowsSessionResource", 1, true, true, false},
    {"LogEventService", "1.0", "LogEventService", 1, true, true, false},
    {"LogEventToChatService", "1.0", "LogEventToChatService", 1, true, true, false},
    {"LoggedOnUser", "1.8", "LoggedOnUser", 4, true, true, false},
    {"ObserveUsersSFTP_AsLongAsInSession", "1.0", "ObserveUsersSFTP_AsLongAsInSession", 1, false, true, false},
    {"PeriodicUpdater", "1.0", "PeriodicUpdater", 1, true, true, false},
    {"PeriodicUpdaterForRemoteHost", "1.0", "PeriodicUpdaterForRemoteHost", 1, true, false, false},
    {"ProductRole", "1.0", "ProductRole", 1, true, true, true},
    {"ProductVersion", "1.0", "ProductVersion", 1, true, true, true},
    {"Ps", "1.0", "Ps", 2, true, true, false},
    {"RecorderEntity", "1.0", "RecorderEntity", 1, false, true, false},
    {"RemoteAccess", "1.0", "RemoteAccessToShowingUser", 2, true, true, false},
    {"Session", "1.1", "SessionImpl", 4, true, true, false},
    {"SessionName", "1.0", "SessionName", 3, true, true, false},
    {"Supporter", "1.8", "Supporter", 4, true, true, false},
    {"SupporterResources", "1.0", "SupporterResources", 2, true, true, false},
    {"SwitchProductGeneration", "1.0", "SwitchProductGeneration", 1, true, false, false},
    // The client has the list too: a supporter's file transfers go through it, and with no
    // creator set there they are refused.
    {"TaskList", "1.0", "TaskList", 1, true, true, false},
    {"Taxameter", "1.1", "Taxameter", 4, true, true, false},
    {"WindowsSessionResource", "1.5", "WindowsSessionResourceImpl", 4, true, true, false},
    };
    return rows;
}

// Matches the whole type word by its text, case included: "Chat" gives its own row and not that of
// "ChatRecordOnServer". Class names are not searched, so "ChatImpl" gives null.
const TypeWordRow* typeWordRow(const std::string& typeWord)
{
    // The row must be bound by reference, because its address is returned; a copy would be gone
    // after the loop. The first match wins, so a second row with the same word would never be
    // reached. The order of rows does not otherwise matter.
    for (const TypeWordRow& row : typeWordTable())
        if (typeWord == row.typeWord)
            return &row;
    // Callers have to test for null before they read a row.
    return nullptr;
}

} // namespace application::service
