// The OS-session resource between two clients of the test connection server, run as the
// command of `testing/connection-server run -- …`: both clients know the domain model's types
// from the domain-model builder. A's local session resource publishes "WindowsSessionResource"
// 1.5 with the addresses its VNC and SFTP server doubles and its process server announce, in a
// login session whose number has the top bit set; B's copy reads every group, sees a new SFTP
// fingerprint and a new process creator republished, and copies of records that B writes at
// older versions read only the groups of their version.
#include "domainmodel/resource/LocalWindowsSessionResource.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "support/SFTP_ServerServiceDouble.h"
#include "io/Path.h"
#include "support/VncServerServiceDouble.h"
#include "service/DomainModelBuilder.h"
#include "support/FollowDistributed.h"
#include "support/ObjectClient.h"
#include "support/SessionServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using application::dm::CompanyAccountIdentity;
using application::dm::WindowsSessionResourceImpl;

namespace {

// As an unsigned number this is 2147483653, beyond the range of a signed 32-bit integer. The
// checks cast the copy's number to uint32_t before comparing, so the top bit has to survive the
// record without being clipped or widened into another value.
constexpr uint32_t cHighSession = 0x80000005;

// A client whose services are the session's doubles and whose objects are the builder's.
class SessionClient : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;
    // The references are dropped on the client's worker while the base client still exists. Left
    // to the members' own destruction, they would be released on the test's thread instead.
    ~SessionClient()
    {
        run([&] {
            copies.clear();
            local.reset();
        });
    }
    void start()
    {
        ObjectClient::start([](service::ServiceRepository& services) {
            // The initialiser puts the session number on the double itself, so no test has to set
            // it before the local resource is made.
            services.registerType<test_support::OperatingSystemDouble>([](service::Service* os) {
                static_cast<test_support::OperatingSystemDouble*>(os)->session = cHighSession;
            });
            services.registerType<test_support::ProcessServerDouble>();
            services.registerType<service::VncServerServiceDouble>();
            services.registerType<service::SFTP_ServerServiceDouble>();
        });
        // The builder's types go into this client's own objects, on its worker and after the base
        // start. Both the publishing and the reading client need them: one to create the resource,
        // the other to build its copy.
        run([&] { application::dm::addDefaultClientDM_Objects(objects); });
    }
    template <class T> SmartPtr<T> service() { return services.repository->instance<T>(); }
    // This client's copy of the resource published at the address; null after the wait.
    WindowsSessionResourceImpl* follow(const std::string& address)
    {
        // The helper gets this client's own wait as a callable; the lambda is generic because the
        // helper chooses the condition's type.
        const SmartPtr<application::dm::DomainObject> found =
            test_support::followDistributed(objects, address, [this](const auto& c) { return eventually(c); });
        WindowsSessionResourceImpl* copy = nullptr;
        // The reference is stored before the raw pointer is handed out, so the pointer stays valid
        // until the client is destroyed. An object of another type also gives null, which callers
        // check with ASSERT_TRUE.
        run([&] {
            copies.push_back(found);
            copy = dynamic_cast<WindowsSessionResourceImpl*>(found.get());
        });
        return copy;
    }

    // Filled by the fixture for client A only; in B it stays null.
    SmartPtr<application::dm::LocalWindowsSessionResource> local;
    std::vector<SmartPtr<application::dm::DomainObject>> copies;
};

class ConnectionServerSessionResource : public test_support::TwoClientsOnTheServer<SessionClient> {
protected:
    void SetUp() override
    {
        TwoClientsOnTheServer::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // lines below would go on with clients that did not come up.
        if (HasFatalFailure())
            return;
        // The same path is offered by the SFTP double below as "/home/desktop", and that offered
        // name is what B's copy must report as its desktop directory.
        hx::io::Path::mDesktopDirectory = "/home/ann/Desktop/";
        a.run([&] {
            sl::Url vncLocal("vnc://127.0.0.1:5900");
            vncLocal.setPassphrase("pw");
            a.service<service::VncServerServiceDouble>()->announce(vncLocal, sl::Url("server.example", 7001));
            const auto sftp = a.service<service::SFTP_ServerServiceDouble>();
            sftp->offer("/home/ann/Desktop/", "/home/desktop");
            sftp->announce(sl::Url("server.example", 7022), "SHA256:abc");
            setProcessCreator("acme");
            // Made only after the desktop path, the VNC and SFTP addresses and the process are in
            // place, so they are there for it from the start.
            a.local = a.objects->instance<application::dm::LocalWindowsSessionResource>();
            ASSERT_TRUE(a.local && a.local->resource());
            owned = dynamic_cast<WindowsSessionResourceImpl*>(a.local->resource().get());
            address = a.local->resource()->getAddr();
        });
        // The ASSERT inside the lambda ends only the lambda. This one stops the test in that case
        // too, because owned is then still null.
        ASSERT_TRUE(owned) << "the builder's creator makes the owning implementation";
    }
    // Must be called on A's worker, as both callers do, since it does not switch there itself.
    // Each call passes the same process with the same ports, so two calls differ in nothing but
    // the creator.
    void setProcessCreator(const std::string& creator)
    {
        a.service<test_support::ProcessServerDouble>()->set(
            {{service::PsInfo::create("u1", 0, "", "", sl::Url("127.0.0.1", 6001), service::ByRequest, creator,
                                      {{"case", "7"}}),
              sl::Url("server.example", 7101)}});
    }
    // Reads the condition on B's worker until it holds.
    bool onB(const std::function<bool()>& condition) { return b.eventually(condition); }

    WindowsSessionResourceImpl* owned = nullptr;
    std::string address;
};

