// The avatar label against the loopback HTTPS picture server of the tests (AvatarServer), on an
// X display of its own: the own store asked over https under the MD5 of the whole id, the
// avatar service under the MD5 of the e-mail address with "?d=" and the default picture or "mm"
// when the store has none, a redirect followed, the same id twice after and before an answer,
// the hover overlay, screenshots of the label with a served picture and with its overlay, and
// pictures too large for a label refused before they are decoded, and the store asked once the
// server connection announces its address when the label was given none.
// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "support/AvatarServer.h"
#include "support/PeakMemory.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "service/LocalConnectionService.h"
#include "service/ServiceRepository.h"

#include "app_elements/SharedAppElements.h"
#include "presentation/UI/WebLinks.h"
#include "support/ProgressiveJpegs.h"
#include "support/QtApplicationEnvironment.h"
#include "support/QtOnVirtualDisplay.h"
#include "tools/Fonts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The label is a widget on a real X server: Xvfb first, then the application on it.
class AvatarDisplayEnvironment : public test_support::QtApplicationEnvironment {
public:
    AvatarDisplayEnvironment() : QtApplicationEnvironment("avatar label test") {}
    void SetUp() override
    {
        display = std::make_unique<test_support::VirtualDisplay>();
        test_support::pointQtAt(*display);
        QtApplicationEnvironment::SetUp();
        // As the start-up does: the overlay's text in the interface's bundled light face.
        app_elements::InitializeSharedAppElements();
        tools::addInterfaceFonts();
    }
    void TearDown() override
    {
        tools::removeInterfaceFonts();
        app_elements::ReleaseSharedAppElements();
        QtApplicationEnvironment::TearDown();
        display.reset();
    }
    std::unique_ptr<test_support::VirtualDisplay> display;
};

auto* const avatarDisplay = static_cast<AvatarDisplayEnvironment*>(
    testing::AddGlobalTestEnvironment(new AvatarDisplayEnvironment));

using test_support::avatarMd5;
using test_support::AvatarServer;
using test_support::avatarServeFor;
using test_support::avatarServeUntil;
using test_support::DirectWebAccess;

const char* const cAvatarDefaultPicture = "https://www.quvenal.com/function-url/product/resources/supporter_logo.png";

class AnsweringWebAccess;

class AvatarLabel : public testing::Test {
protected:
    // One server for all cases: making its certificates takes a while.
    static void SetUpTestSuite() { avatarServer = new AvatarServer; }
    static void TearDownTestSuite()
    {
        delete avatarServer;
        avatarServer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << server.error();
        server.routes("{}");
        mFirstRequest = server.requests().size();
        services.registerType<DirectWebAccess>();
        label = std::make_unique<Label_w_Gravatar>();
        label->resize(64, 64);
        label->setAvatarServiceBase(server.base());
    }
    void TearDown() override { label.reset(); }

    // The store base as the server announces it: http, which the label fetches over https.
    void show(const std::string& id, const QUrl& defaultPicture = QUrl(cAvatarDefaultPicture))
    {
        label->setEmailAddress(id, server.base("http") + "/store/", &services, defaultPicture);
    }
    QColor centre() const { return label->grab().toImage().pixelColor(32, 32); }
    bool shows(const QColor& colour) const
    {
        return avatarServeUntil([&] { return centre() == colour; });
    }
    void expectAPlainPictureShowsAfterwards(AnsweringWebAccess& web);
    bool requested(size_t count)
    {
        return avatarServeUntil([&] { return requests().size() >= count; });
    }

    // The requests of this case.
    std::vector<std::string> requests()
    {
        const std::vector<std::string>& all = server.requests();
        return std::vector<std::string>(all.begin() + static_cast<long>(mFirstRequest), all.end());
    }

    static AvatarServer* avatarServer;
    AvatarServer& server = *avatarServer;
    size_t mFirstRequest = 0;
    service::ServiceRepository services;
    std::unique_ptr<Label_w_Gravatar> label;
};

