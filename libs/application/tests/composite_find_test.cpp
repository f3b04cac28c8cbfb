// Composite finds of the repository facade against the test connection server: client b
// writes the records and publishes a user, its OS-session resource and a session; client a
// follows the chains. Every chain ends in its object or its code on a later turn of a's
// thread, except the checks that answer inside the call; find-or-create answers the record
// found or the one it created, never the find's failure.
#include "domainmodel/session/SessionName.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/Session.h"
#include "service/DistributedDO_Repository.h"
#include "support/CaseListRecord.h"
#include "support/TwoObjectClients.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <boost/algorithm/string.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using application::service::DO_Repository;
using service::KeyValueService;
using test_support::ObjectClient;
using test_support::TestLoggedOnUser;

namespace {

// The records and objects of the later subsystems, reduced to what the chains read.
class Machine : public Computer {
public:
    // Key "users": the user identities, comma-separated.
    std::deque<Identity> allUsersIdentities() const override
    {
        std::vector<std::string> parts;
        const std::string users = get("users");
        if (!users.empty())
            boost::split(parts, users, boost::is_any_of(","));
        return std::deque<Identity>(parts.begin(), parts.end());
    }
};

// A support case whose customers nobody asks for here.
class Case : public Inquiry {
public:
    void attendVeryFirstTime(const SmartPtr<User>&, const Done&, const Failure&) override {}
    void leaveByClientItself(const SmartPtr<User>&, const Done&, const Failure&) override {}
};

class CaseArchive : public ServerDO {
public:
    static std::string type() { return "InquiriesArchive"; }
    std::string getType() const override { return type(); }
};

class Screen : public WindowsSessionResource {
public:
    void serialize(sl::Message&) const override {}
};

class Meeting : public Session {
public:
    void serialize(sl::Message&) const override {}
};

// The value of "cAssignedTo" for a supporter known by his user identity.
std::string assignedTo(const std::string& user)
{
    return ServerDO::valueText(OwnerOfInquiryDescription(UserIdentity(user)));
}

void registerCaseTypes(DO_Repository& objects)
{
    auto& records = *objects.serverObjects()->creator();
    records.registerType<Machine>();
    records.registerType<test_support::CaseListRecord>();
    records.registerType<ComputerInquiries>();
    records.registerType<Case>();
    records.registerType<SessionName>();
    records.registerType<CompanyAccountName>();
    records.registerType<CompanyAccount>();
    records.registerType<CaseArchive>();
    auto& distributed = objects.distributedRepository()->creator();
    distributed.registerType<TestLoggedOnUser>();
    distributed.registerType<Screen>();
    distributed.registerType<Meeting>();
    distributed.registerType<Supporter>();
}

class CompositeFind : public test_support::TwoObjectClients {
protected:
    void SetUp() override
    {
        TwoObjectClients::SetUp();
        a.run([&] { registerCaseTypes(*a.objects); });
        b.run([&] {
            registerCaseTypes(*b.objects);
            screen = b.objects->createDistributed<Screen>();
            meeting = b.objects->createDistributed<Meeting>();
            user = b.objects->createDistributed<TestLoggedOnUser>();
            user->set(ComputerIdentity("Computer~ABC"));
            user->windowsSessionResource(screen->getAddr());
            withoutScreen = b.objects->createDistributed<TestLoggedOnUser>();
            withoutScreen->set(ComputerIdentity("Computer~ABC"));
            withoutScreen->windowsSessionResource("WindowsSessionResource~gone");
            supporter = b.objects->createDistributed<Supporter>();
            supporter->companyAccountIdentity(CompanyAccountIdentity("acme"));
            supporterAddress = supporter->getAddr();
            userAddress = user->getAddr();
            bareAddress = withoutScreen->getAddr();
            screenAddress = screen->getAddr();
            meetingAddress = meeting->getAddr();
            computerOfUser = user->computerIdentity();
        });
        ASSERT_FALSE(computerOfUser.empty());
        // a finds b's objects once their entries have arrived, the user with its resource.
        ASSERT_TRUE(reachable(screenAddress) && reachable(meetingAddress) && reachable(bareAddress) &&
                    reachable(userAddress));
        ASSERT_TRUE(a.eventually([&] {
            const auto* copy = dynamic_cast<User*>(followed[userAddress].get());
            return copy && copy->resourceIdentity() == screenAddress;
        }));
        ASSERT_TRUE(reachable(supporterAddress));
        ASSERT_TRUE(a.eventually([&] {
            const auto* copy = dynamic_cast<Supporter*>(followed[supporterAddress].get());
            return copy && copy->companyAccountIdentity() == "CompanyAccount~acme";
        }));
        write(computerOfUser, {{"$type", "Computer"}, {"$version", "1.0"}, {"users", bareAddress + "," + userAddress}});
        write("Inquiry~assigned", {{"$type", "Inquiry"}, {"$version", "1.0"}, {"AssignedRemoteAccess", meetingAddress},
                                   {"cAssignedTo", assignedTo(supporterAddress)}});
        write("Inquiry~open", {{"$type", "Inquiry"}, {"$version", "1.0"}});
        write("SessionName~s1", {{"$type", "SessionName"}, {"$version", "1.0"}, {"Inquiry", "Inquiry~assigned"}});
        write("SessionName~s3", {{"$type", "SessionName"}, {"$version", "1.0"}, {"Inquiry", "Inquiry~open"}});
        write("SessionName~s2", {{"$type", "SessionName"}, {"$version", "1.0"}, {"Inquiry", "Inquiry~absent"}});
        write("CompanyAccountName~other", {{"$type", "Inquiry"}, {"$version", "1.0"}});
        write("CompanyAccountName~acme",
              {{"$type", "CompanyAccountName"}, {"$version", "1.0"}, {"CompanyAccountName", "CompanyAccount~acme"}});
        write("CompanyAccount~acme", {{"$type", "CompanyAccount"}, {"$version", "1.0"}});
    }
    void TearDown() override
    {
        // Ends a's facade first: no late answer reaches the fixture's members.
        a.run([&] {
            delete a.objects;
            a.objects = nullptr;
            followed.clear();
        });
        b.run([&] {
            user.reset();
            supporter.reset();
            withoutScreen.reset();
            screen.reset();
            meeting.reset();
        });
    }
    // True once a has found the address (a find before the entry arrives fails); a loaded
    // machine gets two waits.
    bool reachable(const std::string& address) { return reachableOnce(address) || reachableOnce(address); }
    bool reachableOnce(const std::string& address)
    {
        // An answer may arrive after the wait has ended.
        const auto asking = std::make_shared<bool>(false);
        return a.eventually([&] {
            if (!followed.count(address) && !*asking) {
                *asking = true;
                a.objects->findDistributed(
                    address,
                    [this, address, asking](const ObjectClient::Object& object) {
                        followed[address] = object;
                        *asking = false;
                    },
                    [asking](hx::ErrorID) { *asking = false; });
            }
            return followed.count(address) != 0;
        });
    }

public:
    SmartPtr<Screen> screen;
    SmartPtr<Meeting> meeting;
    SmartPtr<TestLoggedOnUser> user, withoutScreen;
    SmartPtr<Supporter> supporter;
    std::string supporterAddress, userAddress, bareAddress, screenAddress, meetingAddress, computerOfUser;
    std::map<std::string, ObjectClient::Object> followed;
};

// A record by its identity, a distributed object by its address.
std::string nameOf(const ObjectClient::Object& object)
{
    if (const auto* distributed = dynamic_cast<const DistributedDO_Base*>(object.get()))
        return distributed->getAddr();
    return object ? object->getIdentity() : std::string();
}

// One chain: what it is given, and the identity of the object it ends in or its code.
struct Chain {
    const char* name;
    using Success = ObjectClient::Repository::Success;
    using Failure = ObjectClient::Repository::Failure;
    std::function<void(DO_Repository&, const Success&, const Failure&, const CompositeFind&)> start;
    std::function<std::string(const CompositeFind&)> object;
    hx::ErrorID error;
    bool answersInsideTheCall;
};

TEST_F(CompositeFind, EveryChainEndsInItsObjectOrItsCode)
{
    write("Inquiries~acme", {{"$type", "Inquiries"}, {"$version", "1.0"}});
    using S = ObjectClient::Repository::Success;
    using F = ObjectClient::Repository::Failure;
    auto named = [](const char* identity) {
        return [identity](const CompositeFind&) { return std::string(identity); };
    };
    auto none = [](const CompositeFind&) { return std::string(); };
    const std::vector<Chain> chains = {
        {"user", [](DO_Repository& o, S s, F f, const CompositeFind& t) { o.findUser(t.userAddress, s, f); },
         [](const CompositeFind& t) { return t.userAddress; }, hx::ErrorID(0), false},
        {"supporter of a logged-on user",
         [](DO_Repository& o, S s, F f, const CompositeFind& t) { o.findSupporter(t.userAddress, s, f); }, none,
         hx::sl_WrongType, false},
        {"account of a supporter",
         [](DO_Repository& o, S s, F f, const CompositeFind& t) {
             o.findCompanyAccountOfUserIdentity(t.supporterAddress, s, f);
         },
         named("CompanyAccount~acme"), hx::ErrorID(0), false},
        {"account of the owner of a session's case",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findCompanyAccountOfInquiryOwnerBySessionNameIdentity(std::string("SessionName~s1"), s, f);
         },
         named("CompanyAccount~acme"), hx::ErrorID(0), false},
        {"account of the owner of a case assigned to nobody",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findCompanyAccountOfInquiryOwnerBySessionNameIdentity(std::string("SessionName~s3"), s, f);
         },
         none, hx::hx_DoesNotExists, false},
        {"computer of a user",
         [](DO_Repository& o, S s, F f, const CompositeFind& t) { o.findComputerByUserIdentity(t.userAddress, s, f); },
         [](const CompositeFind& t) { return t.computerOfUser; }, hx::ErrorID(0), false},
        {"case list of a computer, created",
         [](DO_Repository& o, S s, F f, const CompositeFind& t) {
             o.findComputerInquiriesByComputerIdentity(t.computerOfUser, s, f);
         },
         [](const CompositeFind& t) { return "Inquiries~" + Identity(t.computerOfUser).name(); }, hx::ErrorID(0),
         false},
        {"resource of a user",
         [](DO_Repository& o, S s, F f, const CompositeFind& t) {
             o.findWindowsResourceOfUserIdentity(t.userAddress, s, f);
         },
         [](const CompositeFind& t) { return t.screenAddress; }, hx::ErrorID(0), false},
        {"case of a session name",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findInquiryBySessionNameIdentity("SessionName~s1", s, f);
         },
         named("Inquiry~assigned"), hx::ErrorID(0), false},
        {"session of a session name",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findSessionBySessionNameIdentity("SessionName~s1", s, f);
         },
         [](const CompositeFind& t) { return t.meetingAddress; }, hx::ErrorID(0), false},
        {"session name whose case is missing",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findSessionBySessionNameIdentity("SessionName~s2", s, f);
         },
         none, hx::sl_UnknownType, false},
        {"session name missing: no later step runs",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findSessionBySessionNameIdentity("SessionName~no", s, f);
         },
         none, hx::sl_UnknownType, false},
        {"case without session",
         [](DO_Repository& o, S s, F f, const CompositeFind&) { o.findSessionByInquiryIdentity("Inquiry~open", s, f); },
         none, hx::hx_WrongName, false},
        {"session of no case",
         [](DO_Repository& o, S s, F f, const CompositeFind&) { o.findSessionByInquiry({}, s, f); },
         none, hx::sl_WrongState, true},
        {"session name never found on the server",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findInquiry(SmartPtr<SessionName>(new SessionName), s, f);
         },
         none, hx::hx_DoesNotExists, false},
        {"account name record of another class",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findCompanyAccountFromCompanyAccountNameIdentity(std::string("CompanyAccountName~other"), s, f);
         },
         none, hx::sl_WrongType, false},
        {"account from its name record",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findCompanyAccountFromCompanyAccountNameIdentity(std::string("CompanyAccountName~acme"), s, f);
         },
         named("CompanyAccount~acme"), hx::ErrorID(0), false},
        {"account's case list from its name record",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findInquiriesFromCompanyAccountNameIdentity(std::string("CompanyAccountName~acme"), s, f);
         },
         named("Inquiries~acme"), hx::ErrorID(0), false},
        {"account's archive from the account identity, created",
         [](DO_Repository& o, S s, F f, const CompositeFind&) {
             o.findOrCreateInquiriesArchiveFromCompanyAccountIdentity(CompanyAccountIdentity("acme"), s, f);
         },
         named("InquiriesArchive~acme"), hx::ErrorID(0), false},
        {"identity without a name part",
         [](DO_Repository& o, S s, F f, const CompositeFind&) { o.findInquiryByIdentity("Inquiry", s, f); }, none,
         hx::hx_WrongParameter, false},
    };
    std::vector<ObjectClient::AnswerPtr> answers;
    a.run([&] {
        for (const Chain& chain : chains) {
            answers.push_back(a.answer());
            chain.start(*a.objects, a.onSuccess(answers.back()), a.onFailure(answers.back()), *this);
        }
        for (size_t i = 0; i < chains.size(); ++i)
            EXPECT_EQ(answers[i]->arrived, chains[i].answersInsideTheCall) << chains[i].name;
    });
    for (size_t i = 0; i < chains.size(); ++i) {
        ASSERT_TRUE(a.answered(answers[i])) << chains[i].name;
        a.run([&] {
            EXPECT_EQ(answers[i]->error, chains[i].error) << chains[i].name;
            const std::string expected = chains[i].object(*this);
            EXPECT_EQ(nameOf(answers[i]->object), expected)
                << chains[i].name;
        });
    }
}

