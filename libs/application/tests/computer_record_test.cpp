// The computer record: users signed on by this and other processes and the queries over them,
// the two passwords, the remote-access policy, the switches, versions and update behaviour,
// and the deferred change announcement.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/TemporaryUserDescription.h"
#include "domainmodel/values/ProductRole.h"
#include "security/SecurityService.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using application::dm::Computer;
using application::dm::Identity;
using application::dm::ProductRole;
using application::dm::ServerDO;
using application::dm::TemporaryUserDescription;
using test_support::TestConsoleUser;
using test_support::TestLoggedOnUser;

namespace {

struct Entry {
    std::string key; // after "TemporaryUserDescription~"
    std::string user;
    std::string type;
    int32_t rights;
    int32_t session;
    melko::COMPONENT_ROLE role;
    std::string logon;
};

// A computer record in a connected repository whose process has the given role.
class ComputerFixture : public test_support::UserFixture {
public:
    explicit ComputerFixture(melko::COMPONENT_ROLE role = melko::remoteHost)
    {
        run([&] {
            objects->localRepository().creator().registerType<ProductRole>();
            objects->localRepository().add(objects->createLocalSingleton<ProductRole>(role));
            computer = new Computer;
            computer->bind(services, objects, "Computer~ABC");
            computer->onCreationDone();
        });
    }
    ~ComputerFixture()
    {
        run([&] {
            computer->onShutdownBegin();
            computer.reset();
        });
    }
    // Entries as other processes write them.
    void put(const std::vector<Entry>& entries)
    {
        run([&] {
            for (const Entry& e : entries) {
                TemporaryUserDescription description;
                description.userIdentity = e.user;
                description.userType = e.type;
                description.levelableState = e.rights;
                description.windowsSessionId = e.session;
                description.role = e.role;
                description.logonName = e.logon;
                computer->setExpiringKey(ServerDO::createKey("TemporaryUserDescription", e.key),
                                         ServerDO::valueText(description));
            }
        });
    }
    template <class R> R ask(const std::function<R(Computer&)>& question)
    {
        R answer{};
        run([&] { answer = question(*computer); });
        return answer;
    }
    std::vector<std::string> keys()
    {
        std::vector<std::string> all;
        run([&] {
            for (const std::string& key : computer->get())
                all.push_back(key);
        });
        return all;
    }

    SmartPtr<Computer> computer;
};

constexpr int32_t cAdmin = application::dm::AdminRights_Active;
constexpr int32_t cSystem = application::dm::SystemRights_Active;
constexpr int32_t cPlain = application::dm::Levelable_by_Myself;

std::vector<std::string> texts(const std::deque<Identity>& identities)
{
    return std::vector<std::string>(identities.begin(), identities.end());
}

} // namespace

TEST(ComputerRecord, WithoutUserEntriesEveryQueryIsEmptyAndRemoteAccessStaysAllowed)
{
    ComputerFixture fixture;
    fixture.run([&] {
        Computer& c = *fixture.computer;
        c.setPersistantKey(application::dm::cRemoteAccessPolicyKey, "1");
        EXPECT_TRUE(c.allUsersIdentities().empty());
        EXPECT_TRUE(c.consoleUserIdentity().empty());
        EXPECT_TRUE(c.userWithSystemRightsOfComputer().empty());
        EXPECT_FALSE(c.isRemoteHost());
        EXPECT_FALSE(c.isRemoteHostOnline());
        EXPECT_EQ(c.getRemoteAccessPolicy(), Computer::RemoteAccessAllowed);
        EXPECT_EQ(c.getType(), "Computer");
        EXPECT_EQ(c.getVersion(), "1.1");
        EXPECT_EQ(c.getBehaviour(), 3u);
        EXPECT_EQ(c.computerIdentity(), "Computer~ABC");
        EXPECT_EQ(c.computerInquriesIdentity(), "Inquiries~ABC");
    });
}

