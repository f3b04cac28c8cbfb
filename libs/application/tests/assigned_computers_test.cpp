// The computers assigned to a company: entries made once per computer through the factory
// (presets from the company's defaults), their stored form by version, the IO-device policy
// arithmetic, the order of entries and of directories (a strict weak order, locale-equal names
// one directory), and removing and renaming directories with the computers in them.
#include "domainmodel/company/AssignedComputers.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "service/ServiceRepository.h"
#include "service/private/AssignedComputerFactory.h"
#include "support/ScriptedRpc.h"
#include "support/Worker.h"

#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using application::dm::AssignedComputer;
using application::dm::AssignedComputers;
using application::dm::CompanyAccount;
using application::dm::ComputerIdentity;
using application::dm::DateTime;
using application::dm::ServerDO;
using Hierarchy = AssignedComputer::Hierarchy;

namespace {

// The server's clock as the test sets it.
class ClockedRpc : public test_support::ScriptedRpc {
public:
    hx::time::DateTime currentServerTime() const override { return now; }
    hx::time::DateTime now{1700000000, 250};
};

class AssignedComputersTest : public ::testing::Test {
protected:
    AssignedComputersTest()
    {
        worker.run([&] {
            services.reset(new service::ServiceRepository);
            rpc = new ClockedRpc;
            services->registerType("RpcService", SmartPtr<service::Service>(rpc.get()));
            computers = new AssignedComputers;
            computers->bind(services.get(), nullptr, "AssignedComputers~F1");
            computers->onCreationDone();
            company = new CompanyAccount;
            company->bind(nullptr, nullptr, "CompanyAccount~F1");
            company->onCreationDone();
        });
    }
    ~AssignedComputersTest() override
    {
        worker.run([&] {
            computers.reset();
            company.reset();
            rpc.reset();
            services.reset();
        });
    }
    void on(const std::function<void(AssignedComputers&)>& step)
    {
        worker.run([&] { step(*computers); });
    }
    ServerDO::Values values()
    {
        ServerDO::Values all;
        on([&](AssignedComputers& c) { all = c.getPersistantValues(); });
        return all;
    }
    // The identity names of the entries in their order.
    std::vector<std::string> names()
    {
        std::vector<std::string> listed;
        on([&](AssignedComputers& c) {
            for (const SmartPtr<AssignedComputer>& entry : c.assignedComputers())
                listed.push_back(entry->computerIdentity.name());
        });
        return listed;
    }
    // Stores an entry of the computer in the directory, made at the given millisecond.
    void place(const std::string& name, std::deque<std::string> path, int64_t ms = 0)
    {
        on([&](AssignedComputers& c) {
            SmartPtr<AssignedComputer> entry(new AssignedComputer);
            entry->computerIdentity = ComputerIdentity(name);
            entry->hierarchy = Hierarchy(path);
            entry->creationTime = DateTime(1700000000 + ms / 1000, static_cast<uint32_t>(ms % 1000));
            c.update(entry);
        });
    }

    test_support::Worker worker{"assigned"};
    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<ClockedRpc> rpc;
    SmartPtr<AssignedComputers> computers;
    SmartPtr<CompanyAccount> company;
};

SmartPtr<AssignedComputer> read(const std::string& text)
{
    SmartPtr<AssignedComputer> entry(new AssignedComputer);
    EXPECT_TRUE(ServerDO::readValue(text, entry.get())) << text;
    return entry;
}

// An account that keeps the wallpaper on by default (a new one turns it off), then set up by the
// case.
SmartPtr<CompanyAccount> companyWith(const std::string& identity, const std::function<void(CompanyAccount&)>& configure)
{
    SmartPtr<CompanyAccount> account(new CompanyAccount);
    account->bind(nullptr, nullptr, identity);
    account->onCreationDone();
    account->leaveWallpaperOnAtDefault();
    configure(*account);
    return account;
}

std::string isoTime()
{
    return DateTime(1700000000, 250).toISO8601_w_MS();
}

} // namespace

