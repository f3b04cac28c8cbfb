// The tools for regions, points, default pictures, scaled and numbered pixmaps and the layout
// trace; the monitors are tested under an X server of their own (monitors_test.cpp).

#include "app_elements/SharedAppElements.h"
#include "support/FileLog.h"
#include "support/OffscreenQt.h"
#include "support/TempFolder.h"
#include "tools/DefaultPictures.h"
#include "tools/Fonts.h"
#include "tools/LayoutTrace.h"
#include "tools/Pixmaps.h"
#include "tools/PointsAndRects.h"
#include "tools/Regions.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ScreenToolsRegions, ARectangleConvertsWithItsExclusiveEdgesShiftedAndBack)
{
    const hx::Region region(hx::Rect(10, 20, 30, 40));
    const QRegion converted = tools::Region2QRegion(region);
    ASSERT_EQ(converted.rectCount(), 1);
    EXPECT_EQ(converted.boundingRect(), QRect(QPoint(10, 20), QPoint(29, 39)));
    EXPECT_TRUE(tools::QRegion2Region(converted).equals(region));
}

TEST(ScreenToolsRegions, AnAreaOfSeveralBoxesKeepsItsPixelsBothWays)
{
    // an L: two bands, the lower one wider, and a detached square
    hx::Region region(hx::Rect(0, 0, 10, 5));
    region.AddRect(hx::Rect(0, 5, 20, 8));
    region.AddRect(hx::Rect(-50, -40, -45, -35));
    const QRegion converted = tools::Region2QRegion(region);
    EXPECT_EQ(converted, QRegion(0, 0, 10, 5) + QRegion(0, 5, 20, 3) + QRegion(-50, -40, 5, 5));
    EXPECT_TRUE(tools::QRegion2Region(converted).equals(region));
    EXPECT_TRUE(tools::Region2QRegion(hx::Region()).isEmpty());
    EXPECT_TRUE(tools::QRegion2Region(QRegion()).IsEmpty());
}

TEST(ScreenToolsPoints, SelectNearestTakesTheFirstCandidateOnlyWhenItIsStrictlyNearer)
{
    struct Case {
        QPoint reference, a, b, expected;
    };
    const Case cases[] = {
        {{0, 0}, {3, 4}, {-4, -3}, {-4, -3}}, // equal distances: the third argument
        {{0, 0}, {3, 3}, {4, 3}, {3, 3}},
        {{10, 10}, {20, 20}, {9, 9}, {9, 9}},
        {{-5, -5}, {-6, -4}, {-5, -7}, {-5, -7}}, // 2 and 2 again
        // differences beyond 31 bits are still measured, not wrapped into negative numbers
        {{-2000000000, 0}, {2000000000, 0}, {-2000000000, 5}, {-2000000000, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tools::selectNearest(c.reference, c.a, c.b), c.expected)
            << c.reference.x() << "," << c.reference.y() << " a " << c.a.x() << "," << c.a.y();
    EXPECT_EQ(tools::manhattanDistance({-2000000000, 0}, {2000000000, 0}), 4000000000u);
    EXPECT_EQ(tools::enlarge(QRect(10, 10, 5, 5), 3), QRect(7, 7, 11, 11));
}

TEST(ScreenToolsDefaultPictures, LinksNameTheFixedFilesOverHttp)
{
    struct Case {
        QUrl link;
        const char* file;
    };
    const Case cases[] = {
        {tools::createLinkForDefaultSupporterImage(QString()), "supporter_logo.png"},
        {tools::createLinkForDefaultSupporterImage(QStringLiteral("70")), "supporter_logo_70x70.png"},
        {tools::createLinkForDefaultSupporterImage(QStringLiteral("92")), "supporter_logo_92x92.png"},
        {tools::createLinkForDefaultFixedSupporterImage(), "fixed_supporter.png"},
        {tools::createLinkForDefaultCompanyImage(), "firmen_logo.png"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.link.isValid()) << c.file;
        EXPECT_EQ(c.link.scheme(), "http");
        EXPECT_FALSE(c.link.host().isEmpty());
        EXPECT_EQ(c.link.path(), QString("/function-url/product/resources/") + c.file);
    }
}

TEST(ScreenToolsPixmaps, AssignScaledFitsThePictureShownOrElseTheLabelKeepingTheAspect)
{
    test_support::offscreenApplication();
    QPixmap square(100, 100), wide(100, 50);
    square.fill(Qt::red);
    wide.fill(Qt::blue);

    QLabel empty;
    empty.resize(40, 20);
    tools::assignScaled(&empty, &square);
    EXPECT_EQ(empty.pixmap(Qt::ReturnByValue).size(), QSize(20, 20));

    QLabel showing;
    showing.resize(200, 200);
    QPixmap shown(30, 10);
    shown.fill(Qt::green);
    showing.setPixmap(shown);
    tools::assignScaled(&showing, &wide);
    EXPECT_EQ(showing.pixmap(Qt::ReturnByValue).size(), QSize(20, 10));
}

// On a desktop scaled to 200 % a picture is scaled into the label's device pixels, so that its
// detail shows: into logical pixels it came out half as fine and the painter doubled it. The
// scale is the Qt application's, so the check runs in a process of its own.
TEST(ScreenToolsPixmaps, OnAScaledDesktopAPictureIsScaledIntoTheLabelsDevicePixels)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("QT_SCALE_FACTOR", "2");
            test_support::offscreenApplication();
            QLabel label;
            label.resize(32, 32);
            QPixmap picture(128, 128);
            picture.fill(Qt::red);
            tools::assignScaled(&label, &picture);
            const QPixmap shown = label.pixmap(Qt::ReturnByValue);
            const bool fine = label.devicePixelRatioF() == 2.0 && shown.size() == QSize(64, 64) &&
                              shown.devicePixelRatio() == 2.0;
            // a second picture takes the place of the first one, not its device size
            tools::assignScaled(&label, &picture);
            const bool kept = label.pixmap(Qt::ReturnByValue).size() == QSize(64, 64);
            std::_Exit(fine && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The orange dot of the trays' unread badge, as a fixture larger than the badge.
QPixmap badgeSource()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 130, 0));
    painter.drawEllipse(QPointF(32, 32), 30, 30);
    painter.end();
    return QPixmap::fromImage(image);
}

