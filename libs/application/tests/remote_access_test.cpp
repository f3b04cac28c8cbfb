// The remote-access object over a session double, user doubles found through the repository
// (held here, or records the store answers late), resource doubles and a recording endpoint:
// whom it follows, what the endpoint is told, where the commands go, and how the repository and
// the builder make it.

#include "doubles/RecordingRemoteAccessEndpoint.h"
#include "support/ConsoleLog.h"
#include "support/DistributedFixture.h"
#include "support/RecordLookupRefusals.h"
#include "support/SteppedTimer.h"

#include "domainmodel/computer/RemoteAccessToShowingUser.h"
#include "domainmodel/resource/CurrentResource.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/User.h"
#include "service/DomainModelBuilder.h"
#include "service/LocalDO_Repository.h"
#include "time/RetryBackOff.h"
#include "time/TestClock.h"

#include "remote_access/RemoteAccessEndpoint.h"
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using application::dm::CurrentResource;
using application::dm::DomainObject;
using application::dm::LocalAndServerUrl;
using application::dm::RemoteAccess;
using application::dm::RemoteAccessToShowingUser;
using application::dm::User;
using application::dm::UserIdentity;

namespace {

// A user whose answers the test sets; the kind decides whether it is a supporter.
class Person : public User {
public:
    // The same string stands in the addresses storedPerson builds and in the $type field of the
    // records answerRecord sends. All three have to agree for a record from the store to become a
    // Person.
    static std::string type() { return "LoggedOnUser"; }
    std::string getType() const override { return type(); }
    void serialize(sl::Message&) const override {}
    // A record from the store carries the name alone.
    void deserialize(sl::Message& message) override { message.ReadString(name); }

    void joinInquiry(const application::dm::InquiryIdentity&, const Success&, const Failure&) override {}
    void joinInquiry_w_AgbsAccepted(const application::dm::InquiryIdentity&, const Success&, const Failure&) override {}
    void leaveInquiry(const application::dm::InquiryIdentity&, const Success&, const Failure&) override {}
    void downloadFrom(const UserIdentity&, const application::dm::SessionIdentity&, const Paths&, const Success&,
                      const Failure&) override {}
    void downloadToDirectory(const UserIdentity&, const application::dm::SessionIdentity&, const Paths&,
                             const std::string&, bool, const Success&, const Failure&) override {}
    void uploadTo(const UserIdentity&, const application::dm::SessionIdentity&, const Paths&, const Success&,
                  const Failure&) override {}
    void uploadToDirectory(const UserIdentity&, const application::dm::SessionIdentity&, const Paths&,
                           const std::string&, bool, const Success&, const Failure&) override {}
    void checkForExistingFiles(const Paths&, const Success&, const Failure&) override {}
    void checkForExistingFilesInTargetPath(const Paths&, const std::string&, const Success&, const Failure&) override {}
    void doYouKnowThisUserWithRootRights(const ::service::SystemAccount&, const Success&, const Failure&) override {}
    void startUpdate(const Success&, const Failure&) override {}
    void installTool(const std::string&, const std::string&, const std::string&, const Success&,
                     const Failure&) override {}

    application::dm::InquiryIdentity inquiryIdentity() const override { return {}; }
    // Two users are the same only when they are the same object, so a second object with an equal
    // address would count as a different user here.
    bool isSameUser(const SmartPtr<User>& other) const override { return other.get() == this; }
    // The identity is the address given at creation. Tests therefore assign getAddr() to the
    // meeting's presenter or controller to point at a person.
    UserIdentity userIdentity() const override { return UserIdentity(getAddr()); }
    std::string displayName() const override { return name; }
    void alias(const std::string&) override {}
    std::string alias() const override { return {}; }
    std::string logonName() const override { return name; }
    std::string logonPath() const override { return {}; }
    std::string hostName() const override { return {}; }
    melko::_OS os() const override { return {}; }
    application::dm::ComputerIdentity computerIdentity() const override { return {}; }
    application::dm::UUID computerUUID() const override { return {}; }
    application::dm::UUID intranetUUID() const override { return {}; }
    application::dm::WindowsSessionResourceIdentity resourceIdentity() const override { return {}; }
    bool isMyself() const override { return myself; }
    application::dm::UAC_Level_State levelableState() const override { return {}; }
    // Defaults to 0 and is not part of the record, so a person who arrives from the store reports
    // OS session 0. Screens meant for such a person have to be built with session 0.
    uint32_t windowsSessionId() const override { return osSession; }
    bool isInConsoleWindowsSession() const override { return false; }
    bool isAlive() const override { return true; }
    bool canShowDialogs() const override { return false; }
    application::dm::LifeSignOfUser lifeSign() const override { return sign; }
    bool hasEnoughRightsToInstallRemoteHost() const override { return false; }
    bool withinInquiry() const override { return false; }
    LocalComputerInquiryState currentLocalComputerInquiryState() const override { return NoInquiry; }

    std::string name;
    uint32_t osSession = 0;
    bool myself = false;
    application::dm::LifeSignOfUser sign = application::dm::life_sign::AtInteractiveDesktop;
};

// Differs from Person in the type string alone. That string decides whether the resources of a
// presenter are requested through createSupporterResources or createComputerResources.
class SupportingPerson : public Person {
public:
    static std::string type() { return "Supporter"; }
    // Has to be overridden again although it reads like the base's version: type() is static, so
    // Person::getType() would keep answering "LoggedOnUser" for a supporter.
    std::string getType() const override { return type(); }
};

// The session as its owner tells it: who presents and controls, who takes part, its state.
class Meeting : public application::dm::Session {
public:
    void serialize(sl::Message&) const override {}
    UserIdentity currentPresentingParticipantIdentity() const override { return presenter; }
    UserIdentity currentControlingParticipantIdentity() const override { return controller; }
    // Membership is looked up by address. A user missing from participants is outside the session
    // even if he is named as presenter, which is why person and storedPerson both insert the
    // addresses they make.
    bool isInSession(const UserIdentity& user) const override { return participants.count(user) != 0; }
    bool isOpenAndInSync() const override { return openAndInSync; }
    // While nobody presents, info() is expected to return the part after the tilde, "Monday". The
    // tests use that as the sign that no presenter is followed.
    application::dm::SessionNameIdentity sessionNameIdentity() const override { return "SessionName~Monday"; }

    // The owner's change: what it says is announced like every session change.
    void tell(const std::function<void(Meeting&)>& change)
    {
        // The fields change first and the notice goes out second, because observers read the new
        // state from the getters when they are notified. Tests that write the fields directly,
        // without tell, do so before the access object exists or rely on a later notice.
        change(*this);
        notifyChange();
    }

    // A default-constructed identity means that nobody presents or nobody controls; tests assign
    // UserIdentity() to end a presentation.
    UserIdentity presenter, controller;
    std::set<std::string> participants;
    bool openAndInSync = true;
};

// The screen services of one OS session, run with system or with user rights.
class Screen : public application::dm::WindowsSessionResource {
public:
    Screen(int session, bool system) : mSession(session), mSystem(system) {}
    void serialize(sl::Message&) const override {}
    bool hasSystemPrivileges() const override { return mSystem; }
    hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const override
    {
        return static_cast<hx::threading::LOGON_SESSION_ID>(mSession);
    }
    LocalAndServerUrl appSharingUrl() const override { return url("appsharing"); }
    LocalAndServerUrl remoteControlUrl() const override { return url("control"); }
    LocalAndServerUrl systemClipboardUrl() const override { return url("clipboard"); }
    LocalAndServerUrl pointerMouseUrl() const override { return url("pointer"); }
    application::dm::Url_w_SSH_Auth sftpServerUrl() const override
    {
        return application::dm::Url_w_SSH_Auth(host(), 7022, "");
    }

private:
    // Encodes rights and OS session in the host name: Screen(7, true) is served by "sys7" and
    // Screen(7, false) by "usr7". An expected endpoint call thus shows which screen was picked.
    std::string host() const { return (mSystem ? "sys" : "usr") + std::to_string(mSession); }
    // A VNC address naming the feature and who serves it, e.g. "vnc://sys7:5900/appsharing".
    LocalAndServerUrl url(const std::string& feature) const
    {
        // The first address is the local one and differs per screen; the second is the same host
        // for every screen. The expected endpoint calls in the tests contain the local addresses.
        return LocalAndServerUrl(sl::Url("vnc://" + host() + ":5900/" + feature), sl::Url("vnc://server:1/" + feature));
    }

