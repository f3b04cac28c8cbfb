// Painting a metafile draws the placeholder picture. Every test of this program paints the
// same one: before the first test the working folder becomes a fresh folder holding
// "assets/Pause.jpg", a picture whose left half is kLeft and whose right half is kRight.
#include "graphic/Bitmap.h"
#include "graphic/BitmapFiles.h"
#include "graphic/Emf.h"
#include "support/AssetsFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>

using hx::Bitmap;
using hx::Emf;
using hx::Point;
using hx::Rect;

namespace {

constexpr uint32_t kLeft = 0x00C8283C;
constexpr uint32_t kRight = 0x001E5ADC;
constexpr uint32_t kUntouched = 0xFF123456; // the fourth byte tells it from painted pixels
constexpr int kPictureWidth = 32, kPictureHeight = 16;

class PlaceholderFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        mFolder = std::make_unique<test_support::AssetsFolder>();
        Bitmap picture(kPictureWidth, kPictureHeight, false, kLeft);
        picture.FillRect(Rect(kPictureWidth / 2, 0, kPictureWidth, kPictureHeight), kRight);
        ASSERT_EQ(hx::SaveJPGFile(picture, mFolder->asset("Pause.jpg")), hx::NoError);
    }
    void TearDown() override { mFolder.reset(); }

private:
    std::unique_ptr<test_support::AssetsFolder> mFolder;
};

const auto* const gPlaceholderFolder = ::testing::AddGlobalTestEnvironment(new PlaceholderFolder);

// JPEG blurs colours a little, most at the edge between the halves.
bool near(uint32_t pixel, uint32_t colour)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 12)
            return false;
    return (pixel >> 24) == 0;
}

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

} // namespace

TEST(EmfPainting, ScalesThePlaceholderOverTheSizeAtTheOrigin)
{
    Target target(100, 80, Point(10, 20));
    EXPECT_FALSE(paint(target.bitmap, Point(64, 32)));

    // Twice the picture's size: source column s lands on columns 10 + 2s and 11 + 2s.
    const Rect area(10, 20, 74, 52);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint32_t pixel = target.bitmap.getPixel(Point(x, y));
            const bool inside = area.intersection(Rect(x, y, x + 1, y + 1)) == Rect(x, y, x + 1, y + 1);
            SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
            ASSERT_EQ(painted(pixel), inside);
            if (inside && x < 38) {
                ASSERT_TRUE(near(pixel, kLeft));
            }
            if (inside && x >= 46) {
                ASSERT_TRUE(near(pixel, kRight));
            }
        }
}

TEST(EmfPainting, StaysInsideTheTarget)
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
        {"the picture's own size", Point(0, 0), Point(kPictureWidth, kPictureHeight), Rect(0, 0, 32, 16)},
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