TEST_F(AssignedComputersTest, AComputerIsAddedOnceUnderItsEscapedIdentity)
{
    on([](AssignedComputers& c) { c.addComputerIfNew(ComputerIdentity("pc1"), SmartPtr<CompanyAccount>()); });
    const ServerDO::Values first = values();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.begin()->first, "AssignedComputer~Computer{TILDE}pc1");

    uint32_t transaction = 0;
    on([&](AssignedComputers& c) {
        transaction = c.currentTransaction();
        c.addComputerIfNew(ComputerIdentity("pc1"), SmartPtr<CompanyAccount>());
        EXPECT_EQ(c.currentTransaction(), transaction);
        EXPECT_TRUE(c.has(ComputerIdentity("pc1")));
        EXPECT_FALSE(c.has(ComputerIdentity("pc2")));
        EXPECT_FALSE(c.findByComputerIdentity(ComputerIdentity("pc2")));
        const SmartPtr<AssignedComputer> entry = c.findByComputerIdentity(ComputerIdentity("pc1"));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->owner, &c);
        EXPECT_EQ(entry->creationTime, DateTime(1700000000, 250));
        EXPECT_EQ(entry->ioDevicesPolicy, 1);
        EXPECT_EQ(entry->accessPolicy, 1);
        EXPECT_EQ(entry->sessionEndPolicy, 0);
        c.removeComputer(ComputerIdentity("pc1"));
        EXPECT_FALSE(c.has(ComputerIdentity("pc1")));
        c.removeComputer(ComputerIdentity("pc1"));
    });
    EXPECT_TRUE(values().empty());
}

TEST_F(AssignedComputersTest, TheFactoryPresetsTheCompanysDefaults)
{
    struct Case {
        std::function<void(CompanyAccount&)> configure;
        int32_t io;
        int32_t access;
        int32_t sessionEnd;
    } const cases[] = {
        {[](CompanyAccount&) {}, 1, 1, 0},
        {[](CompanyAccount& a) { a.turnOffWallpaperAtDefault(); }, 17, 1, 0},
        {[](CompanyAccount& a) { a.turnOffMonitorAtDefault(); }, 4, 1, 0},
        {[](CompanyAccount& a) { a.turnOffLocalInputAtDefault(); }, 2, 1, 0},
        {[](CompanyAccount& a) {
             a.turnOffMonitorAtDefault();
             a.turnOffLocalInputAtDefault();
         },
         4, 1, 0},
        {[](CompanyAccount& a) {
             a.turnOffLocalInputAtDefault();
             a.turnOffWallpaperAtDefault();
         },
         18, 1, 0},
        {[](CompanyAccount& a) { a.accessRHBySupportPermissionDefault(); }, 1, 0, 0},
        {[](CompanyAccount& a) { a.lockRemoteHostUserAtSessionEnd(); }, 1, 1, 1},
        {[](CompanyAccount& a) { a.logoutRemoteHostUserAtSessionEnd(); }, 1, 1, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        worker.run([&] {
            const SmartPtr<CompanyAccount> account = companyWith("CompanyAccount~F" + std::to_string(n), c.configure);
            const ComputerIdentity pc("pc" + std::to_string(n));
            computers->addComputerIfNew(pc, account);
            const SmartPtr<AssignedComputer> entry = computers->findByComputerIdentity(pc);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->ioDevicesPolicy, c.io) << n;
            EXPECT_EQ(entry->accessPolicy, c.access) << n;
            EXPECT_EQ(entry->sessionEndPolicy, c.sessionEnd) << n;
        });
        ++n;
    }
}

TEST_F(AssignedComputersTest, WithoutACompanyTheEntryIsReachedByPasswordOnly)
{
    worker.run([&] {
        const SmartPtr<AssignedComputer> entry = application::service::AssignedComputerFactory::create()
            ->createAssignedComputer(ComputerIdentity("pc"), SmartPtr<CompanyAccount>(), computers.get(), *services);
        EXPECT_EQ(entry->ioDevicesPolicy, 1);
        EXPECT_EQ(entry->accessPolicy, 1);
        EXPECT_EQ(entry->sessionEndPolicy, 0);
        EXPECT_EQ(entry->owner, computers.get());
        // Each step writes the entry into its record.
        EXPECT_TRUE(computers->has(ComputerIdentity("pc")));
    });
}