    int mSession;
    bool mSystem;
};

// The resources of one computer: its screens by OS session; the commands are recorded with
// their callbacks, which the test answers.
class Resources : public CurrentResource {
public:
    const PsUrlMap& findPsUrls() const override { return mNoPs; }
    bool resourcesAreLocal() const override { return true; }
    SmartPtr<application::dm::WindowsSessionResource> findResource(Session session, ResourceRights rights) const override
    {
        // Takes the first screen in list order that matches both the OS session and the rights;
        // later matches are skipped by the !found test. With no match the result is null, as for a
        // presenter in session 7 whose computer has a screen for session 8 only.
        SmartPtr<application::dm::WindowsSessionResource> found;
        for (const SmartPtr<Screen>& screen : screens)
            if (screen->ownWindowsSessionId() == session && fits(*screen, rights) && !found)
                found = screen;
        return found;
    }
    void reboot(Session session, const std::string& text, uint32_t number, const Done& success,
                const Failure& failure) override
    {
        // The text is the whole record of the command, e.g. "reboot 7 Wartung 30", so one string
        // comparison covers the OS session, the message and the number together.
        record("reboot " + std::to_string(session) + " " + text + " " + std::to_string(number), success, failure);
    }
    void logoff(Session session, const Done& success, const Failure& failure) override
    {
        record("logoff " + std::to_string(session), success, failure);
    }
    void ctrlAltDel(Session session, const Done& success, const Failure& failure) override
    {
        record("ctrlAltDel " + std::to_string(session), success, failure);
    }
    void enableTLX_forConsole(Session session, const Done& success, const Failure& failure) override
    {
        record("enableTLX_forConsole " + std::to_string(session), success, failure);
    }
    void enableTLX_afterReboot(Session session, const Done& success, const Failure& failure) override
    {
        record("enableTLX_afterReboot " + std::to_string(session), success, failure);
    }

    std::vector<SmartPtr<Screen>> screens;
    // commands, successes and failures run in parallel: entry i of each belongs to the same
    // command. They grow only in record, so a test can answer the second command through
    // failures[1].
    std::vector<std::string> commands;
    std::vector<Done> successes;
    std::vector<Failure> failures;

private:
    static bool fits(const Screen& screen, ResourceRights rights)
    {
        // Both Prefer values accept either kind of screen, so between a system and a user screen
        // of one session the order in screens decides. For the other values the screen's rights
        // have to equal the request: OnlySystemRights needs true, anything else needs false.
        return rights == PreferSystemRights || rights == PreferUserRights ||
               screen.hasSystemPrivileges() == (rights == OnlySystemRights);
    }
    void record(const std::string& command, const Done& success, const Failure& failure)
    {
        commands.push_back(command);
        successes.push_back(success);
        failures.push_back(failure);
    }

    PsUrlMap mNoPs;
};

// The object with the two resource factories replaced: each request is recorded and answered
// in a later turn from the table (a failure for a presenter without entry), unless the test
// holds the answers back.
class FollowingAccess : public RemoteAccessToShowingUser {
public:
    // What the test arranges and what the object did, kept in one place. resources, refusals,
    // refusal and holdBack are input, requests and heldAnswers are output. A row or test starts
    // afresh by assigning an empty Table.
    struct Table {
        // By the presenter's address, which a record from the store has as well.
        std::map<std::string, SmartPtr<Resources>> resources;
        std::map<std::string, int> refusals; // the presenter's next requests that fail with refusal
        // The error a refused request reports, the same for all presenters. It is copied when the
        // request is made, so a later change affects only later requests.
        hx::ErrorID refusal = hx::sl_TimeOut;
        // Filled at the moment of asking, as kind and display name, e.g. "computer Anna". A
        // request shows up here even while its answer is held back.
        std::vector<std::string> requests;
        bool holdBack = false;
        // Answers in the order of the requests. Running an entry delivers it, so a test can
        // deliver the second before the first to stage an overtaken lookup.
        std::vector<std::function<void()>> heldAnswers;
    };
    // Static because the repository constructs the object and lookups may start before the test
    // holds it; there is no instance to configure beforehand. The table outlives a test, so the
    // fixture empties it in its constructor and destructor.
    static Table& table()
    {
        static Table shared;
        return shared;
    }

protected:
    void createSupporterResources(const SmartPtr<User>& presenter, const FoundResource& success,
                                  const Failure& failure) override
    {
        // The presenter is dereferenced, so the base class has to pass a non-null user. The kind
        // string is the only thing that tells the two factories apart in requests.
        answer("supporter", *presenter, success, failure);
    }
    void createComputerResources(const SmartPtr<User>& presenter, const FoundResource& success,
                                 const Failure& failure) override
    {
        answer("computer", *presenter, success, failure);
    }

private:
    void answer(const std::string& kind, const User& presenter, const FoundResource& success, const Failure& failure)
    {
        table().requests.push_back(kind + " " + presenter.displayName());
        // The key is the address rather than the object, since a user created from a store record
        // is an object the test never had in hand when it filled the table.
        const std::string address = presenter.getAddr();
        // The count check keeps operator[] from adding a null entry for a presenter the test gave
        // no resources.
        const SmartPtr<Resources> found = table().resources.count(address) ? table().resources[address] : nullptr;
        // Uses up one refusal per request and stops at zero. With a count of 2 the first two
        // requests are refused and the third is not. The decision falls when the request is made,
        // so with answers held back the first request keeps its refusal even if it is delivered
        // last.
        const bool refused = table().refusals[address] > 0 && table().refusals[address]-- > 0;
        const hx::ErrorID refusal = table().refusal;
        // Everything is captured by value because a held answer runs long after this call has
        // returned and perhaps after the table has changed. A refusal comes before a found
        // resource, so a presenter can have both: first some failures, then the resource.
        const std::function<void()> reply = [found, refused, refusal, success, failure] {
            if (refused)
                failure(refusal);
            else if (found)
                success(SmartPtr<DomainObject>(found.get()));
            else
                failure(hx::hx_DoesNotExists);
        };
        // A posted answer runs after the current turn, so the object under test sees its request
        // return before the callback arrives. Held answers stay in the table until the test runs
        // them on the worker.
        if (table().holdBack)
            table().heldAnswers.push_back(reply);
        else
            hx::threading::post2current(hx::delegate::makeFunctorBox(reply));
    }
};

// Fixture with one meeting, one own user and an access object that reads both. Work on the objects
// goes through run; helpers that also call settle return after the queued follow-up work has run.
// The usual order is: persons and resources first, then the presenter, then follow, then tell for
// later changes.
class RemoteAccessTest : public ::testing::Test, public test_support::DistributedFixture {
protected:
    RemoteAccessTest()
    {
        // Comes before anything else so that resources, refusals or held answers of an earlier
        // test cannot leak into this one.
        FollowingAccess::table() = {};
        run([this] {
            endpoints = new test_support::RecordingRemoteAccessClientService;
            // The recording service has to be registered before the first access object is made,
            // since that object gets its endpoint from the registered service.
            services->registerType(service::RemoteAccessClientService::cTypeName,
                                   SmartPtr<service::Service>(endpoints.get()));
            repository().creator().registerType<Person>();
            repository().creator().registerType<SupportingPerson>();
            // From here on the local repository makes a FollowingAccess when a RemoteAccess is
            // asked for, which is what the cast in object() relies on.
            objects->localRepository().creator().registerType<FollowingAccess>();
            meeting = SmartPtr<Meeting>(new Meeting);
            // This address is what session() and the identity of the per-session object are
            // compared with later.
            meeting->setAddress(service::middleware::Addr("H/Session~1"), true);
        });
        // Made outside the block above, as person enters the worker itself, and after it, as
        // person adds the new address to the meeting's participants.
        me = person<Person>("Me");
        me->myself = true;
    }
    ~RemoteAccessTest() override
    {
        // The access object goes first because it was built over the meeting. The release runs on
        // the worker while the base fixture still exists; a derived destructor's body runs before
        // the base is destroyed.
        run([this] {
            access.reset();
            meeting.reset();
            endpoints.reset();
        });
        FollowingAccess::table() = {};
    }