// Found from the computer, or from the list of its users found before: the same pairs.
TEST_F(CompositeFind, UsersWithResourcesFollowTheComputersUsersAndLeaveOutThoseWithout)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    bool inside = false;
    size_t emptyCount = 99;
    Pairs byComputer, byUsers;
    int answered = 0;
    const auto noting = [&answered](Pairs& into) {
        return [&answered, &into](const SmartPtr<DO_Repository::PairList>& found) {
            for (const auto& pair : *found)
                into.emplace_back(pair.first->getAddr(), pair.second->getAddr());
            ++answered;
        };
    };
    const DO_Repository::Failure unexpected = [](hx::ErrorID error) { ADD_FAILURE() << error; };
    a.run([&] {
        a.objects->findUsersOfComputer(
            {},
            [&](const SmartPtr<DO_Repository::ObjectList>& users) {
                inside = true;
                emptyCount = users->size();
            },
            {});
        EXPECT_TRUE(inside);
        a.objects->findComputer(
            computerOfUser,
            [&](const SmartPtr<Computer>& computer) {
                a.objects->findUserWithResourcesByComputer(computer, noting(byComputer), unexpected);
                a.objects->findUsersOfComputer(
                    computer,
                    [&](const SmartPtr<DO_Repository::ObjectList>& users) {
                        a.objects->findUserWithResourcesByUsers(users, noting(byUsers), unexpected);
                    },
                    unexpected);
            },
            unexpected);
    });
    EXPECT_EQ(emptyCount, 0u);
    ASSERT_TRUE(a.eventually([&] { return answered == 2; }));
    a.run([&] {
        const Pairs expected{{userAddress, screenAddress}};
        EXPECT_EQ(byComputer, expected);
        EXPECT_EQ(byUsers, expected);
    });
}