// Presetting an entry that already holds policies: a monitor left on by default takes a black
// screen back to the plain no-input view.
TEST_F(AssignedComputersTest, PresettingAnEntryAgainFollowsTheCompanysMonitorDefault)
{
    struct Case {
        std::function<void(CompanyAccount&)> configure;
        int32_t before;
        int32_t after;
    } const cases[] = {
        {[](CompanyAccount& a) { a.turnOffLocalInputAtDefault(); }, 4, 2},
        {[](CompanyAccount& a) { a.turnOffLocalInputAtDefault(); }, 6, 2},
        {[](CompanyAccount& a) {
             a.turnOffLocalInputAtDefault();
             a.turnOffMonitorAtDefault();
         },
         4, 4},
        {[](CompanyAccount&) {}, 4, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        worker.run([&] {
            const SmartPtr<CompanyAccount> account = companyWith("CompanyAccount~G" + std::to_string(n), c.configure);
            SmartPtr<AssignedComputer> entry(new AssignedComputer);
            entry->computerIdentity = ComputerIdentity("again" + std::to_string(n));
            entry->ioDevicesPolicy = c.before;
            application::service::AssignedComputerFactory::create()->setupDefaultValues(entry, account);
            EXPECT_EQ(entry->ioDevicesPolicy, c.after) << n;
        });
        ++n;
    }
}

TEST(AssignedComputer, TheIoDevicePolicyNeverLosesTheDefaultBitOnAWrite)
{
    struct Case {
        int32_t before;
        std::function<void(AssignedComputer&)> change;
        int32_t after;
    } const cases[] = {
        {0, [](AssignedComputer& e) { e.setComputerIoDevicePolicy(2, 1); }, 3},
        {16, [](AssignedComputer& e) { e.setComputerIoDevicePolicy(2, 1); }, 18},
        {16, [](AssignedComputer& e) { e.setComputerIoDevicePolicy(0, 16); }, 1},
        {-7, [](AssignedComputer& e) { e.setComputerIoDevicePolicy(4, 0); }, 5},
        {16, [](AssignedComputer& e) { e.removeAnIoDevicePolicy(16); }, 0},
        {0, [](AssignedComputer& e) { e.removeAnIoDevicePolicy(1); }, 0},
        {0, [](AssignedComputer& e) { e.addAnIoDevicePolicy(32); }, 33},
        {2, [](AssignedComputer& e) { e.addAnIoDevicePolicy(16); }, 18},
    };
    for (const Case& c : cases) {
        AssignedComputer entry;
        entry.ioDevicesPolicy = c.before;
        c.change(entry);
        EXPECT_EQ(entry.ioDevicesPolicy, c.after) << c.before;
    }
}

TEST(AssignedComputer, StoredVersionsReadTheMembersTheyCarry)
{
    const std::string head = R"([[")";
    const std::string common = R"(","Computer~pc","t1","t2",["A","B"],")" + isoTime() + R"(",18,1,"t3")";
    struct Case {
        std::string stored;
        int32_t sessionEnd;
        const char* pairFirst;
    } const cases[] = {
        {head + "1.0" + common + "]]", 0, ""},
        {head + "1.1" + common + R"(,"dropped"]])", 0, ""},
        {head + "1.2" + common + R"(,"",2]])", 2, ""},
        {head + "1.3" + common + R"(,"",1,[["p","q"]]]])", 1, "p"},
        {head + "*" + common + R"(,"",2,[["x","y"]]]])", 2, "x"},
    };
    for (const Case& c : cases) {
        const SmartPtr<AssignedComputer> entry = read(c.stored);
        EXPECT_EQ(entry->computerIdentity, "Computer~pc") << c.stored;
        EXPECT_EQ(entry->firstText + entry->secondText + entry->thirdText, "t1t2t3");
        EXPECT_EQ(entry->hierarchy.path, (std::deque<std::string>{"A", "B"}));
        EXPECT_EQ(entry->creationTime, DateTime(1700000000, 250));
        EXPECT_EQ(entry->ioDevicesPolicy, 18);
        EXPECT_EQ(entry->accessPolicy, 1);
        EXPECT_EQ(entry->sessionEndPolicy, c.sessionEnd) << c.stored;
        EXPECT_EQ(entry->textPair.first, c.pairFirst) << c.stored;
    }
    EXPECT_EQ(ServerDO::valueText(*read(cases[0].stored)), head + "1.3" + common + R"(,"",0,[["",""]]]])");
}