    // The default OS session 1 matches the Screen(1, ...) most tests create. With a different
    // number the presenter is still followed, but no screen of his is found unless the test builds
    // one for that session.
    template <class Kind> SmartPtr<Kind> person(const std::string& name, uint32_t osSession = 1)
    {
        SmartPtr<Kind> made;
        run([&] {
            // The address exists only once the object has been created as a distributed one, so
            // the insertion into participants has to follow this line.
            made = objects->createDistributed<Kind>();
            made->name = name;
            made->osSession = osSession;
            meeting->participants.insert(made->getAddr());
        });
        return made;
    }
    // A new object of the session for the own user, with every first announcement run.
    void follow(const SmartPtr<User>& own)
    {
        // createLocalSingleton gives a new object on each call, so a loop over rows can start with
        // fresh state. A presenter written into the meeting beforehand needs no notice; the new
        // object reads it on its own.
        run([&] { access = objects->createLocalSingleton<RemoteAccess>(meeting, own); });
        settle();
    }
    void tell(const std::function<void(Meeting&)>& change)
    {
        // After this and settle, the answers posted by the change have arrived too, unless the
        // table holds them back. Tests can therefore check requests and endpoint calls straight
        // after tell.
        run([&] { meeting->tell(change); });
        settle();
    }
    // The lookups of the first presenter and of the next, who takes over, with their answers
    // held back.
    std::vector<std::function<void()>>& heldAsTheNextTakesOver(const SmartPtr<User>& first, const SmartPtr<User>& next)
    {
        // Has to be set before follow, or the first presenter's answer would be posted and
        // delivered during settle. In the returned list entry 0 belongs to the first presenter and
        // entry 1 to the next. The result refers to the table's own vector, so assigning a new
        // Table empties it.
        FollowingAccess::table().holdBack = true;
        run([&] { meeting->presenter = first->getAddr(); });
        follow(me);
        tell([&](Meeting& m) { m.presenter = next->getAddr(); });
        return FollowingAccess::table().heldAnswers;
    }
    SmartPtr<Resources> resourcesOf(const SmartPtr<User>& presenter, std::vector<SmartPtr<Screen>> screens)
    {
        // For presenters who exist here as objects; resourcesAt serves those known by address
        // alone.
        return resourcesAt(presenter->getAddr(), std::move(screens));
    }
    SmartPtr<Resources> resourcesAt(const std::string& presenter, std::vector<SmartPtr<Screen>> screens)
    {
        SmartPtr<Resources> resources(new Resources);
        resources->screens = std::move(screens);
        // Has to happen before the presenter is looked up, since the answer picks its resource
        // when the request is made. Calling it again for the same address replaces the entry.
        FollowingAccess::table().resources[presenter] = resources;
        return resources;
    }
    // A participant of another process, whose user record is not held here: finding it
    // subscribes at the store, and the test answers that subscription. Its address, a new one on
    // each call: a record answered in an earlier row of a table leaves its proxy held here, and
    // a later row's person of the same address would be found from it without asking the store.
    // The record names OS session 0.
    std::string storedPerson(const std::string& name)
    {
        // The counter runs across all names: the first call with "Bob" gives
        // "P/LoggedOnUser~Bob1", a following one with "Carl" gives "P/LoggedOnUser~Carl2".
        const std::string address = "P/LoggedOnUser~" + name + std::to_string(++storedPersons);
        // Without this the presenter would count as outside the session even after his record
        // arrived.
        run([&] { meeting->participants.insert(address); });
        return address;
    }
    // The store's answer to the oldest subscription of the address not answered yet: the record
    // with the name, or the error. False when no such subscription waits.
    bool answerRecord(const std::string& address, const std::string& name, hx::ErrorID error = hx::NoError)
    {
        // Walks the recorded calls from the oldest and stops after one answer. Calling it
        // repeatedly therefore answers the first lookup, then its retry, and so on. The boolean
        // also serves as a probe: false shows that no further lookup was made.
        bool answered = false;
        run([&] {
            for (size_t i = 0; i < rpc->calls.size() && !answered; ++i) {
                auto& call = rpc->calls[i];
                // The index is marked as answered in the last condition, so short-circuiting keeps
                // calls of other methods or addresses out of the set. insert returns false in
                // second for an index already there, which skips subscriptions that were answered
                // before.
                if (call.method == "kvs::subscribe" && call.params == "[\"" + address + "\"]" &&
                    answeredRecords.insert(i).second) {
                    answered = true;
                    // The value is a JSON list inside a JSON string: for "Bob" the field holds
                    // ["Bob"] with its quotes escaped. That single element is what
                    // Person::deserialize reads as the name.
                    if (error == hx::NoError)
                        call.success(R"([[["$home","HOME_ONLINE"],["$type","LoggedOnUser"],["$value","[\")" + name +
                                     R"(\"]"],["$version","1.8"]]])");
                    else
                        call.failure(error);
                }
            }
        });
        // Runs after the answer, outside the worker block, so that the resource request and the
        // endpoint calls triggered by the record have happened when the function returns.
        settle();
        return answered;
    }
    std::vector<std::string> endpointCalls()
    {
        std::vector<std::string> calls;
        // Taking the calls also removes them from the recorder. Tests call this without using the
        // result to discard what happened so far, so that the next comparison covers only the step
        // in between.
        run([&] { calls = endpoints->take(); });
        return calls;
    }
    // Valid only while access is set, so follow has to come first. The reference form of the cast
    // throws if the repository made another type, instead of handing out null.
    FollowingAccess& object() { return dynamic_cast<FollowingAccess&>(*access); }
    // The ways a session stops being followed: the session's own change that says it.
    std::vector<std::pair<std::string, std::function<void(Meeting&)>>> leavingTheSession()
    {
        // Each entry changes the shared meeting and does not undo it. A test looping over them has
        // to restore openAndInSync and the own user's participation at the start of each row. The
        // second entry captures the fixture and must not outlive it.
        return {
            {"not in sync", [](Meeting& m) { m.openAndInSync = false; }},
            {"own user not in it", [this](Meeting& m) { m.participants.erase(me->getAddr()); }},
        };
    }

    SmartPtr<test_support::RecordingRemoteAccessClientService> endpoints;
    SmartPtr<Meeting> meeting;
    SmartPtr<Person> me;
    SmartPtr<RemoteAccess> access;
    int storedPersons = 0;
    // The indices of the store's calls answerRecord has answered.
    std::set<size_t> answeredRecords;
};

// Answers of one command: "done" or the error.
struct Outcome {
    // Entries appear in the order in which the callbacks ran, successes and failures mixed.
    std::vector<std::string> seen;
    RemoteAccess::Success success()
    {
        // The callback keeps a pointer to this Outcome, so the object has to live until the
        // command has been answered. Tests declare it outside the worker block and settle before
        // reading it.
        return [this] { seen.push_back("done"); };
    }
    RemoteAccess::Failure failure()
    {
        // Stores the error's number in decimal: sl_UnknownMethod reads "100121", and a command
        // given while no resource is held reads "100200".
        return [this](hx::ErrorID error) { seen.push_back(std::to_string(static_cast<int>(error))); };
    }
};

TEST_F(RemoteAccessTest, BeforeAnyAnswerNobodyPresentsAndCommandsFailInTheNextTurn)
{
    // Set before the object exists, yet inside the next block nobody presents: all checks there
    // run in the turn that creates the object, before its first announcement.
    run([&] { meeting->presenter = me->getAddr(); });
    Outcome outcome;
    run([&] {
        access = objects->instanceOfCurrentResource(meeting, me);
        ASSERT_TRUE(access);
        EXPECT_FALSE(access->presenterIsAvailable());
        EXPECT_FALSE(access->iAmShower());
        EXPECT_FALSE(access->iAmControler());
        EXPECT_EQ(access->info(), "Monday");
        EXPECT_EQ(access->session(), "H/Session~1");
        EXPECT_EQ(access->lifeSignOfCurrentPresenter(), 0x400000u);
        EXPECT_TRUE(access->remoteAccessEndpoint());
        // The failure has to come in a later turn. If it ran inside the call, a caller would be
        // re-entered before reboot had returned, and the check on outcome.seen below would find an
        // entry.
        access->reboot("now", 3, outcome.success(), outcome.failure());
        access->logoff(outcome.success(), outcome.failure());
        EXPECT_TRUE(outcome.seen.empty()) << "answered inside the call";
    });
    settle();
    EXPECT_EQ(outcome.seen, (std::vector<std::string>{"100200", "100200"}));
    const std::vector<std::string> calls = endpointCalls();
    EXPECT_FALSE(calls.empty());
    // How many times the endpoint is told to disconnect is left open; the expected list is built
    // with the same length. The preceding check for a non-empty list is needed, since two empty
    // lists would compare equal.
    EXPECT_EQ(calls, std::vector<std::string>(calls.size(), "disconnect")) << "the own user shows, nothing to see";
    run([&] { EXPECT_EQ(endpoints->made, 1); });
}