AvatarServer* AvatarLabel::avatarServer = nullptr;

// The server connection before and after its handshake: the store's address has no host
// until the server announced it.
class AnnouncedStore : public service::LocalConnectionService {
public:
    AnnouncedStore() { store.setScheme(sl::URL_SCHEME_HTTP); }
    sl::Url getS3BucketUrl() const override { return store; }
    sl::Url store;
};

const std::string cAvatarEncodedDefault =
    "?d=https%3A%2F%2Fwww.quvenal.com%2Ffunction-url%2Fproduct%2Fresources%2Fsupporter_logo.png";

} // namespace

TEST_F(AvatarLabel, TheOwnStoreIsAskedOverHttpsAndTheSameIdAgainFetchesNothing)
{
    const std::string id = "ben@melko.test";
    server.routes(R"({"/store/)" + avatarMd5(id) + R"(": [{"file": "red.png"}]})");
    show(id);
    ASSERT_TRUE(shows(Qt::red));
    EXPECT_EQ(label->currentUsedEmailAddress().toStdString(), id);
    show(id);
    avatarServeFor(500);
    EXPECT_EQ(requests(), std::vector<std::string>{"GET /store/" + avatarMd5(id)});
    label->reload(server.base() + "/store/", QUrl());
    ASSERT_TRUE(requested(2)) << "a reload always fetches";
}

TEST_F(AvatarLabel, WithoutAStorePictureTheAvatarServiceIsAskedForTheEmailAddressDigest)
{
    struct Case {
        std::string id;
        std::string email;
        QUrl defaultPicture;
        std::string fallback;
    } const cases[] = {
        {"ben@melko.test", "ben@melko.test", QUrl(cAvatarDefaultPicture), cAvatarEncodedDefault},
        {Label_w_Gravatar::createAvatarObjectID("acme", "ben@melko.test"), "ben@melko.test", QUrl(), "?d=mm"},
        {"acme#ben@melko.test#x", "acme", QUrl(), "?d=mm"},
        {"#ben@melko.test", "ben@melko.test", QUrl(cAvatarDefaultPicture), cAvatarEncodedDefault},
    };
    for (const Case& item : cases) {
        label = std::make_unique<Label_w_Gravatar>();
        label->resize(64, 64);
        label->setAvatarServiceBase(server.base());
        server.routes(R"({"/avatar/)" + avatarMd5(item.email) + R"(": [{"file": "green.png"}]})");
        const size_t before = requests().size();
        show(item.id, item.defaultPicture);
        ASSERT_TRUE(shows(Qt::green)) << item.id;
        const std::vector<std::string> all = requests();
        const std::vector<std::string> seen(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"GET /store/" + avatarMd5(item.id),
                                                  "GET /avatar/" + avatarMd5(item.email) + item.fallback}))
            << item.id;
    }
}

TEST_F(AvatarLabel, AnEmptyIdGoesStraightToTheAvatarServiceAndAFailureThereKeepsThePicture)
{
    server.routes(R"({"/avatar/)" + avatarMd5("") + R"(": [{"file": "blue.png"}]})");
    show("", QUrl());
    ASSERT_TRUE(shows(Qt::blue));
    EXPECT_EQ(requests(), std::vector<std::string>{"GET /avatar/" + avatarMd5("") + "?d=mm"});
    server.routes("{}"); // the next answer is a 404
    label->reload(server.base() + "/store/", QUrl());
    ASSERT_TRUE(requested(2));
    avatarServeFor(500);
    EXPECT_EQ(centre(), QColor(Qt::blue));
}

