// The owning OS-session resource over its service doubles: it takes the addresses and the
// identity they announce (every screen-sharing feature is the VNC pair), announces once per
// change of anything it publishes, the SFTP fingerprint and the process creators and pairs
// included, and writes a record whose later groups a reader takes only from the version that
// brought them.
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "support/SFTP_ServerServiceDouble.h"
#include "io/Path.h"
#include "support/VncServerServiceDouble.h"
#include "support/SessionServiceDoubles.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using application::dm::CompanyAccountIdentity;
using application::dm::LocalAndServerUrl;
using application::dm::TextPairs;
using application::dm::WindowsSessionResourceImpl;
using test_support::OperatingSystemDouble;
using test_support::ProcessServerDouble;

namespace {

// The session number with its top bit set, as a login-session number may have it.
constexpr uint32_t cHighSession = 0x80000005;

sl::Url vncLocal()
{
    sl::Url url("vnc://127.0.0.1:5900");
    url.setPassphrase("pw");
    return url;
}

service::PsServerService::PsMap oneProcess(const std::string& creator, const std::string& caseNumber)
{
    return {{service::PsInfo::create("u1", 0, "", "", sl::Url("127.0.0.1", 6001), service::ByRequest, creator,
                                     {{"case", caseNumber}}),
             sl::Url("server.example", 7101)}};
}

// Counts the emitted change announcements of a resource.
struct ResourceAnnouncements : hx::delegate::CallBack {
    void count() { ++emitted; }
    int emitted = 0;
};

class SessionResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::io::Path::mDesktopDirectory = "/home/ann/Desktop/";
        run([&] {
            services = new service::ServiceRepository;
            os = new OperatingSystemDouble;
            processes = new ProcessServerDouble;
            test_support::registerSessionServiceDoubles(*services, os.get(), processes.get());
            services->registerType<service::VncServerServiceDouble>();
            services->registerType<service::SFTP_ServerServiceDouble>();
            vnc = services->instance<service::VncServerServiceDouble>();
            sftp = services->instance<service::SFTP_ServerServiceDouble>();
            vnc->announce(vncLocal(), sl::Url("server.example", 7001));
            sftp->announce(sl::Url("server.example", 7022), "SHA256:abc");
            sftp->offer("/home/ann/Desktop/", "/home/desktop");
            processes->set(oneProcess("acme", "7"));
        });
    }
    void TearDown() override
    {
        run([&] {
            announcements.disconnect_all();
            if (resource)
                resource->onShutdownBegin();
            resource.reset();
            vnc.reset();
            sftp.reset();
            os.reset();
            processes.reset();
            delete services;
            services = nullptr;
        });
        hx::io::Path::mDesktopDirectory.clear();
    }
    void run(const std::function<void()>& step) { worker.run(step); }
    // Lets queued announcements and the handlers they start run.
    void settle()
    {
        for (int turn = 0; turn < 6; ++turn)
            worker.run([] {});
    }
    // The owning resource over the doubles, its announcements counted from now on.
    void own()
    {
        run([&] {
            resource = new WindowsSessionResourceImpl;
            resource->bind(services, nullptr, "WindowsSessionResource~1");
            resource->onCreationDone();
            resource->getChangeEvent().connect(&announcements, &ResourceAnnouncements::count);
        });
        settle();
        announcements.emitted = 0;
    }

    test_support::Worker worker{"resource"};
    service::ServiceRepository* services = nullptr;

public:
    // The doubles, which the cases of a table change.
    SmartPtr<OperatingSystemDouble> os;
    SmartPtr<ProcessServerDouble> processes;
    SmartPtr<service::VncServerServiceDouble> vnc;
    SmartPtr<service::SFTP_ServerServiceDouble> sftp;
    SmartPtr<WindowsSessionResourceImpl> resource;
    ResourceAnnouncements announcements;
};

TEST_F(SessionResourceTest, TheOwnerPublishesWhatItsServicesAnnounceAndEveryFeatureIsTheVncPair)
{
    own();
    run([&] {
        EXPECT_EQ(resource->functionNames(),
                  (std::set<std::string>{"runAs", "runAsAttached", "gatherSystemInformation", "reboot", "logoff",
                                         "ctrlAltDel", "enableTLX_afterReboot", "enableTLX_forConsole",
                                         "resolvePathToFTP_Conform", "resolvePath"}));
        const LocalAndServerUrl vncPair = resource->vncUrl();
        EXPECT_EQ(vncPair.local().getPassphrase(), "pw");
        EXPECT_EQ(vncPair.remote().getPort(), "7001");
        for (const LocalAndServerUrl& feature : {resource->appSharingUrl(), resource->remoteControlUrl(),
                                                 resource->systemClipboardUrl(), resource->pointerMouseUrl()})
            EXPECT_TRUE(feature.equals(vncPair));
        EXPECT_FALSE(resource->rdpUrl().local().isValidAddress());
        EXPECT_EQ(resource->sftpServerUrl().url().getPort(), "7022");
        EXPECT_EQ(resource->sftpServerUrl().auth().getFirstKey(), "SHA256:abc");
        EXPECT_EQ(resource->desktopDirectory(), "/home/desktop");
        ASSERT_EQ(resource->processUrls().size(), 1u);
        EXPECT_EQ(resource->processUrls()[0].psUid(), "u1");
        EXPECT_EQ(resource->processUrls()[0].creator(), CompanyAccountIdentity("acme"));
        EXPECT_EQ(resource->processUrls()[0].userDefined(), (TextPairs{{"case", "7"}}));
        EXPECT_EQ(resource->processUrls()[0].remote().getPort(), "7101");
        EXPECT_EQ(resource->ownWindowsSessionId(), hx::threading::LOGON_SESSION_ID(7));
        EXPECT_EQ(resource->ownProcessId(), 4242);
        EXPECT_EQ(resource->currentLogonName(), "ann");
        EXPECT_FALSE(resource->hasSystemPrivileges());
        EXPECT_TRUE(resource->withinConsoleSession());
        os->console = service::OS_AbstractionService::cNoSession;
        EXPECT_FALSE(resource->withinConsoleSession());
        os->session = service::OS_AbstractionService::cNoSession;
        EXPECT_FALSE(resource->withinConsoleSession()) << "no session is not the console's";

        // The VNC server program stopped: every feature keeps the server part, and application
        // sharing, no valid address now, answers an empty pair.
        vnc->announce(sl::Url(), sl::Url("server.example", 7001));
    });
    settle();
    run([&] {
        EXPECT_EQ(resource->remoteControlUrl().remote().getPort(), "7001");
        EXPECT_FALSE(resource->remoteControlUrl().local().isValidAddress());
        EXPECT_EQ(resource->vncUrl().remote().getPort(), "7001");
        EXPECT_TRUE(resource->appSharingUrl().equals(LocalAndServerUrl()));
    });
}