TEST_F(RemoteAccessTest, TheRightsOfThePresentersScreensDecideWhatTheEndpointConnects)
{
    struct Case {
        std::string name;
        bool system, user;
        std::vector<std::string> calls;
        bool secureScreen;
    };
    // The rows show the split: the screen and its control prefer the system-rights service, while
    // clipboard and pointer come from the user-rights service only. So "both" mixes sys7 and usr7,
    // and "system rights only" gets neither clipboard nor pointer.
    const std::vector<Case> cases{
        {"system rights only", true, false,
         {"appsharing vnc://sys7:5900/appsharing vnc://sys7:5900/control"}, true},
        {"user rights only", false, true,
         {"appsharing vnc://usr7:5900/appsharing vnc://usr7:5900/control", "clipboard vnc://usr7:5900/clipboard",
          "pointer vnc://usr7:5900/pointer"}, false},
        {"both", true, true,
         {"appsharing vnc://sys7:5900/appsharing vnc://sys7:5900/control", "clipboard vnc://usr7:5900/clipboard",
          "pointer vnc://usr7:5900/pointer"}, true},
        {"another OS session only", false, false, {"disconnect"}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FollowingAccess::table() = {};
        const SmartPtr<Person> anna = person<Person>("Anna " + row.name, 7);
        // A system screen of session 8 is in every row and comes first in the list. If the OS
        // session were ignored it would win and the calls would name sys8. In the last row it is
        // the only one, and the endpoint is disconnected.
        std::vector<SmartPtr<Screen>> screens{SmartPtr<Screen>(new Screen(8, true))};
        if (row.system)
            screens.emplace_back(new Screen(7, true));
        if (row.user)
            screens.emplace_back(new Screen(7, false));
        resourcesOf(anna, screens);
        run([&] { meeting->presenter = anna->getAddr(); });
        follow(me);
        endpointCalls();
        // One explicit notice after discarding the calls from the start-up, so that the comparison
        // sees the calls of exactly one update.
        run([&] { object().notifyChange(); });
        settle();
        EXPECT_EQ(endpointCalls(), row.calls);
        run([&] {
            // Holds in the last row as well: the presenter counts as available by being found,
            // whether or not a screen of his OS session exists.
            EXPECT_TRUE(access->presenterIsAvailable());
            EXPECT_EQ(access->info(), anna->name);
            EXPECT_EQ(access->presenterHasAccessToSecureScreen(), row.secureScreen);
            EXPECT_FALSE(access->iAmShower());
            access.reset();
        });
        // A single request although the object was notified again: a notice refreshes the endpoint
        // from the resource already held.
        EXPECT_EQ(FollowingAccess::table().requests, (std::vector<std::string>{"computer " + anna->name}));
    }
}

TEST_F(RemoteAccessTest, ASupporterPresentersResourceComesFromHisSupporterResourcesAnyOtherFromTheComputer)
{
    const SmartPtr<SupportingPerson> sam = person<SupportingPerson>("Sam");
    const SmartPtr<Person> anna = person<Person>("Anna");
    // A second user object that is also the own process, this time of the supporter type. It
    // allows the same self-presenting situation to be checked for both kinds of user.
    const SmartPtr<SupportingPerson> meTheSupporter = person<SupportingPerson>("Me as supporter");
    meTheSupporter->myself = true;
    struct Case {
        SmartPtr<Person> own, presenter;
        std::vector<std::string> requests;
        bool shower;
    };
    // For an own logged-on user who presents, nothing is requested. An own supporter who presents
    // does have his supporter resources requested, although iAmShower is true in both cases.
    const std::vector<Case> cases{
        {me, sam, {"supporter Sam"}, false},
        {me, anna, {"computer Anna"}, false},
        {me, me, {}, true},
        {meTheSupporter, meTheSupporter, {"supporter Me as supporter"}, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.presenter->name);
        FollowingAccess::table() = {};
        resourcesOf(row.presenter, {SmartPtr<Screen>(new Screen(1, false))});
        run([&] { meeting->presenter = row.presenter->getAddr(); });
        follow(row.own);
        EXPECT_EQ(FollowingAccess::table().requests, row.requests);
        const std::vector<std::string> calls = endpointCalls();
        ASSERT_FALSE(calls.empty());
        // Ties the two observations together: the last call is "disconnect" exactly in the row
        // without a request. In the others a resource arrived and its user-rights screen has been
        // connected.
        EXPECT_EQ(calls.back() == "disconnect", row.requests.empty()) << calls.back();
        run([&] {
            EXPECT_EQ(access->iAmShower(), row.shower);
            access.reset();
        });
    }
}

TEST_F(RemoteAccessTest, ASessionNoLongerFollowedDropsPresenterControllerAndResourceAndDisconnects)
{
    for (const auto& [name, leave] : leavingTheSession()) {
        SCOPED_TRACE(name);
        const SmartPtr<Person> anna = person<Person>("Anna", 2);
        const SmartPtr<Resources> resources = resourcesOf(anna, {SmartPtr<Screen>(new Screen(2, false))});
        run([&] {
            // Restores what the previous row's change removed, since the meeting is shared by all
            // rows. Without this the second row would start in a session that is already left.
            meeting->openAndInSync = true;
            meeting->participants.insert(me->getAddr());
            meeting->presenter = anna->getAddr();
            meeting->controller = me->getAddr();
        });
        follow(me);
        // Makes the later negative checks meaningful: the control has to be held before it can be
        // dropped. ASSERT leaves only the lambda here, not the test body.
        run([&] { ASSERT_TRUE(access->iAmControler()); });
        endpointCalls();
        tell(leave);
        EXPECT_EQ(endpointCalls().back(), "disconnect");
        Outcome outcome;
        run([&] {
            EXPECT_FALSE(access->presenterIsAvailable());
            EXPECT_FALSE(access->iAmControler());
            EXPECT_FALSE(access->currentPresenter());
            EXPECT_FALSE(object().resourceAndUserAreValid());
            // The resource was valid a moment ago, so this checks that a command after leaving
            // fails on this side. The empty command list below shows that it did not reach the
            // former presenter's computer.
            access->ctrlAltDel(outcome.success(), outcome.failure());
        });
        settle();
        EXPECT_EQ(outcome.seen, (std::vector<std::string>{"100200"}));
        EXPECT_TRUE(resources->commands.empty());
        run([&] { access.reset(); });
    }
}

TEST_F(RemoteAccessTest, TheSamePresenterFoundAgainIsNotAskedForAgainAndANewOneIs)
{
    const SmartPtr<Person> anna = person<Person>("Anna"), bob = person<Person>("Bob");
    resourcesOf(anna, {SmartPtr<Screen>(new Screen(1, false))});
    resourcesOf(bob, {SmartPtr<Screen>(new Screen(1, true))});
    run([&] { meeting->presenter = anna->getAddr(); });
    follow(me);
    // A change notice without a change. The presenter is looked up again and found to be the same,
    // so the resource already held is kept and no second request appears.
    tell([](Meeting&) {});
    EXPECT_EQ(FollowingAccess::table().requests, (std::vector<std::string>{"computer Anna"}));
    endpointCalls();
    // Bob's computer has only a system-rights screen, so one appsharing call is the last thing the
    // endpoint hears; no clipboard or pointer call follows it.
    tell([&](Meeting& m) { m.presenter = bob->getAddr(); });
    EXPECT_EQ(FollowingAccess::table().requests, (std::vector<std::string>{"computer Anna", "computer Bob"}));
    EXPECT_EQ(endpointCalls().back(), "appsharing vnc://sys1:5900/appsharing vnc://sys1:5900/control");
    run([&] { EXPECT_EQ(access->info(), "Bob"); });
    // With the presenter gone info() falls back from the person's name to the session's name.
    tell([](Meeting& m) { m.presenter = UserIdentity(); });
    EXPECT_EQ(endpointCalls().back(), "disconnect") << "nobody presents";
    run([&] { EXPECT_EQ(access->info(), "Monday"); });
}

TEST_F(RemoteAccessTest, AnAnswerForAPresenterWhoWasReplacedMeanwhileIsDropped)
{
    const SmartPtr<Person> anna = person<Person>("Anna"), bob = person<Person>("Bob");
    resourcesOf(anna, {SmartPtr<Screen>(new Screen(1, true))});
    resourcesOf(bob, {SmartPtr<Screen>(new Screen(1, false))});
    auto& held = heldAsTheNextTakesOver(anna, bob);
    ASSERT_EQ(held.size(), 2u);
    endpointCalls();
    // Delivers Anna's successful answer while Bob is the presenter. The screens differ in rights,
    // sys1 for Anna and usr1 for Bob, so a wrongly accepted answer would show up in the calls.
    run([&] { held[0](); });
    settle();
    run([&] { EXPECT_FALSE(object().resourceAndUserAreValid()) << "Anna's resources arrived for Bob"; });
    EXPECT_EQ(endpointCalls(), (std::vector<std::string>{})) << "nothing changed";
    run([&] { held[1](); });
    settle();
    EXPECT_EQ(endpointCalls(), (std::vector<std::string>{"appsharing vnc://usr1:5900/appsharing vnc://usr1:5900/control",
                                                        "clipboard vnc://usr1:5900/clipboard",
                                                        "pointer vnc://usr1:5900/pointer"}));
}

// Anna's lookup, which the store timed out, fails only after Bob took over and his resource
// arrived: the late failure leaves Bob's screen connected and asks for nobody again.
TEST_F(RemoteAccessTest, AFailureForAPresenterWhoWasReplacedMeanwhileLeavesTheNewPresentersResource)
{
    const SmartPtr<Person> anna = person<Person>("Anna"), bob = person<Person>("Bob");
    resourcesOf(bob, {SmartPtr<Screen>(new Screen(1, false))});
    // Anna has no resources of her own here; her one refusal is consumed by the first request and
    // becomes a held time-out.
    FollowingAccess::table().refusals = {{anna->getAddr(), 1}};
    auto& held = heldAsTheNextTakesOver(anna, bob);
    ASSERT_EQ(held.size(), 2u);
    // Bob's answer is delivered first, so that there is a resource in place which the late failure
    // could wrongly clear.
    run([&] { held[1](); });
    settle();
    endpointCalls();
    run([&] { held[0](); });
    settle();
    run([&] { EXPECT_TRUE(object().resourceAndUserAreValid()) << "Anna's failure dropped Bob's resource"; });
    EXPECT_EQ(endpointCalls(), (std::vector<std::string>{})) << "nothing changed";
    // A time-out normally leads to another request, so the unchanged list also shows that the late
    // failure did not start one for Anna.
    EXPECT_EQ(FollowingAccess::table().requests, (std::vector<std::string>{"computer Anna", "computer Bob"}));
}

// Anna's screen is connected when Bob takes over: until Bob's own resource arrives the viewer
// holds none, so neither a change notice meanwhile (his arrival, say) nor a command nor the file
// target reaches Anna's computer while the window names Bob.
TEST_F(RemoteAccessTest, TheFormerPresentersResourceServesNothingWhileTheNewPresentersIsAskedFor)
{
    const SmartPtr<Person> anna = person<Person>("Anna"), bob = person<Person>("Bob");
    const SmartPtr<Resources> annas = resourcesOf(anna, {SmartPtr<Screen>(new Screen(1, false))});
    resourcesOf(bob, {SmartPtr<Screen>(new Screen(1, true))});
    run([&] { meeting->presenter = anna->getAddr(); });
    follow(me);
    endpointCalls();
    // Switched on only now: Anna's resource has already arrived and been connected, and only the
    // request for Bob stays unanswered.
    FollowingAccess::table().holdBack = true;
    tell([&](Meeting& m) { m.presenter = bob->getAddr(); });
    Outcome outcome;
    // Bob is found at once because his user object is held here, so info() names him while his
    // resource is still missing. Everything that needs the resource has to behave as if there were
    // none.
    run([&] {
        EXPECT_EQ(access->info(), "Bob");
        EXPECT_FALSE(object().resourceAndUserAreValid()) << "Anna's resource stands for Bob";
        EXPECT_EQ(object().sftpServerUrl().get().getServer(), "") << "the file target is Anna's computer";
        access->reboot("now", 3, outcome.success(), outcome.failure());
        access->logoff(outcome.success(), outcome.failure());
        access->ctrlAltDel(outcome.success(), outcome.failure());
        // Any notice makes the object tell the endpoint again what to show. With a stale resource
        // this would reconnect Anna's screen under Bob's name.
        object().notifyChange();
    });
    settle();
    const std::vector<std::string> calls = endpointCalls();
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(calls, std::vector<std::string>(calls.size(), "disconnect")) << "Anna's screen serves Bob";
    EXPECT_EQ(outcome.seen, (std::vector<std::string>(3, "100200")));
    EXPECT_TRUE(annas->commands.empty());
    auto& held = FollowingAccess::table().heldAnswers;
    ASSERT_EQ(held.size(), 1u);
    run([&] { held[0](); });
    settle();
    // Exactly one call: the refusals and the disconnects of the waiting time left nothing behind
    // that would delay or repeat the connection.
    EXPECT_EQ(endpointCalls(), (std::vector<std::string>{"appsharing vnc://sys1:5900/appsharing vnc://sys1:5900/control"}));
    run([&] { EXPECT_EQ(object().sftpServerUrl().get().getServer(), "sys1"); });
}

// Bob's user record is not held here and the store answers it late: until it arrives nobody is
// followed, so Anna, who handed over, gets neither the viewer nor commands nor the file target,
// and the window names no presenter.
TEST_F(RemoteAccessTest, WhileTheNewPresentersRecordComesFromTheStoreTheFormerOneIsServedNothing)
{
    const SmartPtr<Person> anna = person<Person>("Anna");
    const SmartPtr<Resources> annas = resourcesOf(anna, {SmartPtr<Screen>(new Screen(1, false))});
    const std::string bob = storedPerson("Bob");
    // Keyed by the address because no object for Bob exists yet, and built for session 0 because
    // his record will report that one.
    resourcesAt(bob, {SmartPtr<Screen>(new Screen(0, true))});
    run([&] { meeting->presenter = anna->getAddr(); });
    follow(me);
    endpointCalls();
    tell([&](Meeting& m) { m.presenter = bob; });
    Outcome outcome;
    run([&] {
        // Differs from a presenter whose object is held here: there the new name is shown at once,
        // here even the name has to wait for the record.
        EXPECT_FALSE(object().resourceAndUserAreValid()) << "Anna is followed while Bob presents";
        EXPECT_EQ(access->info(), "Monday");
        EXPECT_EQ(access->lifeSignOfCurrentPresenter(), application::dm::life_sign::NotPublished);
        EXPECT_EQ(object().sftpServerUrl().get().getServer(), "") << "the file target is Anna's computer";
        access->logoff(outcome.success(), outcome.failure());
    });
    settle();
    const std::vector<std::string> calls = endpointCalls();
    // The expected length is at least one, so an empty list fails the comparison while one or more
    // disconnects pass. With plain calls.size() silence from the object would go unnoticed.
    EXPECT_EQ(calls, std::vector<std::string>(std::max<size_t>(calls.size(), 1), "disconnect"))
        << "Anna's screen stays connected";
    EXPECT_EQ(outcome.seen, (std::vector<std::string>{"100200"}));
    EXPECT_TRUE(annas->commands.empty());

    ASSERT_TRUE(answerRecord(bob, "Bob"));
    // Bob's resources are requested only after his record is in. The name in the entry comes from
    // that record, as nothing else gave it to the object.
    EXPECT_EQ(FollowingAccess::table().requests, (std::vector<std::string>{"computer Anna", "computer Bob"}));
    const std::vector<std::string> bobsScreen = endpointCalls();
    EXPECT_EQ(bobsScreen, std::vector<std::string>(std::max<size_t>(bobsScreen.size(), 1),
                                                   "appsharing vnc://sys0:5900/appsharing vnc://sys0:5900/control"));
    run([&] { EXPECT_EQ(access->info(), "Bob"); });
}

// Bob took over from Anna and Carl from Bob before either record came from the store; Carl's
// came first. Bob's late record, or the late time-out of his lookup, leaves Carl presenting.
TEST_F(RemoteAccessTest, ALateAnswerForAPresenterWhoWasReplacedMeanwhileLeavesTheNewOne)
{
    const std::vector<std::pair<std::string, hx::ErrorID>> lateAnswers{{"his record", hx::NoError},
                                                                       {"a time-out", hx::sl_TimeOut}};
    for (const auto& [name, error] : lateAnswers) {
        SCOPED_TRACE(name);
        FollowingAccess::table() = {};
        const SmartPtr<Person> anna = person<Person>("Anna");
        // Both addresses belong to nobody held here, so each takeover leaves a subscription
        // waiting at the store and the test chooses the order of the answers.
        const std::string bob = storedPerson("Bob"), carl = storedPerson("Carl");
        resourcesAt(bob, {SmartPtr<Screen>(new Screen(0, true))});
        resourcesAt(carl, {SmartPtr<Screen>(new Screen(0, false))});
        run([&] { meeting->presenter = anna->getAddr(); });
        follow(me);
        tell([&](Meeting& m) { m.presenter = bob; });
        tell([&](Meeting& m) { m.presenter = carl; });
        ASSERT_TRUE(answerRecord(carl, "Carl"));
        endpointCalls();
        // Must return true, which shows that Bob's subscription really was waiting and that the
        // late answer was delivered; otherwise the checks below would prove nothing.
        ASSERT_TRUE(answerRecord(bob, "Bob", error));
        EXPECT_EQ(FollowingAccess::table().requests, (std::vector<std::string>{"computer Anna", "computer Carl"}));
        EXPECT_EQ(endpointCalls(), (std::vector<std::string>{})) << "the viewer left Carl's screen";
        run([&] {
            EXPECT_EQ(access->info(), "Carl");
            // Bob's screen has system rights and Carl's has user rights, so "usr0" can only come
            // from Carl although both report OS session 0.
            EXPECT_EQ(object().sftpServerUrl().get().getServer(), "usr0");
            access.reset();
        });
    }
}

// Bob's record comes from the store after the session stopped being followed: it neither makes
// him the presenter nor connects the viewer to his screen.
TEST_F(RemoteAccessTest, APresentersRecordThatComesAfterTheSessionIsNoLongerFollowedIsDropped)
{
    for (const auto& [name, leave] : leavingTheSession()) {
        SCOPED_TRACE(name);
        FollowingAccess::table() = {};
        const std::string bob = storedPerson("Bob");
        resourcesAt(bob, {SmartPtr<Screen>(new Screen(0, true))});
        run([&] {
            meeting->openAndInSync = true;
            meeting->participants.insert(me->getAddr());
            // Written before follow, so the new object subscribes for Bob's record at once and
            // that lookup is still open when the session is left.
            meeting->presenter = bob;
        });
        follow(me);
        tell(leave);
        endpointCalls();
        ASSERT_TRUE(answerRecord(bob, "Bob"));
        EXPECT_EQ(FollowingAccess::table().requests, (std::vector<std::string>{}));
        const std::vector<std::string> calls = endpointCalls();
        // An empty list is accepted here: the object may stay silent or repeat the disconnect, but
        // no call may name a screen.
        EXPECT_EQ(calls, std::vector<std::string>(calls.size(), "disconnect")) << "the viewer shows Bob's screen";
        run([&] {
            EXPECT_FALSE(access->presenterIsAvailable());
            access.reset();
        });
    }
}

// Anna stopped and started again while her first lookup was pending; her second one arrived,
// and then the first one's time-out: it leaves the resource that serves her now.
TEST_F(RemoteAccessTest, ALateTimeOutOfAnEarlierLookupOfTheSamePresenterLeavesHerResource)
{
    const SmartPtr<Person> anna = person<Person>("Anna");
    resourcesOf(anna, {SmartPtr<Screen>(new Screen(1, false))});
    // The one refusal falls to the first request. The second request, made when Anna starts again,
    // finds the count at zero and will succeed.
    FollowingAccess::table().refusals = {{anna->getAddr(), 1}};
    FollowingAccess::table().holdBack = true;
    run([&] { meeting->presenter = anna->getAddr(); });
    follow(me);
    // Stopping and starting again is what causes a second request for the same person; a mere
    // notice would keep the first one. Comparing presenters alone cannot tell the two answers
    // apart, so the lookup itself has to be distinguished.
    tell([](Meeting& m) { m.presenter = UserIdentity(); });
    tell([&](Meeting& m) { m.presenter = anna->getAddr(); });
    auto& held = FollowingAccess::table().heldAnswers;
    ASSERT_EQ(held.size(), 2u);
    // Entry 1 is the successful second lookup and entry 0 the timed-out first one, so the order of
    // delivery is reversed on purpose.
    run([&] { held[1](); });
    settle();
    run([&] { ASSERT_TRUE(object().resourceAndUserAreValid()); });
    endpointCalls();
    run([&] { held[0](); });
    settle();
    run([&] { EXPECT_TRUE(object().resourceAndUserAreValid()) << "the first lookup's time-out dropped it"; });
    EXPECT_EQ(endpointCalls(), (std::vector<std::string>{})) << "the viewer left her screen";
}

// The pauses of the retries pass on the test clock, whose timer the test ticks.
class RemoteAccessRetryTest : public test_support::WithSteppedTimer, public RemoteAccessTest {
protected:
    void letPass(int ms)
    {
        // The clock counts in microseconds, so 5 ms become 5000. The cast comes before the
        // multiplication to compute in 64 bits rather than in int.
        hx::time::test_clock::advance(uint64_t(ms) * 1000);
        // Moving the clock alone runs nothing; the ticks let the timer notice which pauses are
        // over, and settle then runs the requests and answers that follow.
        steppedTimer.ticks(2);
        settle();
    }
};

// The store timed out the lookup of the presenter's resource (his computer's record, say), or
// answered it with a record it could not read, while he began to present: it is asked for again
// after a pause that doubles, until it arrives and the viewer connects to his screen, where the
// viewer stayed without it for the whole session. A lookup refused otherwise, or one for a
// presenter who was replaced meanwhile, is not asked again.
TEST_F(RemoteAccessRetryTest, APresentersResourceWhoseLookupTimedOutIsAskedForAgainAfterAPause)
{
    using hx::time::RetryBackOff;
    const std::vector<std::pair<std::string, hx::ErrorID>> refusals{{"timed out", hx::sl_TimeOut},
                                                                    {"unreadable record", hx::sl_DataContentError}};
    for (const auto& [name, refusal] : refusals) {
        SCOPED_TRACE(name);
        FollowingAccess::table() = {};
        const SmartPtr<Person> anna = person<Person>("Anna"), bob = person<Person>("Bob"),
                               carl = person<Person>("Carl");
        resourcesOf(anna, {SmartPtr<Screen>(new Screen(1, false))});
        resourcesOf(bob, {SmartPtr<Screen>(new Screen(1, false))});
        // Anna's first two requests fail and her third succeeds. Bob's single refusal is meant for
        // the moment when he is replaced right away. Carl has neither refusal nor resources, so
        // his lookup fails with hx_DoesNotExists.
        FollowingAccess::table().refusals = {{anna->getAddr(), 2}, {bob->getAddr(), 1}};
        FollowingAccess::table().refusal = refusal;
        // A reference to the live list, so each check below sees the requests made up to that
        // point.
        const std::vector<std::string>& requests = FollowingAccess::table().requests;
        run([&] { meeting->presenter = anna->getAddr(); });
        follow(me);
        EXPECT_EQ(requests, (std::vector<std::string>{"computer Anna"}));
        run([&] { EXPECT_FALSE(object().resourceAndUserAreValid()); });
        endpointCalls();

        // With the first pause as P, the requests fall at 0, P and 3P: the second failure doubles
        // the pause to 2P. So the step to 2P brings nothing new and the step to 3P brings the
        // third request, which succeeds.
        letPass(RetryBackOff::cFirstPauseMs);
        EXPECT_EQ(requests.size(), 2u) << "asked again after the first pause";
        letPass(RetryBackOff::cFirstPauseMs);
        EXPECT_EQ(requests.size(), 2u) << "the second pause is twice as long";
        letPass(RetryBackOff::cFirstPauseMs);
        EXPECT_EQ(requests, (std::vector<std::string>(3, "computer Anna")));
        EXPECT_EQ(endpointCalls(),
                  (std::vector<std::string>{"appsharing vnc://usr1:5900/appsharing vnc://usr1:5900/control",
                                            "clipboard vnc://usr1:5900/clipboard", "pointer vnc://usr1:5900/pointer"}));

        tell([&](Meeting& m) { m.presenter = carl->getAddr(); });
        letPass(RetryBackOff::cFirstPauseMs);
        // The fourth entry is Carl's only request. Waiting the first pause would have been enough
        // for a retry, so an error of this kind is final.
        EXPECT_EQ(requests.size(), 4u) << "Carl's lookup, which found no record, was asked again";
        // Bob's request fails in this step and arms a retry, and the next line replaces him before
        // any time has passed.
        tell([&](Meeting& m) { m.presenter = bob->getAddr(); });
        tell([&](Meeting& m) { m.presenter = anna->getAddr(); });
        // The longest pause would let any armed retry fire. The list ends with one request for Bob
        // and one for Anna, whose refusals are used up, so Bob's retry was dropped with him.
        letPass(RetryBackOff::cLongestPauseMs);
        EXPECT_EQ(requests, (std::vector<std::string>{"computer Anna", "computer Anna", "computer Anna",
                                                      "computer Carl", "computer Bob", "computer Anna"}));
        run([&] {
            EXPECT_TRUE(object().resourceAndUserAreValid());
            access.reset();
        });
    }
}

// Anna's lookups timed out for a while, so her next pause is long and a retry of hers is armed:
// neither holds back the lookup of a new presenter, nor hers after a new connection, whose first
// time-out is asked again after the first pause.
TEST_F(RemoteAccessRetryTest, ANewPresenterOrConnectionWaitsTheFirstPauseAgain)
{
    using hx::time::RetryBackOff;
    // Whether Anna presents again after a new connection rather than Bob after her.
    const std::vector<std::pair<std::string, bool>> anew{{"Bob presents", false}, {"a new connection", true}};
    for (const auto& [name, reconnects] : anew) {
        SCOPED_TRACE(name);
        FollowingAccess::table() = {};
        const SmartPtr<Person> anna = person<Person>("Anna"), bob = person<Person>("Bob");
        resourcesOf(anna, {SmartPtr<Screen>(new Screen(1, false))});
        resourcesOf(bob, {SmartPtr<Screen>(new Screen(1, false))});
        // In the reconnect row Anna needs three refusals: two before the change and one after it.
        // In the other row the third stays unused and Bob's single refusal takes its place.
        FollowingAccess::table().refusals = {{anna->getAddr(), 3}, {bob->getAddr(), 1}};
        const std::vector<std::string>& requests = FollowingAccess::table().requests;
        run([&] {
            meeting->openAndInSync = true;
            meeting->presenter = anna->getAddr();
        });
        follow(me);
        // The first request failed in follow and the second fails here, so the next pause is
        // already doubled and a retry of Anna's is armed when the change comes.
        letPass(RetryBackOff::cFirstPauseMs);
        ASSERT_EQ(requests.size(), 2u);
        // Leaving and returning are two separate notices. If both were set in one change the
        // object would see the session in sync throughout and have no new connection to react to.
        if (reconnects)
            tell([](Meeting& m) { m.openAndInSync = false; });
        tell([&](Meeting& m) {
            m.openAndInSync = true;
            m.presenter = (reconnects ? anna : bob)->getAddr();
        });
        // The third request comes with the change itself, without any time passing, so the armed
        // retry does not hold it back. It is refused too.
        ASSERT_EQ(requests.size(), 3u);
        endpointCalls();
        letPass(RetryBackOff::cFirstPauseMs);
        // Only the first pause has passed since the third request. With the doubled pause carried
        // over there would still be three requests.
        EXPECT_EQ(requests.size(), 4u) << "the first time-out after the change waited the earlier pause";
        // The retry has to be for the same person as the third request; an entry for Anna in the
        // row where Bob presents would mean that her armed retry had fired.
        EXPECT_EQ(requests.back(), requests[2]);
        run([&] {
            EXPECT_TRUE(object().resourceAndUserAreValid());
            access.reset();
        });
    }
}

// The store timed out the lookup of the presenter's user record, or answered it with a record
// it could not read: it is asked for again after a pause that doubles until it arrives, and the
// viewer then connects to his screen. A lookup refused otherwise is not asked again. Another
// presenter's first time-out, and the first after a new connection, waits the first pause
// again, and the former presenter is not asked for again, nor anyone while the session is out
// of step.
TEST_F(RemoteAccessRetryTest, APresentersRecordWhoseLookupTimedOutIsAskedForAgainAfterAPause)
{
    using hx::time::RetryBackOff;
    for (const test_support::RecordLookupRefusal& row : test_support::recordLookupRefusals()) {
        SCOPED_TRACE(row.name);
        FollowingAccess::table() = {};
        const std::string bob = storedPerson("Bob"), carl = storedPerson("Carl");
        resourcesAt(bob, {SmartPtr<Screen>(new Screen(0, false))});
        run([&] { meeting->presenter = bob; });
        follow(me);
        // The first answer carries the refusal, so the name passed along is not used. From here
        // the steps mirror those for a resource lookup, but at the store's subscription.
        ASSERT_TRUE(answerRecord(bob, "Bob", row.refusal));
        letPass(RetryBackOff::cFirstPauseMs);
        if (!row.askedAgain) {
            // False means that no new subscription was made after the pause. The row ends here,
            // and the access object is released so that the next row starts with its own.
            EXPECT_FALSE(answerRecord(bob, "Bob"));
            run([&] { access.reset(); });
            continue;
        }
        ASSERT_TRUE(answerRecord(bob, "Bob", row.refusal)) << "not asked again after the first pause";
        letPass(RetryBackOff::cFirstPauseMs);
        // This probe answers nothing, as no subscription is waiting, so it leaves the sequence
        // undisturbed. The third lookup falls due only when twice the first pause has passed since
        // the second failure.
        EXPECT_FALSE(answerRecord(bob, "Bob")) << "the second pause is twice as long";
        letPass(RetryBackOff::cFirstPauseMs);
        endpointCalls();
        ASSERT_TRUE(answerRecord(bob, "Bob"));
        // The refused lookups of the record caused no resource request; there is one request,
        // after the record finally arrived.
        EXPECT_EQ(FollowingAccess::table().requests, (std::vector<std::string>{"computer Bob"}));
        // His proxy's first announcement after the resource's connects the same screen again.
        const std::vector<std::string> calls = endpointCalls();
        // Compared as sets, so repeated calls for the same screen count once while a call for any
        // other screen still fails the check.
        EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()),
                  (std::set<std::string>{"appsharing vnc://usr0:5900/appsharing vnc://usr0:5900/control",
                                         "clipboard vnc://usr0:5900/clipboard", "pointer vnc://usr0:5900/pointer"}));
        run([&] { EXPECT_EQ(access->info(), "Bob"); });

        const std::string dora = storedPerson("Dora");
        tell([&](Meeting& m) { m.presenter = carl; });
        // The pauses passed are P and then 2P, matching the doubling. The loop thus refuses two
        // lookups, and the third, refused below, leaves Carl with a pause that has grown further.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(answerRecord(carl, "Carl", row.refusal));
            letPass(RetryBackOff::cFirstPauseMs * (1 << i));
        }
        ASSERT_TRUE(answerRecord(carl, "Carl", row.refusal));
        // Dora takes over while Carl's retry is armed. Her own lookup is made with the change, and
        // its refusal has to lead to a first pause again.
        tell([&](Meeting& m) { m.presenter = dora; });
        ASSERT_TRUE(answerRecord(dora, "Dora", row.refusal));
        letPass(RetryBackOff::cFirstPauseMs);
        ASSERT_TRUE(answerRecord(dora, "Dora", row.refusal)) << "Carl's long pause held Dora's lookup back";
        // Dora's second lookup has just been refused, so a retry of hers is pending when the
        // session falls out of step. The longest pause that follows would be enough to let it
        // fire.
        tell([](Meeting& m) { m.openAndInSync = false; });
        letPass(RetryBackOff::cLongestPauseMs);
        EXPECT_FALSE(answerRecord(dora, "Dora")) << "Dora was asked for while the session was out of step";
        tell([](Meeting& m) { m.openAndInSync = true; });
        // Returning to sync looks Dora up at once. This refusal is the first of the new
        // connection, so the step below passes only the first pause before the next lookup is
        // expected.
        ASSERT_TRUE(answerRecord(dora, "Dora", row.refusal));
        letPass(RetryBackOff::cFirstPauseMs);
        EXPECT_TRUE(answerRecord(dora, "Dora")) << "the first time-out after a new connection waited the earlier pause";
        letPass(RetryBackOff::cLongestPauseMs);
        // Each of Carl's three subscriptions has been answered above, so a true result here could
        // only come from a fourth one made after he was replaced.
        EXPECT_FALSE(answerRecord(carl, "Carl")) << "Carl was asked for again while Dora presents";
        run([&] {
            EXPECT_EQ(access->info(), "Dora");
            access.reset();
        });
    }
}