// A view opened before the connection's handshake (a kept summary at the start) gives the label
// no store address: the avatar service's picture shows meanwhile, the store is asked once the
// connection announces its address, and later changes of the connection ask nothing more.
TEST_F(AvatarLabel, AStoreAddressAnnouncedLaterIsAskedThen)
{
    services.registerType<AnnouncedStore>();
    const SmartPtr<AnnouncedStore> connection(
        static_cast<AnnouncedStore*>(services.instance(service::NetworkConnectionService::cTypeName).get()));
    ASSERT_TRUE(connection);
    const std::string id = "ben@melko.test";
    server.routes(R"({"/store/)" + avatarMd5(id) + R"(": [{"file": "red.png"}], "/avatar/)" + avatarMd5(id) +
                  R"(": [{"file": "green.png"}]})");
    label->setEmailAddress(id, tools::getS3BucketUrl(services), &services, QUrl());
    ASSERT_TRUE(shows(Qt::green)) << "the avatar service's picture meanwhile";
    connection->notifyChange();
    avatarServeFor(300);
    EXPECT_EQ(requests().size(), 1u) << "no store address yet";
    connection->store = sl::Url(server.base("http").toStdString() + "/store/");
    connection->notifyChange();
    ASSERT_TRUE(shows(Qt::red)) << "the store's picture once its address is known";
    connection->notifyChange();
    avatarServeFor(500);
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /avatar/" + avatarMd5(id) + "?d=mm", "GET /store/" + avatarMd5(id)}));
}

TEST_F(AvatarLabel, ARedirectedPictureIsShown)
{
    const std::string id = "lea@melko.test";
    server.routes(R"({"/store/)" + avatarMd5(id) + R"(": [{"redirect": "/pictures/blue"}],
                     "/pictures/blue": [{"file": "blue.png"}]})");
    show(id);
    ASSERT_TRUE(shows(Qt::blue));
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /store/" + avatarMd5(id), "GET /pictures/blue"}));
}

TEST_F(AvatarLabel, TheSameIdTwiceBeforeAnAnswerDropsTheEarlierAnswer)
{
    const std::string id = "ben@melko.test";
    server.routes(R"({"/store/)" + avatarMd5(id) + R"(": [{"file": "red.png", "delay": 1.5}, {"file": "green.png"}]})");
    show(id);
    ASSERT_TRUE(requested(1)); // the first answer is on its way, slowly
    show(id);
    ASSERT_TRUE(shows(Qt::green));
    avatarServeFor(2500);
    EXPECT_EQ(centre(), QColor(Qt::green)) << "the late answer of the first request is dropped";
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(AvatarLabel, AnAnswerAfterTheLabelDiedReachesNothing)
{
    const std::string id = "ben@melko.test";
    server.routes(R"({"/store/)" + avatarMd5(id) + R"(": [{"file": "red.png", "delay": 0.5}]})");
    show(id);
    ASSERT_TRUE(requested(1));
    label.reset();
    avatarServeFor(1500); // the answer arrives and finds no label (the sanitizer watches)
}

TEST_F(AvatarLabel, HoveringDarkensOnlyWithTheOverlayEnabled)
{
    const std::string id = "ben@melko.test";
    server.routes(R"({"/store/)" + avatarMd5(id) + R"(": [{"file": "red.png"}]})");
    show(id);
    ASSERT_TRUE(shows(Qt::red));
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    const QImage plain = label->grab().toImage();
    QCoreApplication::sendEvent(label.get(), &enter);
    EXPECT_EQ(label->grab().toImage(), plain) << "the overlay is off";
    QCoreApplication::sendEvent(label.get(), &leave);
    label->useWithMouseOverlay(true);
    QCoreApplication::sendEvent(label.get(), &enter);
    const QImage hovered = label->grab().toImage();
    EXPECT_NEAR(hovered.pixelColor(1, 1).red(), 95, 2) << "red under black at alpha 160";
    QCoreApplication::sendEvent(label.get(), &leave);
    EXPECT_EQ(label->grab().toImage(), plain);
}

namespace {

// Answers every download at once with the bytes it holds, and notes the cap it was asked for.
class AnsweringWebAccess : public service::WebAccessService {
public:
    void onCreationDone() override { Service::onCreationDone(); }
    void downloadAtMost(const QUrl&, unsigned long, qint64 maxBytes, const OnSuccess& onSuccess,
                        const OnFailure&) override
    {
        cap = maxBytes;
        onSuccess(ByteArrayPtr(new ByteArray(answer.begin(), answer.end())));
    }
    QByteArray answer;
    qint64 cap = 0;
};

QByteArray avatarPng(const QImage& picture)
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    picture.save(&file, "PNG");
    return file.data();
}

} // namespace

