// The web links as the desktop browser receives them, through a recording opener: the
// jump links on a German system with the module's version, the FAQ, feedback, client-download
// and end-screen addresses byte for byte, the system locale's name as "langid" (a child run
// per locale), values with delimiters, blanks or non-ASCII text percent-encoded so they read
// back whole, and a base of any scheme but http and https never reaching the browser; the end
// screen opening the end page and asking the applet once to move on.
// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "service/LocalConnectionService.h"
#include "service/ServiceRepository.h"

#include "domainmodel/ProductVersion.h"
#include "log/FullLog.h"
#include "presentation/UI/DesktopOpener.h"
#include "presentation/UI/EndScreen.h"
#include "presentation/UI/WebLinks.h"
#include "private/PerformSleep.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "support/ConsoleLog.h"
#include "support/QtApplicationEnvironment.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The locale a child run is given, and the "langid" it must send.
constexpr const char* cWebLinksExpectedLangid = "MELKO_EXPECTED_LANGID";

class WebLinksEnvironment : public test_support::QtApplicationEnvironment {
public:
    WebLinksEnvironment() : QtApplicationEnvironment("web links test") {}
    void SetUp() override
    {
        // Qt reads the system locale from the environment once; a child run brings its own.
        if (!std::getenv(cWebLinksExpectedLangid))
            ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        QtApplicationEnvironment::SetUp();
    }
};

const auto* const environment = testing::AddGlobalTestEnvironment(new WebLinksEnvironment);

// Stands in for the desktop browser.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    BrowserRecorder()
    {
        tools::setDesktopOpener([this](const QUrl& url) {
            open(url);
            return true;
        });
    }
    ~BrowserRecorder() override { tools::setDesktopOpener({}); }
    std::vector<std::string> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url.toEncoded().toStdString()); }
};

// The server connection with the bases a server announced.
class AnnouncedBases : public service::LocalConnectionService {
public:
    sl::Url getS3BucketUrl() const override { return s3; }
    sl::Url getPortalBaseUrl() const override { return portal; }
    sl::Url getJumpLinkBaseUrl() const override { return jump; }
    sl::Url s3, portal, jump;
};

// As the server announces it; the scheme's own port is not written into links.
const std::string cJumpBase = "https://www.quvenal.com/fileadmin/scripts/functionurl.php";

class WebLinks : public testing::Test {
protected:
    WebLinks() : services(new service::ServiceRepository)
    {
        services->registerType<AnnouncedBases>();
        bases = SmartPtr<AnnouncedBases>(
            static_cast<AnnouncedBases*>(services->instance(service::NetworkConnectionService::cTypeName).get()));
        bases->jump = sl::Url(cJumpBase);
        bases->s3 = sl::Url("http://bucket.melko.test");
        bases->portal = sl::Url("http://portal.melko.test/");
        objects.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
        objects->localRepository().creator().registerType<application::dm::ProductVersion>();
    objects->instanceOfProductVersion()->set(melko::VersionInfo(15, 0, 0, 0));
    }
    ~WebLinks() override
    {
        objects.reset();
        bases.reset();
    }
    static std::string text(const QUrl& url) { return url.toEncoded().toStdString(); }

    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<AnnouncedBases> bases;
    std::unique_ptr<application::service::DO_Repository> objects;
    BrowserRecorder browser;
};

} // namespace

