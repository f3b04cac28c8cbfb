// The resource bundle "shared_app_elements": reachable between its registration and release,
// stored uncompressed, with the sizes the dialogs and the remote pointer rely on.

#include "app_elements/CursorPictures.h"
#include "app_elements/SharedAppElements.h"
#include "support/OffscreenQt.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QRawFont>
#include <QResource>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BundleFile {
    std::string path;
    QSize size; // empty for the fonts
};

std::vector<BundleFile> bundleFiles()
{
    std::vector<BundleFile> files{{":/fonts/Interstate-Light2.ttf", {}}, {":/fonts/Interstate-Bold2.ttf", {}}};
    for (const char* icon : {"error", "warning", "question", "security", "info"})
        files.push_back({std::string(":/shared_app_elements/res/label_") + icon + ".png", {64, 64}});
    for (const app_elements::CursorPicture& cursor : app_elements::cCursorPictures)
        files.push_back({std::string(":/shared_app_elements/res/") + cursor.shape + ".png", {32, 32}});
    files.push_back({":/shared_app_elements/res/icon.showing.mouse.png", {18, 30}});
    for (const char* name : {"close_small_up", "close_small_down"})
        files.push_back({std::string(":/shared_app_elements/") + name + ".png", {16, 16}});
    for (const char* name : {"tlx_up", "tlx_down", "tlx_down_disabled", "tlx_disabled"})
        files.push_back({std::string(":/shared_app_elements/") + name + ".png", {22, 22}});
    return files;
}

// Registered in each test and released at its end, as the start-up does around the application.
class SharedResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::offscreenApplication();
        EXPECT_EQ(app_elements::InitializeSharedAppElements(), 1);
    }
    void TearDown() override
    {
        if (registered)
            app_elements::ReleaseSharedAppElements();
    }

    bool registered = true;
};

TEST_F(SharedResources, EveryFileIsThereUncompressedWithItsSize)
{
    for (const BundleFile& file : bundleFiles()) {
        const QString path = QString::fromStdString(file.path);
        const QResource resource(path);
        ASSERT_TRUE(resource.isValid()) << file.path;
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression) << file.path;
        if (file.size.isEmpty())
            continue;
        const QImage image(path);
        EXPECT_EQ(image.size(), file.size) << file.path;
        EXPECT_TRUE(image.hasAlphaChannel()) << file.path;
    }
}

TEST_F(SharedResources, EachPointerPictureIsDrawnOnItsHotSpotAndTransparentAround)
{
    for (const app_elements::CursorPicture& cursor : app_elements::cCursorPictures) {
        const QImage image(QString(":/shared_app_elements/res/%1.png").arg(cursor.shape));
        ASSERT_EQ(image.size(), QSize(32, 32)) << cursor.shape;
        EXPECT_GE(qAlpha(image.pixel(cursor.hotX, cursor.hotY)), 128) << cursor.shape;
        EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0) << cursor.shape;
        EXPECT_EQ(qAlpha(image.pixel(31, 0)), 0) << cursor.shape;
    }
}

QByteArray bundleBytes(const char* path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sum of the file read as big-endian words, which the head table's adjustment makes
// 0xB1B0AFBA in a font whose checksums are right.
quint32 fontFileChecksum(const QByteArray& font)
{
    quint32 sum = 0;
    for (int at = 0; at < font.size(); at += 4) {
        quint32 word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | (at + i < font.size() ? static_cast<quint8>(font[at + i]) : 0u);
        sum += word;
    }
    return sum;
}

// The style sheets and fonts of the interface name the families "Interstate-Light" and
// "Interstate-Bold"; the database must find them as the bundled files, not as a fallback.
TEST_F(SharedResources, TheTwoTypefacesAreALightAndABoldFaceUnderTheFamiliesTheInterfaceNames)
{
    const QByteArray lightFile = bundleBytes(":/fonts/Interstate-Light2.ttf");
    const QByteArray boldFile = bundleBytes(":/fonts/Interstate-Bold2.ttf");
    const QRawFont light(lightFile, 12);
    const QRawFont bold(boldFile, 12);
    ASSERT_TRUE(light.isValid());
    ASSERT_TRUE(bold.isValid());
    EXPECT_EQ(light.familyName(), "Interstate-Light");
    EXPECT_EQ(bold.familyName(), "Interstate-Bold");
    EXPECT_LT(light.weight(), QFont::Bold);
    EXPECT_GE(bold.weight(), QFont::Bold);
    EXPECT_EQ(fontFileChecksum(lightFile), 0xB1B0AFBAu);
    EXPECT_EQ(fontFileChecksum(boldFile), 0xB1B0AFBAu);

    const int lightAdded = QFontDatabase::addApplicationFont(":/fonts/Interstate-Light2.ttf");
    const int boldAdded = QFontDatabase::addApplicationFont(":/fonts/Interstate-Bold2.ttf");
    ASSERT_GE(lightAdded, 0);
    ASSERT_GE(boldAdded, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(lightAdded).value(0), "Interstate-Light");
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(boldAdded).value(0), "Interstate-Bold");
    const QFont text("Interstate-Light", 12), heading("Interstate-Bold", 12);
    EXPECT_EQ(QFontInfo(text).family(), "Interstate-Light");
    EXPECT_FALSE(QFontInfo(text).bold());
    EXPECT_EQ(QFontInfo(heading).family(), "Interstate-Bold");
    EXPECT_EQ(QRawFont::fromFont(text).fontTable("glyf"), light.fontTable("glyf"));
    EXPECT_EQ(QRawFont::fromFont(heading).fontTable("glyf"), bold.fontTable("glyf"))
        << "the heading family asked for at a normal weight is drawn with the bold face";
    QFontDatabase::removeApplicationFont(boldAdded);
    QFontDatabase::removeApplicationFont(lightAdded);
}

TEST_F(SharedResources, AfterTheReleaseNoFileOfTheBundleIsFound)
{
    ASSERT_TRUE(QImage(":/shared_app_elements/res/label_info.png").size() == QSize(64, 64));
    EXPECT_EQ(app_elements::ReleaseSharedAppElements(), 1);
    registered = false;
    for (const BundleFile& file : bundleFiles())
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file.path))) << file.path;
    EXPECT_TRUE(QImage(":/shared_app_elements/res/label_info.png").isNull());
}

} // namespace