// A refused picture leaves the label as it was for the next one: a plain red one shows.
void AvatarLabel::expectAPlainPictureShowsAfterwards(AnsweringWebAccess& web)
{
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    web.answer = avatarPng(picture);
    show("lea@melko.test");
    EXPECT_TRUE(shows(Qt::red));
}

// Each side is bounded by 512: a picture larger on either side is refused, one of 512 x 512 shows.
TEST_F(AvatarLabel, APictureClaimingAHugeSizeIsRefusedBeforeItIsDecoded)
{
    services.registerType<AnsweringWebAccess>();
    const SmartPtr<AnsweringWebAccess> web = services.instance<AnsweringWebAccess>();
    const QImage blank = label->grab().toImage();
    const auto claiming = [](int width, int height) {
        const std::vector<uint8_t> jpeg = jpeg_limits::test_support::claimingSize(
            jpeg_limits::test_support::progressiveJpeg(16, 16), width, height);
        return QByteArray(reinterpret_cast<const char*>(jpeg.data()), static_cast<int>(jpeg.size()));
    };
    const auto red = [](int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::red);
        return avatarPng(picture);
    };
    const struct {
        const char* name;
        QByteArray answer;
    } refused[] = {// A kilobyte that decoded into a picture of 1 GiB, on the main thread.
                   {"a JPEG claiming 16384 x 16384", claiming(16384, 16384)},
                   {"a JPEG claiming 512 x 16384", claiming(512, 16384)},
                   {"a JPEG claiming 16384 x 512", claiming(16384, 512)},
                   {"a PNG of 513 x 8", red(513, 8)},
                   {"a PNG of 8 x 513", red(8, 513)}};
    const char* people[] = {"huge@melko.test", "tall@melko.test", "wide@melko.test", "png-wide@melko.test",
                            "png-tall@melko.test"};
    const long peakBefore = test_support::peakResidentKiB();
    for (size_t i = 0; i < std::size(refused); ++i) {
        const auto& row = refused[i];
        web->answer = row.answer;
        show(people[i]);
        avatarServeFor(300);
        EXPECT_EQ(label->grab().toImage(), blank) << row.name;
    }
    EXPECT_LT(test_support::peakResidentKiB() - peakBefore, 128 * 1024) << "a claimed size was decoded in full";
    EXPECT_LE(web->cap, 1 << 20) << "a picture is asked for with a small cap";

    web->answer = red(512, 512);
    show("max@melko.test");
    EXPECT_TRUE(shows(Qt::red)) << "a picture of 512 x 512";
}

namespace {

// An icon file whose one entry, said to be 256 x 256, holds a PNG of the given picture.
QByteArray iconAround(const QImage& picture)
{
    const QByteArray png = avatarPng(picture);
    QByteArray icon;
    const auto little = [&icon](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            icon.append(char((value >> (8 * i)) & 0xFF));
    };
    little(0, 2), little(1, 2), little(1, 2);                   // icon file of one entry
    little(0, 1), little(0, 1), little(0, 1), little(0, 1);     // 256 x 256, no palette
    little(1, 2), little(32, 2), little(quint32(png.size()), 4), little(22, 4);
    return icon + png;
}

} // namespace