TEST(ComputerRecord, QueriesTakeTheFirstMatchingEntryInKeyOrder)
{
    ComputerFixture fixture;
    fixture.put({
        {"b", "ConsoleUser~admin", "ConsoleUser", cAdmin, 1, melko::host, "root"},
        {"c", "ConsoleUser~system", "ConsoleUser", cSystem, 1, melko::host, "root"},
        {"a", "LoggedOnUser~sys5", "LoggedOnUser", cSystem, 5, melko::host, "anna"},
        {"d", "LoggedOnUser~anna5", "LoggedOnUser", cPlain, 5, melko::host, "anna"},
        {"e", "LoggedOnUser~anna6", "LoggedOnUser", cAdmin, 6, melko::host, "anna"},
        {"f", "Supporter~sven", "Supporter", cSystem, 7, melko::guest, "sven"},
    });
    fixture.run([&] {
        Computer& c = *fixture.computer;
        EXPECT_EQ(c.allUserDescriptions().size(), 6u);
        EXPECT_EQ(c.consoleUserIdentity(), "ConsoleUser~system") << "system rights first, whatever the key order";
        EXPECT_EQ(texts(c.allUsersIdentities()),
                  (std::vector<std::string>{"LoggedOnUser~sys5", "LoggedOnUser~anna5", "LoggedOnUser~anna6",
                                            "ConsoleUser~admin", "ConsoleUser~system"}));
        EXPECT_EQ(texts(c.consoleUserIdentities()), (std::vector<std::string>{"ConsoleUser~admin", "ConsoleUser~system"}));
        EXPECT_EQ(c.findIndentityByLogon("anna"), "LoggedOnUser~sys5");
        EXPECT_EQ(c.find("root"), "") << "only logged-on users are found by logon";
        EXPECT_EQ(c.loggedOnUserOfWindowsSession(hx::threading::LOGON_SESSION_ID(5)), "LoggedOnUser~anna5")
            << "an entry with system rights is skipped";
        EXPECT_EQ(c.userWithSystemRightsOfWindowsSession(hx::threading::LOGON_SESSION_ID(5)), "LoggedOnUser~sys5");
        EXPECT_EQ(c.userWithSystemRightsOfWindowsSession(hx::threading::LOGON_SESSION_ID(7)), "Supporter~sven");
        EXPECT_EQ(c.loggedOnUserOfWindowsSession(hx::threading::LOGON_SESSION_ID(8)), "");
        EXPECT_EQ(c.userWithSystemRightsOfComputer(), "LoggedOnUser~sys5");
        EXPECT_FALSE(c.isRemoteHost()) << "no entry of a Rareri-Doza process";
    });
}

TEST(ComputerRecord, TheConsoleUserToAddressFallsBackToAdminRightsThenToAnyConsoleEntry)
{
    ComputerFixture fixture;
    fixture.put({{"a", "ConsoleUser~plain", "ConsoleUser", cPlain, 1, melko::host, ""},
                 {"b", "ConsoleUser~admin", "ConsoleUser", cAdmin, 1, melko::host, ""}});
    EXPECT_EQ(fixture.ask<std::string>([](Computer& c) { return c.consoleUserIdentity(); }), "ConsoleUser~admin");
    fixture.run([&] { fixture.computer->signOff(ServerDO::createKey("TemporaryUserDescription", "b")); });
    EXPECT_EQ(fixture.ask<std::string>([](Computer& c) { return c.consoleUserIdentity(); }), "ConsoleUser~plain");
}

TEST(ComputerRecord, OnlyReadableEntriesUnderTheExactTypeWordAreUsers)
{
    ComputerFixture fixture;
    fixture.put({{"b", "LoggedOnUser~anna", "LoggedOnUser", cPlain, 1, melko::host, "anna"}});
    fixture.run([&] {
        Computer& c = *fixture.computer;
        c.setExpiringKey("TemporaryUserDescription{TILDE}x~c", c.get(ServerDO::createKey("TemporaryUserDescription", "b")));
        c.setExpiringKey("TemporaryUserDescription~a", "[[\"1.4\",\"broken");
        c.setExpiringKey("TemporaryUserDescription~a2", "[7]");
        c.setExpiringKey("TemporaryUserDescription~a3", "");
        c.setPersistantKey("Other~d", c.get(ServerDO::createKey("TemporaryUserDescription", "b")));
        const Computer::UserDescriptions all = c.allUserDescriptions();
        ASSERT_EQ(all.size(), 1u) << "undecodable entries are skipped and the listing goes on";
        EXPECT_EQ(all.begin()->first, "TemporaryUserDescription~b");
        EXPECT_FALSE(c.tryRetrieveUserDescription("TemporaryUserDescription{TILDE}x~c"));
        EXPECT_FALSE(c.tryRetrieveUserDescription("TemporaryUserDescription~a"));
        EXPECT_FALSE(c.tryRetrieveUserDescription("TemporaryUserDescription~missing"));
        EXPECT_EQ(texts(c.allUsersIdentities()), std::vector<std::string>{"LoggedOnUser~anna"});
    });
}

