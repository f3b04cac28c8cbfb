// The session object on its own: its published entry read by a copy of another process, by the
// version that wrote it, the announcement rule of its meter identity, its duration, and its
// own identity beside the participants' identities.
#include "support/DistributedFixture.h"

#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "middleware/common/Addr.h"

#include <gtest/gtest.h>

#include <string>

using application::dm::DateTime;
using application::dm::SessionCreationHelper;
using application::dm::SessionImpl;
using application::dm::SessionNameIdentity;

namespace {

// Only the name, the lock text and the creation time are filled in; the other parts stay empty.
// The session is never opened, which is why its entry reads as closed.
SmartPtr<SessionImpl> sessionNamed(const std::string& name, const DateTime& created)
{
    SmartPtr<SessionImpl> session(new SessionImpl);
    session->set(SessionCreationHelper::create({}, {}, {}, {}, {}, {}, SessionNameIdentity(name), "lock", {}, created));
    return session;
}

// Counts the change announcements of one object.
struct Announcements : hx::delegate::CallBack {
    // Announcements arrive on a later turn, so a test has to settle before it reads the count.
    void onChange() { ++seen; }
    int seen = 0;
};

class SessionObjectTest : public ::testing::Test, public test_support::DistributedFixture {};

} // namespace

TEST_F(SessionObjectTest, AnEntryOfVersion10KeepsTheCopysSessionNameAndNewerOnesReplaceIt)
{
    // The copy starts as 10000001 and the entry carries 12345679, so the expected name shows
    // whether the entry's name was taken. Version "1.0" leaves the copy's own name, while "1.1"
    // and "*" replace it.
    const struct {
        const char* version;
        const char* name;
    } rows[] = {{"1.0", "SessionName~10000001"}, {"1.1", "SessionName~12345679"}, {"*", "SessionName~12345679"}};
    run([&] {
        const SmartPtr<SessionImpl> owner = sessionNamed("SessionName~12345679", DateTime(1700000000, 250));
        owner->taxameterIdentity("H/Taxameter~1");
        const std::string entry = owner->asJsonString();
        for (const auto& row : rows) {
            SCOPED_TRACE(row.version);
            // Each row needs a fresh copy, since a name taken over in one row would hide the
            // result of the next. Its creation time is left empty, so the time checked below can
            // only come from the entry.
            const SmartPtr<SessionImpl> copy = sessionNamed("SessionName~10000001", DateTime());
            copy->fromJsonString(entry, row.version);
            EXPECT_EQ(std::string(copy->sessionNameIdentity()), row.name);
            EXPECT_EQ(copy->taxameterIdentity(), "H/Taxameter~1");
            EXPECT_EQ(copy->creationTime(), DateTime(1700000000, 250));
            // The owner was never opened, so its entry says closed.
            EXPECT_EQ(copy->state(), application::dm::SESSION_CLOSED);
            EXPECT_FALSE(copy->currentPresentingParticipant());
            EXPECT_FALSE(copy->currentControlingParticipant());
        }
    });
}

TEST_F(SessionObjectTest, TheMeterIdentityAnnouncesOnlyADifferentText)
{
    SmartPtr<SessionImpl> session;
    Announcements announced;
    run([&] {
        session = sessionNamed("SessionName~12345679", DateTime());
        session->getChangeEvent().connect(&announced, &Announcements::onChange);
        // A new session's meter identity is already empty, so this sets the same text again and
        // must stay silent.
        session->taxameterIdentity("");
    });
    // Without this wait the count would be zero even if an announcement were still queued.
    settle();
    EXPECT_EQ(announced.seen, 0);
    run([&] { session->taxameterIdentity("H/Taxameter~2"); });
    settle();
    EXPECT_EQ(announced.seen, 1);
    run([&] {
        // The counter is declared after the session pointer and so is destroyed before it; it is
        // disconnected first so that the session cannot call a counter that is gone.
        announced.disconnect_all();
        session.reset();
    });
}

TEST_F(SessionObjectTest, TheDurationIsTheMetersCountOnceItHasCountedAndTheTimeSinceCreationBefore)
{
    run([&] {
        SmartPtr<application::dm::Taxameter> meter(new application::dm::Taxameter);
        // With creation set 100 seconds back and nothing counted yet, the duration must be at
        // least 100; the upper bound of 160 leaves a minute for a slow run.
        const DateTime created(DateTime::Current().seconds - 100, 0);
        SmartPtr<SessionImpl> session(new SessionImpl);
        session->set(SessionCreationHelper::create({}, meter, {}, {}, {}, {}, SessionNameIdentity("SessionName~12345679"),
                                                   "lock", {}, created));
        EXPECT_GE(session->durationSec(), 100);
        EXPECT_LT(session->durationSec(), 160);
        // The session log reads it through the base class.
        const application::dm::Session& base = *session;
        EXPECT_GE(base.durationSec(), 100);
        // 42 lies well below the 100 seconds since creation, so this result can only be the
        // meter's count.
        meter->setElapsedSeconds(42);
        EXPECT_EQ(session->durationSec(), 42);
        EXPECT_EQ(base.durationSec(), 42);
        meter->stopTimer();
    });
}

TEST_F(SessionObjectTest, TheObjectsIdentityAndAParticipantsIdentityAreBothAtHand)
{
    run([&] {
        SmartPtr<SessionImpl> session(new SessionImpl);
        session->setAddress(::service::middleware::Addr("H/Session~5"), true);
        // SessionImpl also has a getIdentity that takes a participant's description. In C++ an
        // overload declared in a derived class hides the inherited ones of that name unless they
        // are brought in, so the call on the session is compared with the one through the base
        // class.
        const application::dm::DomainObject& object = *session;
        EXPECT_FALSE(session->getIdentity().empty());
        EXPECT_EQ(session->getIdentity(), object.getIdentity());
        SessionImpl::Description anna(new application::dm::LastingUserDescription);
        anna->userIdentity(application::dm::Identity("UserIdentity~anna"));
        EXPECT_EQ(SessionImpl::getIdentity(anna), application::dm::UserIdentity("UserIdentity~anna"));
        // An empty description yields an empty identity, so callers may pass on a participant who
        // is not there.
        EXPECT_EQ(SessionImpl::getIdentity(SessionImpl::Description()), application::dm::UserIdentity());
    });
}
