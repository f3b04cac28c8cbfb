// The resource bundle "shared_app_elements": reachable between its registration and release,
// stored uncompressed, with the sizes the dialogs and the remote pointer rely on.

#include "app_elements/CursorPictures.h"
#include "app_elements/SharedAppElements.h"
#include "support/OffscreenQt.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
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

TEST_F(SharedResources, TheTwoTypefacesAreALightAndABoldFaceOfAFamilyTheDatabaseNames)
{
    const QRawFont light(bundleBytes(":/fonts/Interstate-Light2.ttf"), 12);
    const QRawFont bold(bundleBytes(":/fonts/Interstate-Bold2.ttf"), 12);
    ASSERT_TRUE(light.isValid());
    ASSERT_TRUE(bold.isValid());
    EXPECT_LT(light.weight(), QFont::Bold);
    EXPECT_GE(bold.weight(), QFont::Bold);

    const int added = QFontDatabase::addApplicationFont(":/fonts/Interstate-Bold2.ttf");
    ASSERT_GE(added, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(added).value(0), bold.familyName());
    QFontDatabase::removeApplicationFont(added);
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
