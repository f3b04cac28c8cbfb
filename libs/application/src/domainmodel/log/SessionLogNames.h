#pragma once
// The attribute names and activity types of the XML session log and its index. Viewers of the
// log folder read these names, so they never change.

#include <string>

namespace application::dm {

extern const std::string cSupportTypeName;
extern const std::string cFileTransferTypeName;
extern const std::string cSessionTypeName;
extern const std::string cSystemInfoTypeName;
extern const std::string cChatMessageTypeName;
extern const std::string cInquiryNoteTypeName;
extern const std::string cVersionAttributeName;
extern const std::string cEncodingAttributeName;
extern const std::string cLangAttributeName;
extern const std::string cHostNameAttributeName;
extern const std::string cStartTimeAttributeName;
extern const std::string cSessionIdAttributeName;
extern const std::string cStartTimeZoneOffsetAttributeName;
extern const std::string cSessionLinkAttributeName;
extern const std::string cDurationAttributeName;
extern const std::string cUserNameAttributeName;
extern const std::string cSysInfoLinkAttributeName;
extern const std::string cLinkAttributeName;
extern const std::string cRecordingMovieAttributeName;
extern const std::string cRecordingFileSizeAttributeName;
extern const std::string cNameAttributeName;
extern const std::string cRoleAttributeName;
extern const std::string cSenderAttributeName;
extern const std::string cReceiverAttributeName;
extern const std::string cDateTimeAttributeName;
extern const std::string cDescriptionAttributeName;
extern const std::string cIndexAttributeName;
extern const std::string cActivityAttributeName;
extern const std::string cTypeAttributeName;
extern const std::string cToolSupplierName;

} // namespace application::dm
