// Painting a metafile when there is no placeholder picture: this program's working folder
// has no "assets/Pause.jpg".
#include "graphic/Bitmap.h"
#include "graphic/Emf.h"
#include "support/AssetsFolder.h"

#include <gtest/gtest.h>

TEST(EmfPainting, DrawsNothingWithoutThePlaceholder)
{
    test_support::AssetsFolder folder;
    hx::Bitmap target(20, 10, true, 0xFF010203);
    EXPECT_FALSE(hx::Emf().BitBlt(target, hx::Point(20, 10), hx::RelativeRectRegion(), true, nullptr));
    hx::Point firstDifference;
    EXPECT_TRUE(target.Equal(hx::Bitmap(20, 10, true, 0xFF010203), firstDifference, nullptr));
}
