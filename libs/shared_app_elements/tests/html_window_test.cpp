// The HTML window and its parts: the load request's type record, the meta tags a page steers
// its window with (tag forms, numbers, flags, placement, escaped quotes, the empty page), and
// the window itself on a thread of its own with a recording view, a scripted download and the
// test clock: fallbacks, the lifetime, a failed download, calls before the view exists and a
// platform without a view.
// The services first: Qt's "emit" keyword would clash with their signals.
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"

#include "html_control/HtmlControlLCI.h"
#include "html_control/HtmlProperties.h"
#include "html_control/HtmlWindow.h"
#include "html_control/URLRequestRMI.h"

#include "ClassVersion.h"
#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/OffscreenQt.h"
#include "support/SteppedTimer.h"
#include "support/Worker.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using app_elements::window::HtmlControlLCI;
using application::presentation::UI::HtmlProperties;
using application::presentation::UI::HtmlWindow;

namespace {

TEST(URLRequestRMI, TheTypeRecordAndItsOneRemoteMethod)
{
    using app_elements::window::URLRequestRMI;
    const sl::TypeInfo* record = URLRequestRMI::getStaticTypeInfo();
    ASSERT_NE(record->GetClassVersion(), nullptr);
    EXPECT_EQ(record->GetClassVersion()->type(), sl::ClassVersion::ReflectedClass);
    EXPECT_EQ(record->GetTypeName(), "URLRequestRMI");
    EXPECT_EQ(record->GetClassVersion()->version(), (sl::ClassVersion::Numbers{1, 29, 0, 0}));
    EXPECT_EQ(record->GetClassVersion()->compatibleTo(), (sl::ClassVersion::Numbers{1, 29, 0, 0}));
    EXPECT_EQ(record->GetBaseClass(), sl::IExternizable::getStaticTypeInfo());
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 60u);
    EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationPath),
              "libs/shared_app_elements/src/html_control/URLRequestRMI");
    EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationLine), "80");

    ASSERT_EQ(record->GetMethods().size(), 1u);
    const sl::MethodInfo* method = record->GetMethods()[0];
    EXPECT_EQ(method->GetName(), "setUriRequest");
    EXPECT_EQ(method->GetRole(), 2);
    EXPECT_EQ(method->GetSignature()->GetResultType()->GetXmlName(), "xs:void");
    ASSERT_EQ(method->GetSignature()->GetArgumentTypes().size(), 1u);
    EXPECT_EQ(method->GetSignature()->GetArgumentTypes()[0]->GetXmlName(), "xs:string");
    ASSERT_EQ(record->GetProperties().size(), 1u);
    EXPECT_EQ(record->GetProperties()[0]->GetName(), "mUri");
    EXPECT_EQ(record->GetProperties()[0]->GetType()->GetXmlName(), "xs:string");

    // The factory makes a request without an address; the remote method replaces it.
    SmartPtr<URLRequestRMI> made(
        dynamic_cast<URLRequestRMI*>(record->GetFactory()("request", sl::IS_SERVER, false, 0, 0)));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->uri(), "");
    SmartPtr<URLRequestRMI> request(new URLRequestRMI("https://a.melko.test/splash"));
    std::string next = "https://b.melko.test/";
    sl::ArgContainer args;
    args.mArgs[0] = &next;
    args.mCount = 1;
    EXPECT_EQ(request->rawInvoke("setUriRequest", args), hx::NoError);
    EXPECT_EQ(request->uri(), next);
}

// The properties of one page, read around the anchor (960, 540).
struct ReadPage {
    explicit ReadPage(const std::string& html)
    {
        properties->completeProperties(html, hx::Point(960, 540), [this](hx::ErrorID e) { answers.push_back(e); });
    }
    SmartPtr<HtmlProperties> properties{new HtmlProperties};
    std::vector<hx::ErrorID> answers;
};

std::string metaTag(const std::string& key, const std::string& content)
{
    return "<meta name=\"" + key + "\" content=\"" + content + "\">";
}