TEST_F(WebLinks, TheBrowserGetsEachKindOfAddressByteForByte)
{
    const std::string decorations = "&langid=de-DE&bs=mac_osx&version=15.0.0.0";
    tools::openJumplink(tools::JumplinkMethod::maintenance, objects.get());
    tools::openLinkForFAQ(tools::FAQ_Topic::CLIENT_HELP, objects.get());
    tools::openLinkForFeedback(tools::Feedback_Topic::LIKE, objects.get(), {{"a", "1"}});
    tools::openJumplink(tools::JumplinkMethod::startguest, objects.get(), {{"version", "14.0"}});
    EXPECT_EQ(browser.opened,
              (std::vector<std::string>{
                  cJumpBase + "?func=maintenance&productid=18" + decorations,
                  cJumpBase + "?func=faq&productid=18" + decorations + "&topic=CLIENT_HELP",
                  cJumpBase + "?func=customerFeedback&productid=18" + decorations + "&a=1&topic=LIKE",
                  cJumpBase + "?func=startguest&productid=18" + decorations + "&version=14.0",
              }));
    EXPECT_EQ(text(tools::createLinkForClientDownloadWithSessionID("12345678", "G", objects.get())),
              cJumpBase + "?productid=18&func=client_download&id=.c.S12345678...g.G..");
    EXPECT_EQ(text(tools::createLinkForClientDownloadWithCompanyID("F123456789", "x", objects.get())),
              cJumpBase + "?productid=18&func=client_download&id=.c.FF123456789...g.x..");
    EXPECT_EQ(text(tools::createJumplinkWoDecorations(tools::JumplinkMethod::manual, objects.get())),
              cJumpBase + "?func=manual&productid=18");
    EXPECT_EQ(text(tools::finalizeUrlForSplashScreen("https://end.melko.test/bye?case=7")),
              "https://end.melko.test/bye?case=7&langid=de-DE&bs=mac_osx");
    EXPECT_EQ(text(tools::finalizeUrlForSplashScreen("https://end.melko.test/bye")),
              "https://end.melko.test/bye?langid=de-DE&bs=mac_osx");
}

TEST_F(WebLinks, TheBasesAreTheAnnouncedOnesAndAnUnnamedVersionIsAStar)
{
    EXPECT_EQ(tools::getS3BucketUrl(*services).toStdString(), "http://bucket.melko.test/");
    EXPECT_EQ(tools::getPortalBaseUrl(*services).toStdString(), "http://portal.melko.test/");
    EXPECT_EQ(tools::getJumpLinkBaseUrl(*services).toStdString(), cJumpBase);
    // a port the scheme does not have by itself stays
    bases->portal = sl::Url("https://portal.melko.test:8443/web");
    EXPECT_EQ(tools::getPortalBaseUrl(*services).toStdString(), "https://portal.melko.test:8443/web");
    objects->instanceOfProductVersion()->set(melko::VersionInfo(0, 0, 0, 0));
    EXPECT_EQ(text(tools::createJumplink(tools::JumplinkMethod::update, objects.get())),
              cJumpBase + "?func=update&productid=18&langid=de-DE&bs=mac_osx&version=*");
}

TEST_F(WebLinks, ValuesWithDelimitersBlanksOrUmlautsStayOneValue)
{
    struct Case {
        std::string value;
        std::string encoded;
    } const cases[] = {
        {"a&b=c", "a%26b%3Dc"},
        {"x#frag", "x%23frag"},
        {"zwei Worte+", "zwei%20Worte%2B"},
        {"Müller", "M%C3%BCller"},
        {"100%", "100%25"},
        {".c.S1...g.G..", ".c.S1...g.G.."},
        {"a(1)!:@/?*", "a(1)!:@/?*"},
    };
    for (const Case& item : cases) {
        const QUrl url = tools::createLinkForFeedback(tools::Feedback_Topic::IDEA, objects.get(), {{"k", item.value}});
        const std::string encoded = text(url);
        EXPECT_NE(encoded.find("&k=" + item.encoded + "&topic=IDEA"), std::string::npos) << encoded;
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItemValue("k", QUrl::FullyDecoded).toStdString(), item.value) << encoded;
        EXPECT_EQ(query.queryItemValue("topic").toStdString(), "IDEA") << encoded;
        EXPECT_TRUE(url.fragment().isEmpty()) << encoded;
    }
    // A client-download text is a value too: a "&" in it adds no pair.
    const QUrl download = tools::createLinkForClientDownloadWithSessionID("1&func=evil", "G", objects.get());
    EXPECT_EQ(QUrlQuery(download).allQueryItemValues("func").size(), 1);
}