TEST_F(RemoteAccessTest, CommandsGoToThePresentersOsSessionWithTheirArgumentsAndCallbacks)
{
    const SmartPtr<Person> anna = person<Person>("Anna", 7);
    // Differs from the default the other persons have, so the check on lifeSignOfCurrentPresenter
    // shows that the value is read from this presenter.
    anna->sign = 0x100008;
    const SmartPtr<Resources> resources = resourcesOf(anna, {SmartPtr<Screen>(new Screen(7, true))});
    run([&] { meeting->presenter = anna->getAddr(); });
    follow(me);
    Outcome outcome;
    run([&] {
        EXPECT_EQ(access->lifeSignOfCurrentPresenter(), 0x100008u);
        access->reboot("Wartung", 30, outcome.success(), outcome.failure());
        access->logoff(outcome.success(), outcome.failure());
        access->ctrlAltDel(outcome.success(), outcome.failure());
        access->enableTLX_forConsole(outcome.success(), outcome.failure());
        access->enableTLX_afterReboot(outcome.success(), outcome.failure());
    });
    // Checked without a settle in between: with a resource at hand the commands are forwarded
    // inside the call. The 7 in each entry is the presenter's OS session, which the caller does
    // not pass.
    EXPECT_EQ(resources->commands, (std::vector<std::string>{"reboot 7 Wartung 30", "logoff 7", "ctrlAltDel 7",
                                                             "enableTLX_forConsole 7", "enableTLX_afterReboot 7"}));
    run([&] {
        // The callbacks are answered crosswise, the success of the reboot and the failure of the
        // logoff, to show that each command hands on its own pair and that an error arrives
        // unchanged.
        resources->successes[0]();
        resources->failures[1](hx::sl_UnknownMethod);
    });
    EXPECT_EQ(outcome.seen, (std::vector<std::string>{"done", "100121"}));
}

