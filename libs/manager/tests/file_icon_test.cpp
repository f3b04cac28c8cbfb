/*
 * Checks that file and process icons resolve to one shared standard icon, which can be found by
 * name and number while a reference to it lives. Its two images, 16x16 and 32x32, are black unless
 * bitmap files lie in an assets folder below the working directory. Because those bitmaps load
 * once per process, the case that supplies them runs in a child, while the others expect the icon
 * without them.
 */
#include "io/Icon.h"

#include "graphic/Bitmap.h"
#include "graphic/BitmapFiles.h"
#include "io/Path.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

using namespace hx;
using namespace hx::io;
using test_support::TempFolder;

TEST(FileIconTest, EqualIconsExistOnceWhileReferenced)
{
    SmartPtr<Icon> first = Icon::Create(Path("/some/file.txt", true));
    SmartPtr<Icon> second = Icon::Create("/another/program");
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(Icon::Find("standard", 0).get(), first.get());
    // The number is kept rather than the pointer, since a new icon may be allocated at the freed
    // one's address.
    const int32_t serial = first->serial();
    first.reset();
    second.reset();
    EXPECT_FALSE(Icon::Find("standard", 0));
    const SmartPtr<Icon> third = Icon::Create("/some/file.txt");
    EXPECT_NE(third->serial(), serial);
}

TEST(FileIconTest, WithoutAssetFilesTheIconHasTwoBlackImages)
{
    const SmartPtr<Icon> icon = Icon::Create("/no/assets/here");
    ASSERT_EQ(icon->imageCount(), 2u);
    EXPECT_EQ(icon->GetIconSize(0), Point(16, 16));
    EXPECT_EQ(icon->GetIconSize(1), Point(32, 32));
    EXPECT_EQ(icon->GetIconBmp(0).length(), 16u * 16u * 4u);
    EXPECT_EQ(icon->GetIconBmp(1).length(), 32u * 32u * 4u);
    // The hash covers the 32x32 image alone.
    EXPECT_EQ(icon->hash(), icon->GetIconBmp(1).crc16());
    EXPECT_EQ(icon->name(), "standard");
    EXPECT_EQ(icon->number(), 0);
}

namespace {

// True when the standard icon, made in a folder holding the asset files, shows their pixels.
bool iconShowsTheAssets(const TempFolder& folder)
{
    Bitmap large(32, 32, false, 0x00123456);
    // A file of another size still gives an image of the icon's size.
    Bitmap odd(20, 8, false, 0x00777777);
    if (mkdir((folder / "assets").c_str(), 0700) != 0 ||
        SaveBMPFile(large, folder / "assets/StandardFileIcon32x32.bmp") != NoError ||
        SaveBMPFile(odd, folder / "assets/StandardFileIcon16x16.bmp") != NoError || chdir(folder.path().c_str()) != 0)
        return false;
    const SmartPtr<Icon> icon = Icon::Create("/any/file");

    mem::MemoryAtomList expected;
    large.BitBlt(expected, Rect(0, 0, 32, 32));
    uint32_t corner = 0;
    uint32_t belowTheFile = 0;
    icon->GetIconBmp(0).copy_front(&corner, 4);
    mem::MemoryAtomList lastRow(icon->GetIconBmp(0));
    // Skips 15 rows of 16 pixels at 4 bytes, 960 of 1024 bytes, to reach the last row. The file
    // has only 8 rows, so row 15 must be zero, while the corner pixel comes from the file.
    lastRow.pop_front(15 * 16 * 4);
    lastRow.copy_front(&belowTheFile, 4);
    return mem::MemoryAtomList::compare(icon->GetIconBmp(1), expected, nullptr) == 0 &&
           icon->GetIconBmp(0).length() == 16u * 16u * 4u && corner == 0x00777777u && belowTheFile == 0;
}

} // namespace

TEST(FileIconTest, AssetFilesGiveTheIconItsPixels)
{
    // The standard bitmaps are loaded once per process: a freshly started child process sees
    // the folder with the assets first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto runInChild = [] {
        bool shown = false;
        {
            // std::exit destroys no automatic objects, so the folder needs this inner scope to be
            // removed.
            TempFolder folder;
            shown = iconShowsTheAssets(folder);
            // chdir stands first so that it runs even after a failure: the child leaves the folder
            // before its removal.
            shown = chdir("/") == 0 && shown;
        }
        std::exit(shown ? 0 : 1);
    };
    EXPECT_EXIT(runInChild(), testing::ExitedWithCode(0), "");
}

TEST(FileIconTest, ProcessIcons)
{
    // Linux process ids stay far below INT_MAX, so no process can have this one.
    EXPECT_FALSE(Icon::Create(static_cast<long>(INT_MAX)));
    const SmartPtr<Icon> own = Icon::Create(static_cast<long>(getpid()));
    ASSERT_TRUE(own);
    EXPECT_EQ(own.get(), Icon::Create("/x").get());
}

TEST(FileIconTest, IconsDyingOnOneThreadAreNeverHandedOutOnAnother)
{
    // A failed ASSERT returns from this lambda only, so the join below is still reached.
    const auto createAndDrop = [] {
        for (int i = 0; i < 3000; ++i) {
            SmartPtr<Icon> icon = Icon::Create("/file");
            ASSERT_TRUE(icon);
            ASSERT_EQ(icon->imageCount(), 2u);
            const SmartPtr<Icon> found = Icon::Find("standard", 0);
            ASSERT_TRUE(!found || found->name() == "standard");
        }
    };
    std::thread other(createAndDrop);
    createAndDrop();
    other.join();
    // With both threads done, a hit here would mean a leaked reference or a stale entry.
    EXPECT_FALSE(Icon::Find("standard", 0));
}

TEST(FileIconTest, PathKeepsItsIconUntilItChanges)
{
    Path path("/some/file.txt", true);
    const SmartPtr<Icon> icon = path.GetIcon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(path.GetIcon().get(), icon.get());
    EXPECT_EQ(Path(path).GetIcon().get(), icon.get());
    path.Set("/other/file.txt", true);
    EXPECT_EQ(path.GetIcon().get(), icon.get()); // made anew: the standard icon is shared
}