TEST_F(WebLinks, ABaseOfAnotherSchemeIsRefusedWithALogLine)
{
    test_support::ConsoleLog log(hx::LogError);
    for (const char* base : {"ftp://files.melko.test/jump", "file:///etc/passwd", "smb://share.melko.test/x"}) {
        bases->jump = sl::Url(base);
        tools::openJumplink(tools::JumplinkMethod::faq, objects.get());
        tools::openLinkForFAQ(tools::FAQ_Topic::TLX_HOWTO, objects.get());
    }
    EXPECT_FALSE(tools::openWebLink(QUrl("ftp://files.melko.test/")));
    EXPECT_TRUE(tools::openWebLink(QUrl("HTTPS://www.melko.test/")));
    const std::string written = log.stop();
    EXPECT_EQ(browser.opened, std::vector<std::string>{"https://www.melko.test/"});
    size_t refusals = 0;
    for (size_t at = written.find("refused to open"); at != std::string::npos;
         at = written.find("refused to open", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 7u) << written;
}

// Runs only as a child of the next test, in the locale that test gives it.
TEST_F(WebLinks, LangidOfTheChildsLocale)
{
    const char* expected = std::getenv(cWebLinksExpectedLangid);
    if (!expected)
        GTEST_SKIP() << "runs as a child of SendsTheSystemLocalesNameAsLangid";
    const QUrlQuery query(tools::createJumplink(tools::JumplinkMethod::faq, objects.get()));
    EXPECT_EQ(query.queryItemValue("langid").toStdString(), expected);
    const QUrlQuery splash(tools::finalizeUrlForSplashScreen("https://end.melko.test/"));
    EXPECT_EQ(splash.queryItemValue("langid").toStdString(), expected);
}

TEST(WebLinksLocale, SendsTheSystemLocalesNameAsLangid)
{
    struct Case {
        const char* locale;
        const char* langid;
    } const cases[] = {{"de_DE.UTF-8", "de-DE"}, {"C", "C"}, {"en_US", "en-US"}, {"pt_BR.UTF-8", "pt-BR"}};
    for (const Case& item : cases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", item.locale);
        env.insert("LANG", item.locale);
        env.insert(cWebLinksExpectedLangid, item.langid);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=WebLinks.LangidOfTheChildsLocale"});
        ASSERT_TRUE(child.waitForFinished(60000)) << item.locale;
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << item.locale << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

#include "web_links_test.moc"

namespace {

// Hears what reaches the applet's bus.
class BusListener : public application::EventBusEndpoint {
public:
    explicit BusListener(application::EventBus& bus) : EventBusEndpoint(&bus, 20) {}
    std::vector<int> heard;

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override { heard.push_back(event->type()); }
};

void serveMainQueue()
{
    for (int turns = 0; turns < 20; ++turns)
        hx::performSleepEx(1);
}

application::dm::SplashScreenUrlValue splashAt(const std::string& url)
{
    return application::dm::SplashScreenUrlValue(application::dm::Url(sl::Url(url)), hx::Point(3, 4), 2);
}

} // namespace

// The end page opens each time it is asked for, with the language and system keys; the applet
// is asked to move on once. An empty or non-web address never reaches the browser, and the
// applet moves on all the same.
TEST_F(WebLinks, TheEndScreenOpensTheEndPageAndAsksTheAppletOnceToMoveOn)
{
    application::EventBus bus(50);
    struct Case {
        const char* what;
        application::dm::SplashScreenUrlValue splash;
        std::vector<std::string> opened;
    };
    const std::string page = "https://end.melko.test:443/bye?case=7&langid=de-DE&bs=mac_osx";
    const std::vector<Case> cases = {
        {"a company's end page", splashAt("https://end.melko.test/bye?case=7"), {page, page}},
        {"no end page", application::dm::SplashScreenUrlValue(), {}},
        {"not a web address", splashAt("ftp://end.melko.test/bye"), {}},
    };
    for (const Case& c : cases) {
        browser.opened.clear();
        BusListener applet(bus);
        {
            EndScreen end(*objects, bus);
            end.show();
            end.hide();
            end.createAndShow(c.splash);
            end.createAndShow(c.splash);
            EXPECT_TRUE(applet.heard.empty()) << c.what << ": posted on a later turn";
            serveMainQueue();
        }
        EXPECT_EQ(browser.opened, c.opened) << c.what;
        EXPECT_EQ(applet.heard, std::vector<int>{application::CLOSE_VIEW_EVENT}) << c.what;
    }
}

// Without an attached HTML window the window's own changes still end the screen: a failed or
// expired page asks once to move on, a script event of no window and a loaded page do nothing.
TEST_F(WebLinks, TheEndScreenMovesOnOnceWhenItsPageFailsOrExpires)
{
    using Html = app_elements::window::HtmlControlLCI;
    application::EventBus bus(50);
    BusListener applet(bus);
    {
        EndScreen end(*objects, bus);
        end.onHtmlEvent(Html::PAGE_LOADED);
        end.onHtmlEvent(Html::SCRIPT_EVENT);
        serveMainQueue();
        EXPECT_TRUE(applet.heard.empty());
        end.onHtmlEvent(Html::LOAD_FAILED);
        end.onHtmlEvent(Html::LIFETIME_EXPIRED);
        end.postCloseViewEvent();
        serveMainQueue();
    }
    EXPECT_EQ(applet.heard, std::vector<int>{application::CLOSE_VIEW_EVENT});
    EXPECT_TRUE(browser.opened.empty());
}

// A web link or a folder goes to the opener at its whole path alone, never to an "xdg-open"
// earlier on PATH (where a folder another user may change can come first, as "su" without "-"
// keeps the caller's PATH), and an opener that cannot be started is reported as Qt reports it.
// The opener, and the browser it starts, live in a session of their own: a Ctrl-C or a hang-up
// of the terminal that started the client does not end them.
TEST(DesktopOpener, ALinkGoesToTheOpenerAtItsWholePathNeverToOneOnThePath)
{
    test_support::TempFolder planted;
    test_support::TempFolder system;
    const auto writeOpener = [](const std::string& program, const std::string& marker) {
        test_support::writeFile(program, "#!/bin/sh\necho \"$@\" > '" + marker + ".part' && echo $$ >> '" + marker +
                                             ".part' && cut -d' ' -f6 /proc/$$/stat >> '" + marker + ".part' && mv '" +
                                             marker + ".part' '" + marker + "'\n");
        ::chmod(program.c_str(), 0755);
    };
    writeOpener(planted / "xdg-open", planted / "planted ran");
    writeOpener(system / "xdg-open", system / "opened");
    const test_support::EnvGuard path("PATH");
    ::setenv("PATH", (planted.path() + ":" + ::getenv("PATH")).c_str(), 1);

    tools::setDesktopOpener(tools::programOpener(system / "xdg-open"));
    EXPECT_TRUE(tools::openWebLink(QUrl("https://www.melko.test/hilfe?topic=CLIENT_HELP&a=%20b")));
    for (int tries = 0; tries < 200 && !test_support::existsNoFollow(system / "opened"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string opened = test_support::readFile(system / "opened");
    const std::string address = "https://www.melko.test/hilfe?topic=CLIENT_HELP&a=%20b\n";
    EXPECT_EQ(opened.substr(0, address.size()), address);
    std::istringstream ids(opened.substr(address.size()));
    pid_t opener = -1;
    pid_t session = -1;
    ids >> opener >> session;
    EXPECT_EQ(session, opener) << "the opener leads no session of its own";
    // Its end is collected: no zombie of it stays beside the client.
    const std::string openersEntry = "/proc/" + std::to_string(opener);
    for (int tries = 0; tries < 200 && test_support::existsNoFollow(openersEntry); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(test_support::existsNoFollow(openersEntry)) << "the ended opener was not collected";

    tools::setDesktopOpener(tools::programOpener(system / "missing"));
    EXPECT_FALSE(tools::openInDesktop(QUrl::fromLocalFile(QString::fromStdString(system.path()))));
    tools::setDesktopOpener({});
    // The process-wide opener is the system's at its whole path too: with no desktop named, a file
    // that does not exist goes to the system's, which refuses it and starts nothing (one that is
    // not installed does not start at all).
    std::vector<std::unique_ptr<test_support::EnvGuard>> desktop;
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY", "BROWSER"}) {
        desktop.push_back(std::make_unique<test_support::EnvGuard>(name));
        ::unsetenv(name);
    }
    tools::openInDesktop(QUrl::fromLocalFile(QString::fromStdString(system / "none")));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(test_support::existsNoFollow(planted / "planted ran")) << "the xdg-open on PATH was started";
}