TEST_F(RemoteAccessTest, TheOwnProcessControlsOnlyWhileSomebodyPresents)
{
    const SmartPtr<Person> anna = person<Person>("Anna");
    resourcesOf(anna, {SmartPtr<Screen>(new Screen(1, true))});
    run([&] {
        meeting->presenter = anna->getAddr();
        // Anna both presents and controls, and her object does not claim to be this process. So
        // iAmControler depends on who the controller is, not on whether there is one.
        meeting->controller = anna->getAddr();
    });
    follow(me);
    run([&] { EXPECT_FALSE(access->iAmControler()) << "Anna's object is not this process's"; });
    tell([&](Meeting& m) { m.controller = me->getAddr(); });
    run([&] { EXPECT_TRUE(access->iAmControler()); });
    // The controller stays the own user in the meeting; only the presenter goes. The control ends
    // all the same because there is nothing left to control.
    tell([](Meeting& m) { m.presenter = UserIdentity(); });
    run([&] {
        EXPECT_FALSE(access->iAmControler());
        EXPECT_FALSE(object().currentControler()) << "the double tells no descriptions";
    });
}

// The control passes from the own user to Carl, whose user record the store answers late, and
// back: the viewer gives up the control at once, and Carl's late record does not take it again.
TEST_F(RemoteAccessTest, TheControlFollowsTheSessionWhileTheControllersRecordComesFromTheStore)
{
    const SmartPtr<Person> anna = person<Person>("Anna");
    resourcesOf(anna, {SmartPtr<Screen>(new Screen(1, true))});
    // Carl has no object here, so naming him controller starts a lookup that stays open until the
    // test answers it.
    const std::string carl = storedPerson("Carl");
    run([&] {
        meeting->presenter = anna->getAddr();
        meeting->controller = me->getAddr();
    });
    follow(me);
    run([&] { ASSERT_TRUE(access->iAmControler()); });
    // At this point the old controller is known to be wrong and the new one is not yet known.
    // Keeping the old one until the record arrives would let the own user go on controlling.
    tell([&](Meeting& m) { m.controller = carl; });
    run([&] { EXPECT_FALSE(access->iAmControler()) << "controls while Carl's record is asked for"; });
    tell([&](Meeting& m) { m.controller = me->getAddr(); });
    // Carl's subscription from the earlier change was still open, so his record arrives while the
    // own user controls again. It belongs to an outdated change and must not alter the controller.
    ASSERT_TRUE(answerRecord(carl, "Carl"));
    run([&] { EXPECT_TRUE(access->iAmControler()) << "Carl's late record took the control"; });
}