TEST_F(SessionResourceTest, EachChangeOfWhatIsPublishedIsAnnouncedOnceAndNothingElseIs)
{
    struct Case {
        const char* what;
        std::function<void(SessionResourceTest&)> change;
        int announced;
    } const cases[] = {
        {"the same VNC addresses", [](auto& t) { t.vnc->announce(vncLocal(), sl::Url("server.example", 7001)); }, 0},
        {"another VNC server address", [](auto& t) { t.vnc->announce(vncLocal(), sl::Url("server.example", 7002)); },
         1},
        {"the same SFTP server", [](auto& t) { t.sftp->announce(sl::Url("server.example", 7022), "SHA256:abc"); }, 0},
        {"the SFTP fingerprint alone",
         [](auto& t) { t.sftp->announce(sl::Url("server.example", 7022), "SHA256:new"); }, 1},
        {"the SFTP address and the offered desktop together",
         [](auto& t) {
             t.sftp->offer("/home/ann/Desktop/", "/home/elsewhere");
             t.sftp->announce(sl::Url("server.example", 7023), "SHA256:abc");
         },
         1},
        {"the same processes", [](auto& t) { t.processes->set(oneProcess("acme", "7")); }, 0},
        {"a process's creator alone", [](auto& t) { t.processes->set(oneProcess("other", "7")); }, 1},
        {"a process's pairs alone", [](auto& t) { t.processes->set(oneProcess("acme", "8")); }, 1},
        {"a process gone", [](auto& t) { t.processes->set({}); }, 1},
    };
    for (const Case& c : cases) {
        // Each case on fresh doubles.
        TearDown();
        SetUp();
        own();
        run([&] { c.change(*this); });
        settle();
        EXPECT_EQ(announcements.emitted, c.announced) << c.what;
    }
}

TEST_F(SessionResourceTest, AReaderTakesEachLaterGroupOnlyFromTheVersionThatBroughtIt)
{
    run([&] { os->session = cHighSession; });
    own();
    std::string record;
    run([&] { record = resource->asJsonString(); });
    // The session number travels widened with its sign: all upper bits set, which the JSON
    // text writes as the negative 64-bit number; the process id follows.
    EXPECT_EQ(record.rfind("[[-2147483643,4242,", 0), 0u) << record;

    struct Case {
        const char* version;
        bool logonName, pointer, vncAndRdp, processes;
    } const cases[] = {
        {"1.0", false, false, false, false}, {"1.2", true, true, false, false}, {"1.3", true, true, true, false},
        {"1.5", true, true, true, true},     {"*", true, true, true, true}, {"0.0.0.0", true, true, true, true},
    };
    for (const Case& c : cases) {
        run([&] {
            SmartPtr<WindowsSessionResourceImpl> copy(new WindowsSessionResourceImpl);
            copy->fromJsonString(record, c.version);
            EXPECT_EQ(uint32_t(copy->ownWindowsSessionId()), cHighSession) << c.version;
            EXPECT_EQ(copy->ownProcessId(), 4242) << c.version;
            EXPECT_EQ(copy->desktopDirectory(), "/home/desktop") << c.version;
            EXPECT_TRUE(copy->systemClipboardUrl().equals(resource->systemClipboardUrl())) << c.version;
            EXPECT_EQ(copy->sftpServerUrl().auth().getFirstKey(), "SHA256:abc") << c.version;
            EXPECT_EQ(copy->currentLogonName() == "ann", c.logonName) << c.version;
            EXPECT_EQ(copy->pointerMouseUrl().equals(resource->pointerMouseUrl()), c.pointer) << c.version;
            EXPECT_EQ(copy->vncUrl().equals(resource->vncUrl()), c.vncAndRdp) << c.version;
            EXPECT_EQ(copy->processUrls().size() == 1, c.processes) << c.version;

            // A record that breaks off leaves everything as it was.
            copy->fromJsonString(R"([["x"]])", c.version);
            EXPECT_EQ(uint32_t(copy->ownWindowsSessionId()), cHighSession) << c.version;
            EXPECT_EQ(copy->desktopDirectory(), "/home/desktop") << c.version;
        });
    }
}

} // namespace