// Only a PNG, JPEG or GIF says in its header the size it decodes to: an icon file's entry
// may hide a picture of any size, and a drawing costs what it draws, not what its size says.
TEST_F(AvatarLabel, PicturesWhoseHeaderHidesTheirCostAreRefused)
{
    services.registerType<AnsweringWebAccess>();
    const SmartPtr<AnsweringWebAccess> web = services.instance<AnsweringWebAccess>();
    const QImage blank = label->grab().toImage();
    QImage large(2048, 2048, QImage::Format_Mono);
    large.fill(1);
    const QByteArray drawing = "<svg xmlns='http://www.w3.org/2000/svg' width='92' height='92'>"
                               "<rect width='92' height='92' fill='red'/></svg>";
    const struct {
        const char* name;
        QByteArray answer;
    } answers[] = {{"icon around a large PNG", iconAround(large)},
                   {"drawing", drawing},
                   // 29 bytes: a 2 x 2 frame on a screen of 16383 x 16383, which would take 1 GiB
                   {"GIF whose screen is far larger than its frame",
                    QByteArray::fromBase64("R0lGODlh/z//PwAAACwAAAAAAgACAAACAoRRADs=")}};
    const char* people[] = {"ico@melko.test", "svg@melko.test", "gif@melko.test"};
    const long peakBefore = test_support::peakResidentKiB();
    for (size_t i = 0; i < std::size(answers); ++i) {
        web->answer = answers[i].answer;
        show(people[i]);
        avatarServeFor(300);
        EXPECT_EQ(label->grab().toImage(), blank) << answers[i].name;
    }
    EXPECT_LT(test_support::peakResidentKiB() - peakBefore, 128 * 1024) << "no picture was decoded in full";

    expectAPlainPictureShowsAfterwards(*web);
}

namespace {

// The window as the X server shows it.
QImage avatarScreenshot(QWidget& window, const std::string& name)
{
    avatarServeFor(300);
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    const QString folder = QCoreApplication::applicationDirPath() + "/avatar_label_screenshots";
    QDir().mkpath(folder);
    shot.save(folder + "/" + QString::fromStdString(name));
    return shot;
}

// Blending may round either way.
bool avatarNear(const QColor& seen, const QColor& expected)
{
    return std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
           std::abs(seen.blue() - expected.blue()) <= 2;
}

int avatarWhitePixels(const QImage& image, const QRect& area)
{
    int white = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            white += image.pixelColor(x, y).lightness() > 230;
    return white;
}

} // namespace

TEST_F(AvatarLabel, ScreenshotsShowThePictureAndTheOverlayWithItsIconAndText)
{
    ASSERT_FALSE(avatarDisplay->display->name().empty()) << avatarDisplay->display->failure();
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
    const std::string id = "ben@melko.test";
    server.routes(R"({"/store/)" + avatarMd5(id) + R"(": [{"file": "blue.png"}]})");
    label->setWindowFlags(Qt::FramelessWindowHint);
    label->resize(96, 96);
    label->move(20, 20);
    label->useWithMouseOverlay(true);
    label->show();
    show(id);
    ASSERT_TRUE(avatarServeUntil([&] { return label->grab().toImage().pixelColor(48, 48) == QColor(Qt::blue); }));

    const QImage plain = avatarScreenshot(*label, "avatar_label.png");
    ASSERT_EQ(plain.size(), QSize(96, 96));
    for (const QPoint& point : {QPoint(1, 1), QPoint(48, 48), QPoint(94, 94), QPoint(48, 20)})
        EXPECT_EQ(plain.pixelColor(point), QColor(Qt::blue)) << point.x() << "," << point.y();

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(label.get(), &enter);
    const QImage hovered = avatarScreenshot(*label, "avatar_label_hover.png");
    ASSERT_EQ(hovered.size(), QSize(96, 96));
    EXPECT_TRUE(avatarNear(hovered.pixelColor(1, 1), QColor(0, 0, 95))) << "blue under black at alpha 160";
    EXPECT_TRUE(avatarNear(hovered.pixelColor(94, 94), QColor(0, 0, 95)));
    // The upload icon (24 x 24) centred at the top 13, the two text lines below it.
    EXPECT_GT(avatarWhitePixels(hovered, QRect(36, 13, 24, 24)), 40);
    EXPECT_GT(avatarWhitePixels(hovered, QRect(0, 40, 96, 40)), 40);
    EXPECT_EQ(avatarWhitePixels(hovered, QRect(0, 0, 96, 12)), 0);
}