TEST_F(CompositeFind, FindOrCreateOfAnAccountListAnswersTheListFoundOrTheOneItCreated)
{
    write("Inquiries~acme", {{"$type", "Inquiries"}, {"$version", "1.0"}, {"c", "Inquiry~open"}});
    auto account = a.answer(), cases = a.answer(), archive = a.answer(), listed = a.answer();
    a.run([&] {
        a.objects->findOnServer(Identity("CompanyAccount~acme"), a.onSuccess(account), a.onFailure(account));
    });
    ASSERT_TRUE(a.answered(account));
    SmartPtr<DO_Repository::ObjectList> inquiries;
    a.run([&] {
        ASSERT_TRUE(account->object);
        SmartPtr<CompanyAccount> company(dynamic_cast<CompanyAccount*>(account->object.get()));
        a.objects->findOrCreateInquiriesFromCompanyAccount(company, a.onSuccess(cases), a.onFailure(cases));
        a.objects->findOrCreateInquiriesArchiveFromCompanyAccount(company, a.onSuccess(archive), a.onFailure(archive));
        EXPECT_FALSE(cases->arrived || archive->arrived);
    });
    ASSERT_TRUE(a.answered(cases) && a.answered(archive));
    a.run([&] {
        ASSERT_TRUE(cases->object && archive->object) << cases->error << " " << archive->error;
        EXPECT_EQ(cases->object->getIdentity(), "Inquiries~acme");
        EXPECT_EQ(archive->object->getIdentity(), "InquiriesArchive~acme");
        // The list found reads the cases it holds.
        a.objects->findInquiriesByComputerInquiries(
            SmartPtr<ComputerInquiries>(dynamic_cast<ComputerInquiries*>(cases->object.get())),
            [&](const SmartPtr<DO_Repository::ObjectList>& found) {
                inquiries = found;
                a.onSuccess(listed)({});
            },
            {});
    });
    ASSERT_TRUE(a.answered(listed));
    a.run([&] {
        ASSERT_EQ(inquiries->size(), 1u);
        EXPECT_EQ(inquiries->front()->getIdentity(), "Inquiry~open");
    });
    EXPECT_TRUE(a.recordEventually("InquiriesArchive~acme", [](const KeyValueService::FieldMap& fields) {
        return fields.count("$type") && fields.at("$type") == "InquiriesArchive";
    }));
}