TEST(ComputerRecord, SigningOnKeepsOneEntryPerSlotAndSigningOffOnlyRemovesTheSlotsUser)
{
    ComputerFixture fixture;
    SmartPtr<TestLoggedOnUser> anna = fixture.create<TestLoggedOnUser>();
    SmartPtr<TestLoggedOnUser> bert = fixture.create<TestLoggedOnUser>();
    SmartPtr<TestConsoleUser> console = fixture.create<TestConsoleUser>();
    fixture.run([&] {
        anna->logonName("anna");
        fixture.computer->signOn(anna);
        fixture.computer->signOn(anna);
        fixture.computer->signOn(console);
    });
    std::vector<std::string> keys = fixture.keys();
    ASSERT_EQ(keys.size(), 2u) << "signing on the same user again rewrites its key";
    fixture.run([&] {
        Computer& c = *fixture.computer;
        EXPECT_EQ(c.findIndentityByLogon("anna"), anna->userIdentity());
        EXPECT_EQ(c.consoleUserIdentity(), console->userIdentity());
        EXPECT_TRUE(c.isRemoteHostOnline());
        for (const auto& [key, description] : c.allUserDescriptions()) {
            EXPECT_EQ(ServerDO::splitKey(key).size(), 2u);
            EXPECT_EQ(description->role, melko::remoteHost);
            EXPECT_EQ(description->processId, static_cast<uint64_t>(::getpid()));
            EXPECT_EQ(c.lifecycles().at(key), ServerDO::cExpiring);
        }
        c.signOff(bert);
        EXPECT_EQ(c.get().size(), 2u) << "bert is not in the slot";
        c.signOn(bert);
        EXPECT_EQ(c.get().size(), 3u) << "anna's entry stays until her process disconnects";
        c.signOff(bert);
        c.signOff(console);
        EXPECT_EQ(texts(c.allUsersIdentities()), std::vector<std::string>{anna->userIdentity()});
        c.signOff(std::string("TemporaryUserDescription~not-there"));
        EXPECT_EQ(c.get().size(), 1u);
        anna.reset();
        bert.reset();
        console.reset();
    });
}

TEST(ComputerRecord, RemoteAccessPolicyCountsOnlyWithARareriDozaOnlineAndFailsClosedOnOtherTexts)
{
    ComputerFixture fixture;
    fixture.put({{"a", "LoggedOnUser~anna", "LoggedOnUser", cPlain, 1, melko::remoteHost, "anna"}});
    fixture.run([&] {
        Computer& c = *fixture.computer;
        EXPECT_TRUE(c.isRemoteHostOnline());
        EXPECT_EQ(c.getRemoteAccessPolicy(), Computer::RemoteAccessAllowed) << "nothing stored";
        c.setRemoteAccessPolicy(Computer::RemoteAccessForbidden);
        EXPECT_EQ(c.get(application::dm::cRemoteAccessPolicyKey), "1");
        EXPECT_TRUE(c.isForbidden());
        c.setRemoteAccessPolicy(Computer::RemoteAccessAllowed);
        EXPECT_EQ(c.get(application::dm::cRemoteAccessPolicyKey), "0");
        EXPECT_FALSE(c.isForbidden());
        const std::pair<const char*, Computer::RemoteAccessPolicy> texts[] = {
            {"0", Computer::RemoteAccessAllowed},     {" 0", Computer::RemoteAccessAllowed},
            {"0 trailing", Computer::RemoteAccessAllowed}, {"1", Computer::RemoteAccessForbidden},
            {"\t1", Computer::RemoteAccessForbidden}, {"2", Computer::RemoteAccessForbidden},
            {"", Computer::RemoteAccessForbidden},    {"allowed", Computer::RemoteAccessForbidden},
            {"-0", Computer::RemoteAccessForbidden},  {"99999999999999999999999", Computer::RemoteAccessForbidden},
        };
        for (const auto& [text, policy] : texts) {
            c.setPersistantKey(application::dm::cRemoteAccessPolicyKey, text);
            EXPECT_EQ(c.getRemoteAccessPolicy(), policy) << "'" << text << "'";
        }
    });
}

