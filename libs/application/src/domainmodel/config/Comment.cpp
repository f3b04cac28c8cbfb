#include "domainmodel/config/Comment.h"

#include "presentation/Message.h"

#include <QObject>

namespace application::dm {

namespace {

Comment defaultComment(int key, const char* caption, SessionCommentTiming timing)
{
    Comment comment(key, QObject::tr(caption).toUtf8().toStdString());
    comment.timing = timing;
    return comment;
}

// A fact of the support case, answered at session end with the given text and kept out of
// the support case's chat.
Comment supportCaseComment(int key, const char* caption, const char* name, const std::string& text)
{
    Comment comment = defaultComment(key, caption, COMMENT_AT_SESSION_END);
    comment.displayMode = 4;
    comment.presetValue = text;
    comment.name = name;
    return comment;
}

} // namespace

Comment::Comment(int key, const std::string& caption)
    : key(key), name("standard" + std::to_string(key)), caption(caption)
{
}

Comment Comment::createDefaultSessionStartComment()
{
    return defaultComment(0, "Startkommentar", COMMENT_AT_SESSION_START);
}

Comment Comment::createDefaultFirstGuestComment()
{
    return defaultComment(1, "Ein weiterer Teilnehmer ist beigetreten", COMMENT_AT_FIRST_GUEST_ENTER);
}

Comment Comment::createDefaultSessionEndComment()
{
    return defaultComment(2, "Endekommentar", COMMENT_AT_SESSION_END);
}

Comment Comment::createDefaultInquiryIDComment(const std::string& text)
{
    return supportCaseComment(10, "Supportfall-ID", "InquiryID", text);
}

Comment Comment::createDefaultInquiryClientIDComment(const std::string& text)
{
    return supportCaseComment(11, "Kundennummer", "ClientID", text);
}

Comment Comment::createDefaultInquiryCompanyComment(const std::string& text)
{
    return supportCaseComment(12, "Firma", "CompanyName", text);
}

Comment Comment::createDefaultInquiryClientNameComment(const std::string& text)
{
    return supportCaseComment(13, "Kundenname", "ClientName", text);
}

Comment Comment::createDefaultInquiryDescriptionTitle(const std::string& text)
{
    return supportCaseComment(14, "Supportfall-Titel", "InquiryDescriptionTitle", text);
}

Comment Comment::createDefaultInquiryDescriptionContent(const std::string& text)
{
    return supportCaseComment(15, "Supportfall-Beschreibung", "InquiryDescriptionContent", text);
}

bool Comment::operator==(const Comment& other) const
{
    return key == other.key && timing == other.timing && name == other.name && caption == other.caption &&
           value == other.value && presetValue == other.presetValue && displayMode == other.displayMode &&
           option == other.option;
}

void Comment::serialize(sl::Message& message) const
{
    message.WriteSignedInt(key);
    message.WriteSignedInt(timing);
    for (const std::string* text : {&name, &caption, &value, &presetValue})
        message.WriteString(*text);
    message.WriteSignedInt(displayMode);
    message.WriteSignedInt(option);
}

void Comment::deserialize(sl::Message& message)
{
    Comment read = *this;
    message.ReadSignedInt(read.key);
    message.ReadSignedInt(read.timing);
    for (std::string* text : {&read.name, &read.caption, &read.value, &read.presetValue})
        message.ReadString(*text);
    message.ReadSignedInt(read.displayMode);
    message.ReadSignedInt(read.option);
    *this = read;
}

} // namespace application::dm