TEST(HtmlProperties, OnlyLowerCaseNameFirstTagsAreFoundAndNumbersReadAsStrtoulDoes)
{
    struct Case {
        const char* what;
        std::string page;
        int width;
    };
    const std::vector<Case> cases = {
        {"lower case, name first", "<html>" + metaTag("width", "640") + "</html>", 640},
        {"upper case", "<META NAME=\"width\" CONTENT=\"640\">", 0},
        {"content first", "<meta content=\"640\" name=\"width\">", 0},
        {"line break after meta", "<meta\nname=\"width\" content=\"640\">", 0},
        {"hexadecimal", metaTag("width", "0x280"), 640},
        {"blanks around the value", metaTag("width", "  640  "), 640},
        {"25 digits overflow", metaTag("width", "1234567890123456789012345"), 200},
        {"letters", metaTag("width", "wide"), 0},
        {"no tag", "<html></html>", 0},
    };
    for (const Case& c : cases) {
        ReadPage read(c.page);
        EXPECT_EQ(read.answers, std::vector<hx::ErrorID>{hx::NoError}) << c.what;
        EXPECT_EQ(read.properties->rect().right - read.properties->rect().left, c.width) << c.what;
    }
}

TEST(HtmlProperties, SystemChromeFlagsAndTheDefaultsOfAnEmptyHead)
{
    for (const char* yes : {"ja", "yes", "1"})
        EXPECT_TRUE(ReadPage(metaTag("hasSystemChrome", yes)).properties->hasSystemChrome()) << yes;
    for (const char* no : {"true", "Yes", "0", ""})
        EXPECT_FALSE(ReadPage(metaTag("hasSystemChrome", no)).properties->hasSystemChrome()) << no;

    EXPECT_EQ(ReadPage(metaTag("chrome", "MAXIMIZABLE, TOP_MOST|CLOSABLE")).properties->chrome(), 265u);
    EXPECT_EQ(ReadPage(metaTag("chrome", "TOP_MOST window")).properties->chrome(), 8u);
    EXPECT_EQ(ReadPage(metaTag("chrome", "top_most")).properties->chrome(), 0u) << "names are case-sensitive";

    // Missing tags are empty values: numbers read 0, texts take their defaults.
    ReadPage bare("<html><head></head></html>");
    EXPECT_EQ(bare.properties->windowType(), "NORMAL");
    EXPECT_EQ(bare.properties->position(), "CENTER");
    EXPECT_EQ(bare.properties->title(), "");
    EXPECT_EQ(bare.properties->colorKey(), 0);
    EXPECT_EQ(bare.properties->lifetimeMs(), 0);
    EXPECT_TRUE(bare.properties->rect().isEmpty());
    // Overflowing numbers take the defaults.
    ReadPage huge(metaTag("colorkey", "99999999999999999999999") + metaTag("lifetimeMs", "99999999999999999999999"));
    EXPECT_EQ(huge.properties->colorKey(), 0xff00ff);
    EXPECT_EQ(huge.properties->lifetimeMs(), 6000);
}