// The single finds the chains start from, with the test records of the object client.
class ServerFind : public test_support::TwoObjectClients {};

TEST_F(ServerFind, FindOrCreateAnswersTheRecordFoundOrTheOneItCreated)
{
    write("Inquiry~present", {{"$type", "Inquiry"}, {"$version", "2.1"}, {"p", "b"}});
    auto present = a.answer(), missing = a.answer();
    a.run([&] {
        a.objects->findOrCreateOnServer(Identity("Inquiry~present"), a.onSuccess(present), a.onFailure(present));
        a.objects->findOrCreateOnServer(Identity("Inquiry~missing"), a.onSuccess(missing), a.onFailure(missing));
        EXPECT_FALSE(present->arrived || missing->arrived);
    });
    ASSERT_TRUE(a.answered(present) && a.answered(missing));
    a.run([&] {
        ASSERT_TRUE(present->object && missing->object);
        EXPECT_EQ(test_support::record(present->object).get("p"), "b");
        EXPECT_EQ(missing->object->getIdentity(), "Inquiry~missing");
        EXPECT_EQ(missing->object->getType(), "Inquiry");
    });
    EXPECT_TRUE(a.recordEventually("Inquiry~missing", [](const KeyValueService::FieldMap& fields) {
        return fields.count("$type") && fields.at("$type") == "Inquiry";
    }));
}

TEST_F(ServerFind, ATypedFindNamesTheRecordByTheTypeWordAndRefusalsComeLater)
{
    write("Inquiry~7", {{"$type", "Inquiry"}, {"$version", "2.1"}});
    auto typed = a.answer(), absent = a.answer(), wrong = a.answer();
    SmartPtr<test_support::Inquiry> found;
    a.run([&] {
        a.objects->findOnServer<test_support::Inquiry>(
            "7", "", [&](const SmartPtr<test_support::Inquiry>& inquiry) { found = inquiry; a.onSuccess(typed)(inquiry); },
            a.onFailure(typed));
        a.objects->findOnServer(Identity("Inquiry~absent"), a.onSuccess(absent), a.onFailure(absent));
        a.objects->findOnServer(Identity("Inquiry"), a.onSuccess(wrong), a.onFailure(wrong));
    });
    ASSERT_TRUE(a.answered(typed) && a.answered(absent) && a.answered(wrong));
    a.run([&] {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->getIdentity(), "Inquiry~7");
        EXPECT_FALSE(absent->object);
        EXPECT_NE(absent->error, hx::ErrorID(0));
        EXPECT_EQ(wrong->error, hx::hx_WrongParameter);
    });
}

} // namespace