TEST_F(ConnectionServerSessionResource, TheOtherClientsCopyReadsEveryGroupAndFollowsEachRepublishedChange)
{
    // Each key is counted before it is read, because at() throws on a missing key and the record
    // may not be complete on the first look.
    ASSERT_TRUE(a.recordEventually(address, [](const auto& entry) {
        return entry.count("$version") && entry.at("$version") == "1.5" && entry.count("$type") &&
               entry.at("$type") == "WindowsSessionResource";
    }));
    WindowsSessionResourceImpl* copy = b.follow(address);
    ASSERT_TRUE(copy);
    // The checks below read once without waiting, so this waits for the process list first. That
    // group is read only from the newer versions, as the cases of the other test show.
    ASSERT_TRUE(onB([&] { return copy->processUrls().size() == 1; }));
    b.run([&] {
        EXPECT_TRUE(copy->isForeignCopy());
        EXPECT_EQ(copy->functionNames().size(), 10u);
        EXPECT_EQ(uint32_t(copy->ownWindowsSessionId()), cHighSession);
        EXPECT_EQ(copy->ownProcessId(), 4242);
        EXPECT_EQ(copy->desktopDirectory(), "/home/desktop");
        EXPECT_EQ(copy->vncUrl().local().getPassphrase(), "pw");
        // The one VNC address announced in SetUp gives its port 7001 to the app sharing, remote
        // control, clipboard and pointer URLs as well; 7022 belongs to SFTP and 7101 to the
        // process.
        EXPECT_EQ(copy->vncUrl().remote().getPort(), "7001");
        EXPECT_EQ(copy->appSharingUrl().remote().getPort(), "7001");
        EXPECT_EQ(copy->remoteControlUrl().remote().getPort(), "7001");
        EXPECT_EQ(copy->systemClipboardUrl().remote().getPort(), "7001");
        EXPECT_EQ(copy->pointerMouseUrl().remote().getPort(), "7001");
        EXPECT_EQ(copy->sftpServerUrl().url().getPort(), "7022");
        EXPECT_EQ(copy->sftpServerUrl().auth().getFirstKey(), "SHA256:abc");
        EXPECT_EQ(copy->currentLogonName(), "ann");
        EXPECT_EQ(copy->processUrls()[0].creator(), CompanyAccountIdentity("acme"));
        EXPECT_EQ(copy->processUrls()[0].remote().getPort(), "7101");
    });

    // A new host-key fingerprint alone, then a new creator alone, reach the copy.
    a.run([&] {
        // Host and port stay as in SetUp, so a comparison of addresses alone would miss this
        // change.
        a.service<service::SFTP_ServerServiceDouble>()->announce(sl::Url("server.example", 7022), "SHA256:new");
    });
    EXPECT_TRUE(onB([&] { return copy->sftpServerUrl().auth().getFirstKey() == "SHA256:new"; }));
    // Made only after the fingerprint has been waited for, so neither change can reach B merely by
    // riding along with the other.
    a.run([&] { setProcessCreator("other"); });
    EXPECT_TRUE(onB([&] { return copy->processUrls()[0].creator() == CompanyAccountIdentity("other"); }));
}

TEST_F(ConnectionServerSessionResource, CopiesOfRecordsWrittenAtOlderVersionsReadOnlyTheGroupsOfTheirVersion)
{
    ASSERT_TRUE(a.recordEventually(address, [](const auto& entry) { return entry.count("$value") > 0; }));
    // Taken once from A's record and reused unchanged, so between the cases only "$version"
    // decides what a copy reads.
    const std::string value = a.record(address).at("$value");
    // For "1.2" a copy must show the logon name and the pointer URL but neither the VNC URL nor
    // the processes, although the value holds them all. "*" must read as much as "1.5".
    struct Case {
        const char* version;
        bool logonName, pointer, vnc, processes;
    } const cases[] = {
        {"1.0", false, false, false, false},
        {"1.2", true, true, false, false},
        {"1.5", true, true, true, true},
        {"*", true, true, true, true},
    };
    for (const Case& c : cases) {
        // B's own entry of that version, carrying A's record.
        const std::string key = address + "-" + c.version;
        // Shared with the callback, which may still run after a failed ASSERT has left the loop; a
        // plain local would be gone by then.
        auto written = std::make_shared<bool>(false);
        b.run([&] {
            b.kv->combine(key,
                          {{"$type", "WindowsSessionResource"},
                           {"$version", c.version},
                           {"$value", value},
                           {"$home", "HOME_ONLINE"}},
                          [written] { *written = true; }, {});
        });
        ASSERT_TRUE(onB([written] { return *written; })) << c.version;
        WindowsSessionResourceImpl* copy = b.follow(key);
        ASSERT_TRUE(copy) << c.version;
        // The process id is expected at every version, so it tells that the value has been read.
        // Waiting for the process list, as the other test does, would never end well for "1.0" and
        // "1.2".
        ASSERT_TRUE(onB([&] { return copy->ownProcessId() == 4242; })) << c.version;
        b.run([&] {
            EXPECT_EQ(uint32_t(copy->ownWindowsSessionId()), cHighSession) << c.version;
            EXPECT_EQ(copy->sftpServerUrl().auth().getFirstKey(), "SHA256:abc") << c.version;
            // Comparing two truth values checks absence as well as presence: for "1.0" the line
            // passes only if the name is not "ann".
            EXPECT_EQ(copy->currentLogonName() == "ann", c.logonName) << c.version;
            EXPECT_EQ(copy->pointerMouseUrl().remote().getPort() == "7001", c.pointer) << c.version;
            EXPECT_EQ(copy->vncUrl().remote().getPort() == "7001", c.vnc) << c.version;
            EXPECT_EQ(copy->processUrls().size() == 1, c.processes) << c.version;
        });
    }
}

} // namespace