TEST(AssignedComputer, AnEntryThatDoesNotReadLeavesTheTargetUnchanged)
{
    for (const char* bad : {"", "[]", R"([["1.3","Computer~pc"]])", R"([["1.0","c","a","b","notAnArray","t",1,1,"x"]])",
                            R"([["1.2","c","a","b",[],"t",1,1,"x",""]])"}) {
        AssignedComputer entry;
        entry.firstText = "kept";
        EXPECT_FALSE(ServerDO::readValue(bad, &entry)) << bad;
        EXPECT_EQ(entry.firstText, "kept");
    }
}

TEST_F(AssignedComputersTest, EntriesComeByCreationTimeThenByIdentityAndBadOnesAreSkipped)
{
    place("late", {}, 5);
    place("b", {}, 1);
    place("a", {}, 1);
    place("ab", {}, 1);
    place("early", {}, 0);
    on([](AssignedComputers& c) {
        ServerDO::Values merged = c.getPersistantValues();
        merged["AssignedComputer~Computer{TILDE}broken"] = "[[\"1.3\"]]";
        merged["Other~Computer{TILDE}late"] = merged["AssignedComputer~Computer{TILDE}late"];
        // The same computer and time under a second key counts once.
        merged["AssignedComputer~copy"] = merged["AssignedComputer~Computer{TILDE}a"];
        c.combine(merged, "1.0");
    });
    EXPECT_EQ(names(), (std::vector<std::string>{"early", "a", "ab", "b", "late"}));
}

TEST_F(AssignedComputersTest, DirectoriesStartEmptyAndAreStoredUnderTheRecordsIdentity)
{
    on([](AssignedComputers& c) {
        EXPECT_TRUE(c.hierarchyDirectories().empty());
        c.addHierarchyDirectory(Hierarchy({"A", "B"}));
        c.addHierarchyDirectory(Hierarchy({"A", "B"}));
        c.addHierarchyDirectory(Hierarchy({"A"}));
        EXPECT_EQ(c.hierarchyDirectories().size(), 2u);
    });
    EXPECT_EQ(values()["HierarchyDirectories~AssignedComputers{TILDE}F1"], R"([[["A"],["A","B"]]])");
    on([](AssignedComputers& c) {
        // As the server would send it once the local change is pushed.
        c.clearTransactions(c.currentTransaction());
        c.combine({{"HierarchyDirectories~AssignedComputers{TILDE}F1", "nonsense"}}, "1.0");
        EXPECT_TRUE(c.hierarchyDirectories().empty());
    });
}

TEST_F(AssignedComputersTest, RemovingADirectoryTakesWhatLiesBelowItButNotItsNamesakes)
{
    place("inA", {"A"});
    place("inAB", {"A", "B"});
    place("inAB2", {"AB"});
    place("top", {});
    on([](AssignedComputers& c) {
        c.update(AssignedComputers::Directories{Hierarchy({"A"}), Hierarchy({"A", "B"}), Hierarchy({"AB"})});
        c.removeHierarchyDirectory(Hierarchy({"A"}));
        EXPECT_EQ(c.hierarchyDirectories(), AssignedComputers::Directories{Hierarchy({"AB"})});
    });
    EXPECT_EQ(names(), (std::vector<std::string>{"inAB2", "top"}));
}

