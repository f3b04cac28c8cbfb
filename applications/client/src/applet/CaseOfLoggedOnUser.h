#pragma once
// What the support-case states of both roles share about "a support case of this computer's logged-on user":
// the test on the local computer's support-case link, the test that a held case still concerns
// the held user, and the (user, case) payload of the events that move the machine between the
// case's screens. Main thread.

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/AppEvent.h"

#include <QEvent>

namespace case_of_logged_on_user {

using UserPtr = SmartPtr<application::dm::LoggedOnUser>;
using CasePtr = SmartPtr<application::dm::InquiryRdModelProjection>;
template <int N> using CaseEvent = application::AppEvent<N, UserPtr, CasePtr>;

// The computer's own participant in its case, when that participant is the logged-on user
// (not for example the console user); empty otherwise.
inline UserPtr loggedOnParticipant(const SmartPtr<application::dm::LocalComputerInquiry>& link)
{
    if (!link)
        return {};
    SmartPtr<application::dm::User> participant = link->myselfWithinInquiry();
    if (!participant || !participant->isLoggedOnUser())
        return {};
    return UserPtr(dynamic_cast<application::dm::LoggedOnUser*>(participant.get()));
}

// The held case still runs and the held user is still its logged-on client.
inline bool stillCaseOfUser(const CasePtr& theCase, const UserPtr& user)
{
    return theCase && !theCase->isFinished() && !theCase->isErased() && user &&
           theCase->isClientOfInquiry(SmartPtr<application::dm::User>(user.get())) && user->isLoggedOnUser();
}

// The computer has a current case that is neither finished nor erased, and the logged-on user
// takes part in it. The link names its participant until its next membership check, which
// follows the case only after a round trip to the server; the case itself already tells when
// he left it or was sent out of it (as at a session's end), so it is asked too. Without that
// the screen after a session would open the waiting screen for the very case it just left.
inline bool withinActiveInquiry(const SmartPtr<application::dm::LocalComputerInquiry>& link)
{
    return link && link->withinActiveInquiry() && stillCaseOfUser(link->currentInquiry(), loggedOnParticipant(link));
}

template <int N> application::AppEventPtr caseEvent(const UserPtr& user, const CasePtr& theCase)
{
    return CaseEvent<N>::create(user, theCase);
}

// The (user, case) payload of an event of type N; false for another event or none.
template <int N> bool readCaseEvent(const QEvent* event, UserPtr* user, CasePtr* theCase)
{
    const auto* typed = dynamic_cast<const CaseEvent<N>*>(event);
    if (!typed)
        return false;
    *user = typed->template get<0>();
    *theCase = typed->template get<1>();
    return true;
}

} // namespace case_of_logged_on_user