TEST_F(RemoteAccessTest, EachSessionHasOneObjectThatKeepsItsFirstUserWhileSingletonsAreNew)
{
    const SmartPtr<Person> anna = person<Person>("Anna");
    run([&] {
        const SmartPtr<RemoteAccess> first = objects->instanceOfCurrentResource(meeting, me);
        EXPECT_EQ(first->getIdentity(), "H/Session~1");
        // The session's address is the key, so the second call returns the existing object and the
        // user passed with it has no effect.
        EXPECT_EQ(objects->instanceOfCurrentResource(meeting, anna).get(), first.get());
        const SmartPtr<RemoteAccess> one = objects->createLocalSingleton<RemoteAccess>(meeting, SmartPtr<User>(me.get()));
        const SmartPtr<RemoteAccess> two = objects->createLocalSingleton<RemoteAccess>(meeting, SmartPtr<User>(me.get()));
        EXPECT_NE(one.get(), two.get());
        // Objects from createLocalSingleton carry the type's name as identity, not the session's
        // address, so two of them can exist side by side and beside the one of the session.
        EXPECT_EQ(one->getIdentity(), "RemoteAccess");
        EXPECT_NE(one->remoteAccessEndpoint().get(), first->remoteAccessEndpoint().get());
    });
    settle();
    run([&] {
        meeting->presenter = me->getAddr();
        // Calls the meeting's own tell, since the fixture's version would enter the worker itself.
        meeting->tell([](Meeting&) {});
    });
    settle();
    run([&] {
        // No reference from the test kept the object alive between the blocks. Anna's object does
        // not claim to be this process, so iAmShower could not be true if a new object had been
        // made for her.
        const SmartPtr<RemoteAccess> kept = objects->instanceOfCurrentResource(meeting, anna);
        EXPECT_TRUE(kept->iAmShower()) << "the first user, not Anna, is its own user";
    });
}