TEST(ComputerRecord, PasswordsKeepTheirSaltRefuseTheEmptyPasswordAndVerifyNothingWhenAbsent)
{
    ComputerFixture fixture;
    fixture.run([&] {
        Computer& c = *fixture.computer;
        for (const char* password : {"", "secret", "anything"}) {
            EXPECT_FALSE(c.isCorrectComputerAccessPassword(password)) << "no stored pair";
            EXPECT_FALSE(c.isCorrectSettingsAccessPassword(password));
        }
        EXPECT_NE(c.computerAccessPassword(), c.computerAccessPassword()) << "a fresh random pair each time";
        EXPECT_FALSE(c.has_w_pattern(application::dm::cAccessPassword));

        c.computerAccessPassword(std::string());
        EXPECT_FALSE(c.has_w_pattern(application::dm::cAccessPassword)) << "the empty password is refused";

        c.computerAccessPassword(std::string("first"));
        const Computer::PasswordPair first = c.computerAccessPassword();
        c.computerAccessPassword(std::string("second"));
        const Computer::PasswordPair second = c.computerAccessPassword();
        EXPECT_EQ(first.second, second.second) << "the salt stays";
        EXPECT_NE(first.first, second.first);
        EXPECT_TRUE(c.isCorrectComputerAccessPassword("second"));
        EXPECT_FALSE(c.isCorrectComputerAccessPassword("first"));
        EXPECT_FALSE(c.isCorrectComputerAccessPassword(""));
        EXPECT_FALSE(c.isCorrectSettingsAccessPassword("second")) << "the other key is separate";
        EXPECT_EQ(c.get(application::dm::cAccessPassword), ServerDO::valueText(second));

        c.settingsAccessPassword(service::SecurityService::encryptPswd("copied"));
        EXPECT_TRUE(c.isCorrectSettingsAccessPassword("copied")) << "a pair is stored unchanged";
        c.settingsAccessPassword(service::SecurityService::encryptPswd(""));
        EXPECT_EQ(c.settingsAccessPassword(), Computer::PasswordPair()) << "a pair of the empty password is no password";
        EXPECT_FALSE(c.isCorrectSettingsAccessPassword(""));
        c.settingsAccessPassword(std::string("new"));
        EXPECT_TRUE(c.isCorrectSettingsAccessPassword("new"));
        EXPECT_FALSE(c.settingsAccessPassword().second.empty()) << "a new salt for an empty stored pair";

        c.setPersistantKey(application::dm::cAccessPassword, "not a pair");
        EXPECT_FALSE(c.isCorrectComputerAccessPassword("second"));
        EXPECT_FALSE(c.isCorrectComputerAccessPassword(""));
    });
}