TEST(HtmlProperties, PlacementAroundTheAnchor)
{
    const std::string size = metaTag("width", "300") + metaTag("height", "200");
    EXPECT_EQ(ReadPage(size + metaTag("position", "CENTER")).properties->rect(), hx::Rect(810, 440, 1110, 640));
    EXPECT_EQ(ReadPage(size).properties->rect(), hx::Rect(810, 440, 1110, 640)) << "CENTER is the default";
    EXPECT_EQ(ReadPage(size + metaTag("position", "LEFT")).properties->rect(), hx::Rect(0, 0, 300, 200));

    // First centred on (640, 360), (490, 260, 790, 460), then moved by 0-639 and 0-359.
    bool movedRight = false, movedDown = false;
    for (int i = 0; i < 50; ++i) {
        const hx::Rect r = ReadPage(size + metaTag("position", "RANDOM_AROUND_CENTER")).properties->rect();
        ASSERT_GE(r.left, 490);
        ASSERT_LE(r.left, 490 + 639);
        ASSERT_GE(r.top, 260);
        ASSERT_LE(r.top, 260 + 359);
        ASSERT_EQ(r.right - r.left, 300);
        ASSERT_EQ(r.bottom - r.top, 200);
        movedRight |= r.left != 490;
        movedDown |= r.top != 260;
    }
    EXPECT_TRUE(movedRight && movedDown);

    // An anchor left of and above the primary screen spreads the same way, without dividing by 0.
    SmartPtr<HtmlProperties> left(new HtmlProperties);
    left->completeProperties(size + metaTag("position", "RANDOM_AROUND_CENTER"), hx::Point(-960, 1), [](hx::ErrorID) {});
    EXPECT_GE(left->rect().left, -640 - 150);
    EXPECT_LT(left->rect().left, -640 - 150 + 640);
    EXPECT_EQ(left->rect().top, 1 - 100);

    // A size past 2^31 reads as a negative, empty rectangle, which leaves the window its fallback;
    // moving it onto an anchor left of and above the primary screen must not wrap it into a
    // rectangle of nearly 2^32 pixels.
    const std::string beyond = metaTag("width", "2147483648") + metaTag("height", "2147483648");
    for (const char* position : {"CENTER", "RANDOM_AROUND_CENTER"}) {
        SmartPtr<HtmlProperties> far(new HtmlProperties);
        far->completeProperties(beyond + metaTag("position", position), hx::Point(-960, -540), [](hx::ErrorID) {});
        EXPECT_TRUE(far->rect().isEmpty()) << position << far->rect();
    }
}

TEST(HtmlProperties, EscapedQuotesStayInTheValueAndAnEmptyPageIsRefusedWithoutALogRecord)
{
    EXPECT_EQ(ReadPage(metaTag("title", "a\\\"b")).properties->title(), "a\\\"b");
    EXPECT_EQ(HtmlProperties::getMeta(HtmlProperties::compact("<meta name=\"title\" content=\"open"), "title"), "open")
        << "a value may run to the end of the page";
    EXPECT_EQ(HtmlProperties::compact("a b \"c d\" \\\" e"), "ab\"c d\"\\\"e");

    test_support::ConsoleLog log(hx::LogProfile);
    log.take(); // the library's own start
    ReadPage empty("");
    const std::string ofEmpty = log.take();
    ReadPage placed(metaTag("width", "10"));
    const std::string ofPlaced = log.stop();
    EXPECT_EQ(empty.answers, std::vector<hx::ErrorID>{hx::hx_CouldNotReadFile});
    EXPECT_EQ(ofEmpty, "");
    EXPECT_NE(ofPlaced.find("widget pos: "), std::string::npos) << ofPlaced;
}

// What the recording view saw; it outlives the view, which releases itself on closeView.
struct ViewLog {
    int made = 0;
    std::string title, type;
    unsigned chrome = 0;
    bool systemChrome = false;
    void* reserved = reinterpret_cast<void*>(1);
    hx::Rect rect;
    int flag = 0;
    bool hasMainThread = false;
    int colorKey = -1, colorFlags = -1;
    std::string requested;
    bool visible = true;
    int hides = 0, shows = 0, closes = 0;
    HtmlControlLCI* live = nullptr;
};

class RecordingHtmlView : public HtmlControlLCI, public app_elements::window::HtmlViewWindow {
public:
    explicit RecordingHtmlView(ViewLog& log) : mLog(log)
    {
        ++mLog.made;
        mLog.live = this;
    }
    void createWindow(const std::string& title, unsigned chrome, const std::string& type, bool hasSystemChrome,
                      void* reserved, const hx::Rect& rect, int flag,
                      const SmartPtr<hx::threading::ThreadInfo>& mainThread) override
    {
        mLog.title = title;
        mLog.chrome = chrome;
        mLog.type = type;
        mLog.systemChrome = hasSystemChrome;
        mLog.reserved = reserved;
        mLog.rect = rect;
        mLog.flag = flag;
        mLog.hasMainThread = bool(mainThread);
    }
    void closeView(bool) override
    {
        ++mLog.closes;
        mLog.live = nullptr;
        delete this;
    }
    void requestUrl(const SmartPtr<app_elements::window::URLRequestRMI>& request) override
    {
        mLog.requested = request->uri();
    }
    HtmlViewWindow* nativeWindow() override { return this; }
    std::string lastScriptEvent() override { return "onSplashScreenClicked"; }
    void setColorKey(int color, int flags) override
    {
        mLog.colorKey = color;
        mLog.colorFlags = flags;
    }
    void hide() override
    {
        ++mLog.hides;
        mLog.visible = false;
    }
    void show() override
    {
        ++mLog.shows;
        mLog.visible = true;
    }
    bool isVisible() const override { return mLog.visible; }

private:
    ViewLog& mLog;
};