TEST(RemoteAccessBuilder, TheClientModuleMakesTheObjectWithTheFacadeOverTheZozAndVncEndpoints)
{
    // No fixture here: the builder sets up its own repository and services, and the test only
    // supplies the thread to run them on.
    test_support::Worker worker{"main"};
    worker.run([&] {
        std::unique_ptr<application::dm::DM_Builder> builder(
            application::dm::buildForClientModule(nullptr, quvenal::STARTED_AS_SERVICE));
        SmartPtr<Meeting> session(new Meeting);
        session->setAddress(service::middleware::Addr("H/Session~9"), true);
        // The own user is null, which is enough for this test because only the type of the object
        // and its endpoint are examined.
        const SmartPtr<RemoteAccess> access = builder->objects()->instanceOfCurrentResource(session, {});
        ASSERT_TRUE(dynamic_cast<RemoteAccessToShowingUser*>(access.get()));
        auto* facade = dynamic_cast<service::RemoteAccessEndpoint*>(access->remoteAccessEndpoint().get());
        // The cast gives null for another endpoint type, and the lines below dereference the
        // result, so the check has to be an ASSERT that leaves the lambda.
        ASSERT_NE(facade, nullptr);
        // The module's registry makes the ZOZ endpoint; an RDP URL selects nothing.
        facade->selectEndpoint(sl::Url("zoz://127.0.0.1:9/app/WindowManager"));
        EXPECT_TRUE(facade->hasZozEndpoint());
        // The selected endpoint has to be the ZOZ one itself, which hasZozEndpoint alone would not
        // show: one could exist without being selected.
        EXPECT_NE(dynamic_cast<service::ZozRemoteAccessEndpoint*>(facade->selectedEndpoint()), nullptr);
        // Done while the ZOZ endpoint is selected, so the check that follows shows that an
        // unsupported address clears an earlier selection instead of leaving it in place.
        facade->connectAppsharing(sl::Url("rdp://127.0.0.1:3389"), sl::Url());
        EXPECT_FALSE(facade->hasSelectedEndpoint());
        // Called inside the worker block, in the same thread that built the objects, and before
        // the builder's pointer goes out of scope.
        builder->demolish({});
    });
}

TEST(RemoteAccessLog, AFailedLookupIsOneErrorLineWithTheAddressAndTheErrorsName)
{
    // Has to exist before the call, as it captures what is written to the console from then on.
    test_support::ConsoleLog log;
    application::dm::onObjectNotFound(hx::hx_DoesNotExists, "H/User~7");
    const std::string written = log.take();
    EXPECT_NE(written.find("RemoteAccessToShowingUser"), std::string::npos) << written;
    // The expected text is literal, including the German wording. It contains the error's name
    // rather than its number, and the closing line break shows that nothing follows the name on
    // that line.
    EXPECT_NE(written.find("Objekt mit Adresse 'H/User~7' konnte nicht gefunden werden, weil hx_DoesNotExists\n"),
              std::string::npos)
        << written;
}

} // namespace
