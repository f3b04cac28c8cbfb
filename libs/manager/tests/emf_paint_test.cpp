// Painting a metafile draws the placeholder picture compiled into the program. Every test runs
// in a working folder that holds decoy pictures under the names a program might look for, so
// that a picture read from the working folder would show.
#include "graphic/Bitmap.h"
#include "graphic/BitmapFiles.h"
#include "graphic/Emf.h"
#include "support/AssetsFolder.h"
#include "support/PlaceholderGolden.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using hx::Bitmap;
using hx::Emf;
using hx::Point;
using hx::Rect;

namespace {

constexpr uint32_t kUntouched = 0xFF123456; // the fourth byte tells it from painted pixels
constexpr uint32_t kDecoy = 0x00FF00FF;
constexpr int kPictureWidth = 128, kPictureHeight = 72;

bool painted(uint32_t pixel) { return pixel != kUntouched; }

struct Target {
    Target(int width, int height, Point origin) : bitmap(width, height, true, kUntouched)
    {
        bitmap.PushState();
        bitmap.SetOrigin(origin);
    }
    // The smallest rectangle holding every painted pixel.
    Rect paintedBox() const
    {
        Rect box;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                if (painted(bitmap.getPixel(Point(x, y))))
                    box = box.boundingRect(Rect(x, y, x + 1, y + 1));
        return box;
    }
    Bitmap bitmap;
};

bool paint(Bitmap& target, Point size)
{
    Emf emf;
    return emf.BitBlt(target, size, hx::RelativeRectRegion(), false, nullptr);
}

class EmfPainting : public ::testing::Test {
protected:
    EmfPainting()
    {
        const Bitmap decoy(kPictureWidth, kPictureHeight, false, kDecoy);
        for (const char* name : {"Pause.jpg", "Pause.bmp", "Pause.png"})
            EXPECT_EQ(hx::SaveBMPFile(decoy, mFolder.asset(name)), hx::NoError);
        EXPECT_EQ(hx::SaveBMPFile(decoy, mFolder.asset("../Pause.bmp")), hx::NoError);
    }

    test_support::AssetsFolder mFolder;
};

} // namespace

TEST_F(EmfPainting, ScalesTheProgramsPictureOverTheSizeAtTheOrigin)
{
    Target target(300, 200, Point(10, 20));
    EXPECT_FALSE(paint(target.bitmap, Point(2 * kPictureWidth, 2 * kPictureHeight)));

    const SmartPtr<Bitmap> golden = test_support::placeholderScaled(2);
    ASSERT_EQ(golden->size(), Point(2 * kPictureWidth, 2 * kPictureHeight));
    const Rect area(10, 20, 10 + golden->width(), 20 + golden->height());
    for (int y = 0; y < target.bitmap.height(); ++y)
        for (int x = 0; x < target.bitmap.width(); ++x) {
            const uint32_t pixel = target.bitmap.getPixel(Point(x, y));
            const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
            ASSERT_EQ(pixel, inside ? golden->getPixel(Point(x - 10, y - 20)) : kUntouched);
        }
}

TEST_F(EmfPainting, StaysInsideTheTarget)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        const char* name;
        Point origin;
        Point size;
        Rect expected;
    } cases[] = {
        {"origin above and left of the target", Point(-8, -4), Point(32, 16), Rect(0, 0, 24, 12)},
        {"size beyond the target", Point(30, 10), Point(500, 500), Rect(30, 10, 40, 30)},
        {"the picture's own size", Point(0, 0), Point(kPictureWidth, kPictureHeight), Rect(0, 0, 40, 30)},
        {"no width", Point(0, 0), Point(0, 10), Rect()},
        {"negative size", Point(20, 20), Point(-5, -5), Rect()},
        {"origin at the coordinate limit", Point(kMax - 4, kMax - 4), Point(kMax, kMax), Rect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(40, 30, c.origin);
        EXPECT_FALSE(paint(target.bitmap, c.size));
        EXPECT_EQ(target.paintedBox(), c.expected);
    }
}

TEST_F(EmfPainting, PicturesAreReadOnlyFromTheProgramsResources)
{
    Target registration(1, 1, Point(0, 0)); // the first paint registers the program's pictures
    paint(registration.bitmap, Point(1, 1));

    const struct {
        const char* what;
        std::string path;
        hx::ErrorID expected;
        Point size;
    } cases[] = {
        {"the placeholder", Emf::kPlaceholderResource, hx::NoError, Point(kPictureWidth, kPictureHeight)},
        {"a picture the program lacks", ":/manager/Missing.bmp", hx::hx_CouldNotOpenFile, Point()},
        {"a file in the working folder", "assets/Pause.bmp", hx::hx_WrongParameter, Point()},
        {"a file by its full path", mFolder.asset("Pause.bmp"), hx::hx_WrongParameter, Point()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap picture;
        EXPECT_EQ(hx::LoadBMPResource(picture, c.path, 1, 1, false), c.expected);
        EXPECT_EQ(picture.size(), c.size);
    }
}