QImage badgeImageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

int badgeWhitePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200;
    return count;
}

TEST(ScreenToolsPixmaps, ANumberAboveZeroIsWrittenAndOneAboveTheMaximumBecomesAStar)
{
    test_support::offscreenApplication();
    const tools::PixmapWithNumber badge(badgeSource(), QSize(30, 30), 6, 8, 99);
    EXPECT_TRUE(badge.isNull()) << "the pixmap part itself stays empty";

    const QImage plain = badgeImageOf(badgeSource().scaled(30, 30, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    EXPECT_EQ(badgeImageOf(badge.withNumber(0)), plain);
    EXPECT_EQ(badgeImageOf(badge.withNumber(-4)), plain);
    EXPECT_EQ(badgeWhitePixels(plain), 0);

    const QImage seven = badgeImageOf(badge.withNumber(7));
    EXPECT_EQ(seven.size(), QSize(30, 30));
    EXPECT_GT(badgeWhitePixels(seven), 5);
    EXPECT_NE(seven, badgeImageOf(badge.withNumber(1)));
    EXPECT_NE(badgeImageOf(badge.withNumber(99)), badgeImageOf(badge.withNumber(100)));
    EXPECT_EQ(badgeImageOf(badge.withNumber(100)), badgeImageOf(badge.withNumber(5000)));
}

TEST(ScreenToolsPixmaps, TheBadgesOfFiveAndOfTooManyMatchTheirGoldenPicture)
{
    test_support::offscreenApplication();
    // Drawn with the interface's bold typeface wherever "Arial" itself is not installed, so that
    // every machine draws the same letters.
    app_elements::InitializeSharedAppElements();
    ASSERT_TRUE(tools::addInterfaceFonts());
    QFont::insertSubstitution("Arial", tools::interfaceFontFamilies().bold);

    const tools::PixmapWithNumber badge(badgeSource(), QSize(30, 30), 6, 8, 99);
    QImage both(60, 30, QImage::Format_ARGB32);
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, badge.withNumber(5));
    painter.drawPixmap(30, 0, badge.withNumber(100));
    painter.end();

    QFont::removeSubstitutions("Arial");
    tools::removeInterfaceFonts();
    app_elements::ReleaseSharedAppElements();

    const QImage golden(MELKO_SAE_TESTS_DIR "/number_badges.png");
    const std::string written = testing::TempDir() + "number_badges.actual.png";
    if (golden.isNull() || golden.convertToFormat(QImage::Format_ARGB32) != both) {
        both.save(QString::fromStdString(written));
        FAIL() << "the badges differ from tests/number_badges.png; drawn now: " << written;
    }
}

TEST(ScreenToolsLayoutTrace, TheGeometryLinesGoToTheLogAndNoTraceFileIsWritten)
{
    test_support::offscreenApplication();
    test_support::TempFolder workingFolder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(workingFolder.path());
    {
        test_support::FileLog log(63);
        const QRect rect(QPoint(3, 4), QPoint(12, 24));
        tools::printRect("panel", &rect);
        tools::printRect("missing", nullptr);
        tools::printSize("%1 box", QSize(7, 8));
        tools::printPos("corner", QPoint(-1, 2));
        QWidget widget;
        widget.setMinimumSize(10, 11);
        widget.setMaximumSize(300, 301);
        widget.setGeometry(5, 6, 120, 80);
        tools::printWidgetGeom("view", &widget);
        log.release();
        const std::string text = log.text();
        for (const char* line : {"panel : x=3 y=4 w=10 h=21", "%1 box w=7 h=8", "corner x=-1 y=2", "view",
                                 "  Pos: x=5 y=6", "  Min: w=10 h=11", "  Max: w=300 h=301", "  Siz: w=120 h=80"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find("missing"), std::string::npos);
        EXPECT_LT(text.find("  Min:"), text.find("  Max:"));
        EXPECT_LT(text.find("  Hin:"), text.find("  Siz:"));
    }
    EXPECT_FALSE(test_support::existsNoFollow(workingFolder / "protokoll_rects.txt"));
    std::filesystem::current_path(previous);
}

} // namespace