TEST(ComputerRecord, SwitchesVersionsAndUpdateBehaviourReadTheirDefaultsAndStoredForms)
{
    ComputerFixture fixture;
    fixture.run([&] {
        Computer& c = *fixture.computer;
        EXPECT_FALSE(c.isAdHocSessionForbidden());
        EXPECT_FALSE(c.isHotKeyDeactivated());
        EXPECT_FALSE(c.isFileTransferForbidden());
        EXPECT_EQ(c.updateBehaviour(), Computer::NoAutomaticUpdate);
        EXPECT_EQ(c.currentVersion(), "");
        EXPECT_EQ(c.currentAvailableVersion(), "");

        c.forbidAdHocSession(true);
        c.deactivateHotKey(true);
        c.forbidFileTransfer(true);
        EXPECT_EQ(c.get(application::dm::cForbidAdHocSession), "[true]");
        EXPECT_EQ(c.get(application::dm::cDeactivateHotKey), "[true]");
        EXPECT_EQ(c.get(application::dm::cDeactivateFileTransfer), "[true]");
        EXPECT_TRUE(c.isAdHocSessionForbidden());
        EXPECT_TRUE(c.isHotKeyDeactivated());
        EXPECT_TRUE(c.isFileTransferForbidden());
        c.deactivateHotKey(false);
        EXPECT_FALSE(c.isHotKeyDeactivated());

        c.set(Computer::UpdateAutomatically);
        EXPECT_EQ(c.get("UpdateBehaviour"), "[0]");
        EXPECT_EQ(c.updateBehaviour(), Computer::UpdateAutomatically);
        c.updateBehaviour(Computer::NoAutomaticUpdate);
        EXPECT_EQ(c.updateBehaviour(), Computer::NoAutomaticUpdate);

        c.currentVersion("4.1.0.1234");
        c.currentAvailableVersion("[\"4.2\"]");
        EXPECT_EQ(c.currentVersion(), "4.1.0.1234");
        EXPECT_EQ(c.get("CurrentVersion"), "4.1.0.1234") << "plain text, no JSON around it";
        EXPECT_EQ(c.currentAvailableVersion(), "[\"4.2\"]");
        for (const std::string& key : c.get())
            EXPECT_EQ(c.lifecycles().at(key), ServerDO::cPersistent) << key;
    });
}

TEST(ComputerRecord, AdHocSessionsAreForbiddenOnlyInARareriDozaProcess)
{
    ComputerFixture fixture(melko::guest);
    fixture.run([&] {
        fixture.computer->forbidAdHocSession(true);
        EXPECT_FALSE(fixture.computer->isAdHocSessionForbidden());
    });
}

namespace {

struct ChangeReceiver : hx::delegate::CallBack {
    ~ChangeReceiver() override { disconnect_all(); }
    void onChanged(const SmartPtr<Computer>& computer) { seen.push_back(computer.get()); }
    std::vector<Computer*> seen;
};

} // namespace

TEST(ComputerRecord, ChangesReachTheReceiversOneTurnLaterOncePerTurn)
{
    ComputerFixture fixture;
    ChangeReceiver receiver;
    fixture.run([&] {
        fixture.computer->computerChangedEvent().connect(&receiver, &ChangeReceiver::onChanged);
        fixture.computer->currentVersion("1");
        fixture.computer->currentVersion("2");
        EXPECT_TRUE(receiver.seen.empty()) << "not at once";
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(receiver.seen, std::vector<Computer*>{fixture.computer.get()});
        receiver.seen.clear();
        fixture.computer->currentVersion("2");
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_TRUE(receiver.seen.empty()) << "an unchanged value announces nothing";
        fixture.computer->currentVersion("3");
    });
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(receiver.seen, std::vector<Computer*>{fixture.computer.get()});
        receiver.seen.clear();
        fixture.computer->currentVersion("4");
        fixture.computer->computerChangedEvent().disconnect(&receiver);
    });
    fixture.settle();
    fixture.run([&] { EXPECT_TRUE(receiver.seen.empty()) << "no receiver when the call runs"; });
}

TEST(ComputerRecord, APendingAnnouncementKeepsItsComputerAlive)
{
    ComputerFixture fixture;
    ChangeReceiver receiver;
    Computer* announced = nullptr;
    fixture.run([&] {
        SmartPtr<Computer> other(new Computer);
        other->bind(fixture.services, fixture.objects, "Computer~XYZ");
        other->computerChangedEvent().connect(&receiver, &ChangeReceiver::onChanged);
        other->deactivateHotKey(true);
        announced = other.get();
        // The last outside reference goes before the posted call runs.
    });
    fixture.settle();
    fixture.run([&] { EXPECT_EQ(receiver.seen, std::vector<Computer*>{announced}); });
}
