#include "domainmodel/log/SessionLogNames.h"

namespace application::dm {

const std::string cSupportTypeName = "SupportAndPresentationMode";
const std::string cFileTransferTypeName = "FileTransfer";
const std::string cSessionTypeName = "SessionAndUsers";
const std::string cSystemInfoTypeName = "SystemInformation";
const std::string cChatMessageTypeName = "SupportMessage";
const std::string cInquiryNoteTypeName = "InquiryNote";
const std::string cVersionAttributeName = "version";
const std::string cEncodingAttributeName = "encoding";
const std::string cLangAttributeName = "lang";
const std::string cHostNameAttributeName = "HostName";
const std::string cStartTimeAttributeName = "StartTime";
const std::string cSessionIdAttributeName = "SessionID";
const std::string cStartTimeZoneOffsetAttributeName = "StartTimeZoneOffset";
const std::string cSessionLinkAttributeName = "SessionLink";
const std::string cDurationAttributeName = "Duration";
const std::string cUserNameAttributeName = "UserName";
const std::string cSysInfoLinkAttributeName = "SysInfoLink";
const std::string cLinkAttributeName = "Link";
const std::string cRecordingMovieAttributeName = "Movie";
const std::string cRecordingFileSizeAttributeName = "Size";
const std::string cNameAttributeName = "Name";
const std::string cRoleAttributeName = "Role";
const std::string cSenderAttributeName = "Sender";
const std::string cReceiverAttributeName = "Receiver";
const std::string cDateTimeAttributeName = "DateTime";
const std::string cDescriptionAttributeName = "Description";
const std::string cIndexAttributeName = "Index";
const std::string cActivityAttributeName = "Activity";
const std::string cTypeAttributeName = "Type";
const std::string cToolSupplierName = "Supplier";

} // namespace application::dm