TEST_F(AssignedComputersTest, RenamingADirectoryMovesItsSubdirectoriesAndComputers)
{
    place("inA", {"A"});
    place("inAB", {"A", "B"});
    place("inAB2", {"AB"});
    on([](AssignedComputers& c) {
        c.update(AssignedComputers::Directories{Hierarchy({"A"}), Hierarchy({"A", "B"}), Hierarchy({"AB"})});
        c.renameHierarchyDirectory(Hierarchy({"A"}), Hierarchy({"X", "Y"}));
        EXPECT_EQ(c.hierarchyDirectories(), (AssignedComputers::Directories{Hierarchy({"AB"}), Hierarchy({"X", "Y"}),
                                                                            Hierarchy({"X", "Y", "B"})}));
        EXPECT_EQ(c.findByComputerIdentity(ComputerIdentity("inA"))->hierarchy.path,
                  (std::deque<std::string>{"X", "Y"}));
        EXPECT_EQ(c.findByComputerIdentity(ComputerIdentity("inAB"))->hierarchy.path,
                  (std::deque<std::string>{"X", "Y", "B"}));
        EXPECT_EQ(c.findByComputerIdentity(ComputerIdentity("inAB2"))->hierarchy.path,
                  (std::deque<std::string>{"AB"}));
    });
}

TEST(AssignedComputerHierarchy, PrefixAndReplaceWorkByteForByte)
{
    const Hierarchy ab({"A", "B"});
    EXPECT_TRUE(ab.startWith(Hierarchy()));
    EXPECT_TRUE(ab.startWith(Hierarchy({"A"})));
    EXPECT_TRUE(ab.startWith(ab));
    EXPECT_FALSE(ab.startWith(Hierarchy({"A", "B", "C"})));
    EXPECT_FALSE(Hierarchy({"AB"}).startWith(Hierarchy({"A"})));
    Hierarchy moved = ab;
    moved.replace(Hierarchy({"A"}), Hierarchy());
    EXPECT_EQ(moved.path, (std::deque<std::string>{"B"}));
}

TEST(AssignedComputerHierarchy, TheOrderIsAStrictWeakOrderWithPrefixesFirst)
{
    // "\u00e9" and "e\u0301" are one letter, composed and decomposed: a collating locale
    // cannot tell them apart, while their bytes differ.
    const std::string composed = "\xc3\xa9", decomposed = "e\xcc\x81";
    const std::vector<Hierarchy> paths{
        Hierarchy(),          Hierarchy({"A"}),           Hierarchy({"A", "B"}),           Hierarchy({"AB"}),
        Hierarchy({"a"}),     Hierarchy({"B"}),           Hierarchy({composed}),           Hierarchy({decomposed}),
        Hierarchy({"e"}),     Hierarchy({composed, "B"}), Hierarchy({decomposed, "A"}),    Hierarchy({decomposed, "C"}),
    };
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A new thread collates by the default locale.
    test_support::Worker collating("collating");
    collating.run([&] {
        EXPECT_TRUE(Hierarchy() < Hierarchy({"A"}));
        EXPECT_TRUE(Hierarchy({"A"}) < Hierarchy({"A", "B"}));
        EXPECT_FALSE(Hierarchy({"A", "B"}) < Hierarchy({"A"}));
        for (const Hierarchy& a : paths) {
            EXPECT_FALSE(a < a);
            for (const Hierarchy& b : paths) {
                EXPECT_FALSE(a < b && b < a);
                for (const Hierarchy& c : paths) {
                    if (a < b && b < c) {
                        EXPECT_TRUE(a < c);
                    }
                    if (a == b && b == c) {
                        EXPECT_TRUE(a == c);
                    }
                }
            }
        }
        const bool oneLetter =
            QString::fromStdString(composed).localeAwareCompare(QString::fromStdString(decomposed)) == 0;
        EXPECT_TRUE(oneLetter);
        // Locale-equal names make one directory, and a path still comes before those below it.
        const std::set<Hierarchy> directories(paths.begin(), paths.end());
        EXPECT_EQ(directories.size(), paths.size() - 1);
        EXPECT_TRUE(Hierarchy({composed}) == Hierarchy({decomposed}));
        EXPECT_TRUE(Hierarchy({composed}) < Hierarchy({decomposed, "A"}));
        EXPECT_TRUE(Hierarchy({decomposed, "A"}) < Hierarchy({composed, "B"}));
    });
    QLocale::setDefault(QLocale::c());
}
