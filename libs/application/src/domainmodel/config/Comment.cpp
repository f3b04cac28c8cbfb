#include "domainmodel/config/Comment.h"

#include <QObject>

namespace application::dm {

namespace {

Comment defaultComment(int key, const char* caption, SessionCommentTiming timing)
{
    Comment comment(key, QObject::tr(caption).toUtf8().toStdString());
    comment.timing = timing;
    return comment;
}

} // namespace

Comment::Comment(int key, const std::string& caption)
    : key(key), name("standard" + std::to_string(key)), caption(caption)
{
}

Comment Comment::createDefaultSessionStartComment()
{
    return defaultComment(0, "Startkommentar", AtSessionStart);
}

Comment Comment::createDefaultFirstGuestComment()
{
    return defaultComment(1, "Ein weiterer Teilnehmer ist beigetreten", AtFurtherParticipant);
}

Comment Comment::createDefaultSessionEndComment()
{
    return defaultComment(2, "Endekommentar", AtSessionEnd);
}

bool Comment::operator==(const Comment& other) const
{
    return key == other.key && timing == other.timing && name == other.name && caption == other.caption &&
           value == other.value && presetValue == other.presetValue && displayMode == other.displayMode &&
           option == other.option;
}

} // namespace application::dm