// Keeps every download for the test to answer; an address that is no valid URL fails the way
// the real service fails it.
class PageDownloads : public service::WebAccessService {
public:
    void onCreationDone() override { Service::onCreationDone(); }
    void downloadAtMost(const QUrl& url, unsigned long ageSeconds, qint64 maxBytes, const OnSuccess& onSuccess,
                        const OnFailure& onFailure) override
    {
        if (!url.isValid()) {
            WebAccessService::downloadAtMost(url, ageSeconds, maxBytes, onSuccess, onFailure);
            return;
        }
        ages.push_back(ageSeconds);
        answer = onSuccess;
    }
    std::vector<unsigned long> ages;
    OnSuccess answer;
};

const std::string cSplashUrl = "https://splash.melko.test/end.html";

class HtmlWindowTest : public testing::Test {
protected:
    HtmlWindowTest()
    {
        test_support::offscreenApplication();
        worker.run([&] {
            services = std::make_unique<service::ServiceRepository>();
            services->registerType<PageDownloads>();
            downloads = SmartPtr<PageDownloads>(
                static_cast<PageDownloads*>(services->instance(service::WebAccessService::cTypeName).get()));
        });
        HtmlControlLCI::setFactory([this]() -> HtmlControlLCI* { return new RecordingHtmlView(view); });
    }
    ~HtmlWindowTest() override
    {
        HtmlControlLCI::setFactory({});
        worker.run([&] {
            window.reset();
            downloads.reset();
            services.reset();
        });
        EXPECT_EQ(hx::time::TimeOutTimer::waiting(), 0u);
    }
    void open(const std::string& url, unsigned fallbackLifetime = 0)
    {
        worker.run([&] {
            window = HtmlWindow::create(
                url, services.get(), [this](HtmlWindow::HtmlChange change) { heard.push_back(change); },
                fallbackRect, fallbackLifetime);
        });
    }
    // Serves the page, then the turns the window posted.
    void servePage(const std::string& html)
    {
        worker.run([&] { downloads->answer(service::WebAccessService::ByteArrayPtr::createFromStdString(html)); });
        turns();
    }
    void turns()
    {
        for (int i = 0; i < 3; ++i)
            worker.run([] {});
    }

    test_support::SteppedTimer stepped;
    test_support::Worker worker{"main"};
    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<PageDownloads> downloads;
    ViewLog view;
    const hx::Rect fallbackRect{10, 20, 410, 320};
    boost::shared_ptr<HtmlWindow> window;
    std::vector<int> heard;
};

TEST_F(HtmlWindowTest, APageWithoutSizeOrLifetimeTakesTheFallbacksAndStaysUntilClosed)
{
    open(cSplashUrl);
    worker.run([&] {
        EXPECT_FALSE(window->isVisible()) << "no view before the properties arrived";
        window->show();
        window->hide();
        window->finishWindow();
    });
    EXPECT_EQ(view.made, 0);
    EXPECT_EQ(downloads->ages, std::vector<unsigned long>{0}) << "always fetched afresh";

    servePage("<html><head>" + metaTag("title", "Auf Wiedersehen") + metaTag("chrome", "TOP_MOST") +
              metaTag("type", "UTILITY") + metaTag("hasSystemChrome", "yes") + metaTag("colorkey", "0x00ff00") +
              "</head></html>");
    ASSERT_EQ(view.made, 1);
    EXPECT_EQ(view.title, "Auf Wiedersehen");
    EXPECT_EQ(view.chrome, 8u);
    EXPECT_EQ(view.type, "UTILITY");
    EXPECT_TRUE(view.systemChrome);
    EXPECT_EQ(view.reserved, nullptr);
    EXPECT_EQ(view.rect, fallbackRect);
    EXPECT_EQ(view.flag, 1);
    EXPECT_TRUE(view.hasMainThread);
    EXPECT_EQ(view.colorKey, 0x00ff00);
    EXPECT_EQ(view.colorFlags, 0);
    EXPECT_EQ(view.requested, "https://splash.melko.test:443/end.html");
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), 0u) << "lifetime 0 and fallback 0 arm nothing";
    EXPECT_TRUE(heard.empty());

    // A change of the view reaches the owner on a later turn, never inside the view's call.
    worker.run([&] {
        view.live->getHtmlEvent()(HtmlControlLCI::PAGE_LOADED);
        EXPECT_TRUE(heard.empty());
    });
    worker.run([] {});
    EXPECT_EQ(heard, std::vector<int>{HtmlControlLCI::PAGE_LOADED});
    heard.clear();
    stepped.ticks(1000 / 16);
    turns();
    EXPECT_TRUE(heard.empty()) << "nothing expires";
    worker.run([&] { window.reset(); });
    EXPECT_EQ(view.closes, 1) << "the window closes its view when it goes";
}

