// Painting a metafile when the placeholder picture breaks off: this program's
// "assets/Pause.jpg" holds the first half of a JPEG file, so its lower rows were never read.
#include "graphic/Bitmap.h"
#include "graphic/BitmapFiles.h"
#include "graphic/Emf.h"
#include "support/AssetsFolder.h"

#include <gtest/gtest.h>

#include <string>

TEST(EmfPainting, DrawsNothingFromADamagedPlaceholder)
{
    test_support::AssetsFolder folder;
    const std::string path = folder.asset("Pause.jpg");
    hx::Bitmap picture(64, 64, false);
    for (uint32_t i = 0; i < 64 * 64; ++i)
        picture.pixels()[i] = i * 2654435761u >> 8; // busy, so that most of the file is scan data
    ASSERT_EQ(hx::SaveJPGFile(picture, path), hx::NoError);
    const std::string whole = test_support::readFile(path);
    test_support::writeFile(path, whole.substr(0, whole.size() / 2));

    hx::Bitmap target(20, 10, true, 0xFF010203);
    EXPECT_FALSE(hx::Emf().BitBlt(target, hx::Point(20, 10), hx::RelativeRectRegion(), true, nullptr));
    hx::Point firstDifference;
    EXPECT_TRUE(target.Equal(hx::Bitmap(20, 10, true, 0xFF010203), firstDifference, nullptr));
}
