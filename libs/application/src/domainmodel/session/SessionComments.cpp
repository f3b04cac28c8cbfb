// The comments a session collects when it starts, when its first client joins and when it
// ends, and the standard facts of its support case at the end. A comment waits among the
// active comments until it is answered; an invisible one is answered at once with its preset
// value. Owning copy only.

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"

#include <QObject>

namespace application::dm {

namespace {

std::string postTitle()
{
    return QObject::tr("Fernwartungskommentar").toUtf8().toStdString();
}

bool hasInvisibleOfTiming(const SessionComments& comments, SessionCommentTiming timing)
{
    for (const auto& entry : comments) {
        if (entry.second.timing == timing && entry.second.isInvisible())
            return true;
    }
    return false;
}

} // namespace

void SessionImpl::configureSessionCommentsBase()
{
    mConfiguredComments.clear();
    if (!mConfiguration)
        return;
    mConfiguredComments = mConfiguration->sessionComments;
    if (!mConfiguration->sessionStartCommentsRequested)
        mConfiguredComments.removeCommentsOfTiming(COMMENT_AT_SESSION_START);
    if (!mConfiguration->firstGuestEnterCommentsRequested)
        mConfiguredComments.removeCommentsOfTiming(COMMENT_AT_FIRST_GUEST_ENTER);
    if (!mConfiguration->sessionEndCommentsRequested)
        mConfiguredComments.removeCommentsOfTiming(COMMENT_AT_SESSION_END);
}

void SessionImpl::configureStartSessionComments()
{
    moveCommentsOfTiming(COMMENT_AT_SESSION_START);
}

bool SessionImpl::moveCommentsOfTiming(SessionCommentTiming timing)
{
    bool moved = false;
    for (const auto& [key, comment] : mConfiguredComments) {
        if (comment.timing != timing)
            continue;
        mActiveComments.insert({key, comment});
        moved = true;
    }
    if (moved)
        mConfiguredComments.removeCommentsOfTiming(timing);
    return moved;
}

void SessionImpl::configureSessionEndComments()
{
    if (!moveCommentsOfTiming(COMMENT_AT_SESSION_END))
        return;
    if (hasInvisibleOfTiming(mActiveComments, COMMENT_AT_SESSION_END))
        handleInvisibleSessionEndComments();
    notifyChange();
}

// Two customers who arrive in one change of the case are the first guests as one alone is:
// waiting for a change with exactly one would ask the questions when one of them leaves.
void SessionImpl::checkIfFirstGuestTriggersComments()
{
    if (!hasClient())
        return;
    if (!moveCommentsOfTiming(COMMENT_AT_FIRST_GUEST_ENTER))
        return;
    if (hasInvisibleOfTiming(mActiveComments, COMMENT_AT_FIRST_GUEST_ENTER))
        return handleInvisibleFirstGuestComments();
    notifyChange();
}

void SessionImpl::addSessionCommentValue(int32_t id, const std::string& value)
{
    const auto found = mActiveComments.find(id);
    if (found == mActiveComments.end())
        return;
    found->second.value = value;
    postComment(postTitle(), found->second);
    mActiveComments.erase(found);
    notifyChange();
}

void SessionImpl::ignoreRemainingComments()
{
    mActiveComments.clear();
    mConfiguredComments.clear();
    notifyChange();
}

bool SessionImpl::hasOutStandingSessionComments() const
{
    if (!mActiveComments.empty())
        return true;
    for (const auto& entry : mConfiguredComments) {
        if (entry.second.timing == COMMENT_AT_SESSION_END)
            return true;
    }
    return false;
}

bool SessionImpl::isWaitingForFinishingComments() const
{
    return is(SESSION_START_COLLECTING_COMMENTS) || is(SESSION_COLLECTING_COMMENTS);
}

bool SessionImpl::hasSessionComments() const
{
    return !mActiveComments.empty() || !mConfiguredComments.empty();
}

void SessionImpl::postComment(const std::string& title, const Comment& comment)
{
    // Display mode 4 keeps the support case's own facts out of the support-case chat.
    if (comment.displayMode != 4 && mInquiryChat)
        mInquiryChat->postComment(title, comment);
    if (mSessionChat)
        mSessionChat->postComment(title, comment);
}

void SessionImpl::handleInvisibleCommentsByTiming(SessionCommentTiming timing)
{
    const std::string title = postTitle();
    Comment comment;
    while (mActiveComments.popInvisibleByTiming(timing, comment)) {
        comment.value = comment.presetValue;
        postComment(title, comment);
    }
    notifyChange();
}

void SessionImpl::handleInvisibleSessionStartComments()
{
    handleInvisibleCommentsByTiming(COMMENT_AT_SESSION_START);
}

void SessionImpl::handleInvisibleFirstGuestComments()
{
    handleInvisibleCommentsByTiming(COMMENT_AT_FIRST_GUEST_ENTER);
}

void SessionImpl::handleInvisibleSessionEndComments()
{
    handleInvisibleCommentsByTiming(COMMENT_AT_SESSION_END);
}

void SessionImpl::onInquiryDescriptionForLogFound(const SmartPtr<InquiryDescription>& description,
                                                  const SmartPtr<Inquiry>& inquiry)
{
    if (inquiry) {
        const std::string text = description ? description->description() : std::string();
        for (const Comment& comment : {Comment::createDefaultInquiryIDComment(std::to_string(inquiry->id())),
                                       Comment::createDefaultInquiryClientIDComment(inquiry->descriptionClientId()),
                                       Comment::createDefaultInquiryCompanyComment(inquiry->descriptionClientCompanyName()),
                                       Comment::createDefaultInquiryClientNameComment(inquiry->descriptionClientName()),
                                       Comment::createDefaultInquiryDescriptionTitle(inquiry->descriptionTitle()),
                                       Comment::createDefaultInquiryDescriptionContent(text)})
            mActiveComments(comment);
    }
    handleInvisibleSessionEndComments();
    if (is(SESSION_COLLECTING_INQUIRY_COMMENTS))
        setState(SESSION_COLLECTING_COMMENTS);
}

void SessionImpl::checkForSupportCaseSessionEndComments()
{
    if (!is(SESSION_START_COLLECTING_COMMENTS))
        return;
    setState(SESSION_COLLECTING_INQUIRY_COMMENTS);
    completeComments();
}

} // namespace application::dm