TEST_F(HtmlWindowTest, ALifetimeOf3000MsHidesTheWindowAndTellsTheOwner)
{
    open(cSplashUrl, 500);
    servePage(metaTag("width", "300") + metaTag("height", "200") + metaTag("lifetimeMs", "3000"));
    ASSERT_EQ(view.made, 1);
    EXPECT_EQ(view.rect.right - view.rect.left, 300) << "the page's own size";
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), 1u);
    worker.run([&] { EXPECT_TRUE(window->isVisible()); });

    stepped.ticks(187); // 2992 ms
    turns();
    EXPECT_EQ(view.hides, 0);
    EXPECT_TRUE(heard.empty());
    stepped.ticks(1); // 3008 ms
    turns();
    EXPECT_EQ(view.hides, 1);
    EXPECT_EQ(heard, std::vector<int>{HtmlControlLCI::LIFETIME_EXPIRED});
    EXPECT_EQ(view.closes, 0) << "the owner decides when the window closes";
    worker.run([&] {
        EXPECT_FALSE(window->isVisible());
        window->finishWindow();
        window->finishWindow();
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_EQ(view.closes, 1);
}

TEST_F(HtmlWindowTest, TheFallbackLifetimeAppliesAndDiesWithTheWindow)
{
    open(cSplashUrl, 500);
    servePage(metaTag("width", "300"));
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), 1u);
    worker.run([&] { window.reset(); });
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), 0u) << "the time-out goes with the window";
    EXPECT_EQ(view.closes, 1);
    stepped.ticks(40);
    turns();
    EXPECT_TRUE(heard.empty());
}

TEST_F(HtmlWindowTest, AnAddressThatIsNoUrlEndsWithLoadFailedAndALogRecord)
{
    test_support::ConsoleLog log(hx::LogError);
    open("https://exa mple.melko.test/end.html");
    turns();
    const std::string written = log.stop();
    EXPECT_EQ(heard, std::vector<int>{HtmlControlLCI::LOAD_FAILED});
    EXPECT_EQ(view.made, 0);
    worker.run([&] {
        EXPECT_EQ(window->loadResult(), hx::hx_WrongFormat);
        EXPECT_FALSE(window->isVisible());
    });
    const size_t record = written.find("could not load ' ");
    ASSERT_NE(record, std::string::npos) << written;
    const std::string line = written.substr(record, written.find('\n', record) - record);
    const std::string name = "hx_WrongFormat";
    EXPECT_TRUE(line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
        << line;
}

TEST_F(HtmlWindowTest, WithoutAPlatformViewTheOwnerHearsLoadFailed)
{
    HtmlControlLCI::setFactory({});
    open(cSplashUrl, 500);
    servePage(metaTag("width", "300") + metaTag("lifetimeMs", "3000"));
    EXPECT_EQ(heard, std::vector<int>{HtmlControlLCI::LOAD_FAILED});
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), 0u);
    worker.run([&] {
        EXPECT_NE(window->loadResult(), hx::NoError);
        EXPECT_FALSE(window->isVisible());
        window->show();
        window->finishWindow();
    });
}

} // namespace
