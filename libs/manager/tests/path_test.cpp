/*
 * Pins down how a path is parsed, edited, made canonical, related to another path and written as
 * bytes, together with the text helpers and the temporary names. Most cases work on text alone,
 * but a relative path is resolved against the working folder, so two tests change that folder and
 * must change it back. The private temporary folder is likewise shared by the whole process: it is
 * made on demand and removed by Exit, which the tests call to start or end with none.
 */
#include "io/Path.h"
#include "mem/MemoryAtomList.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using hx::io::Path;

namespace {

// One row: the text to parse, whether its last component is a file, and the two canonical forms
// expected, with and without the final separator.
struct CanonicalCase {
    const char* text;
    bool isFile;
    const char* canonical;
    const char* withoutSeparator;
};

class CanonicalForms : public testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalForms, CollapseDotsAndDoubledSeparators)
{
    const auto& c = GetParam();
    Path path(c.text, c.isFile);
    EXPECT_EQ(path.GetCanonicalPath(), c.canonical);
    EXPECT_EQ(path.GetCanonicalPath_wo_Separator(), c.withoutSeparator);
}

// In "/a/b/../c/./d" the ".." takes "b" away and the "." vanishes, which leaves "/a/c/d/". A ".."
// at the root has nothing to take away and is dropped. Names that merely begin with dots, such as
// "..b", stay. The root keeps its separator in both forms, and a file path that ends in a dot
// component comes out as a folder.
INSTANTIATE_TEST_SUITE_P(Path, CanonicalForms,
                         testing::Values(CanonicalCase{"/a/b/../c/./d", false, "/a/c/d/", "/a/c/d"},
                                         CanonicalCase{"/../x", false, "/x/", "/x"},
                                         CanonicalCase{"/a//b", false, "/a/b/", "/a/b"},
                                         CanonicalCase{"/", false, "/", "/"},
                                         CanonicalCase{"/tmp/x", true, "/tmp/x", "/tmp/x"},
                                         CanonicalCase{"/tmp/.", true, "/tmp/", "/tmp"},
                                         CanonicalCase{"/a/.lock/..b", false, "/a/.lock/..b/", "/a/.lock/..b"},
                                         CanonicalCase{"/a/b/..", true, "/a/", "/a"}));

// Each folder component carries its own "/", so joining the components gives the path back, and a
// missing final separator is added for a folder but not for a file.
TEST(Path, ParsingKeepsSeparatorsOnComponents)
{
    Path folder("/a/b", false);
    EXPECT_EQ(folder.getPath(), "/a/b/");
    EXPECT_TRUE(folder.CheckPathFormat());
    Path file("rel/f.txt", true);
    EXPECT_FALSE(file.isAbsolute());
    EXPECT_EQ(file.getPath(), "rel/f.txt");
    EXPECT_EQ(file.back(), "f.txt");
    EXPECT_EQ(file.GetDirectory(), "rel/");
    EXPECT_TRUE(Path::CheckPathFormat(""));
    EXPECT_TRUE(Path::CheckPathFormat("/a/b/"));
}

TEST(Path, FileNameParts)
{
    EXPECT_EQ(Path("/a/b/", false).GetFile(), "b");
    Path archive("/x/archive.tar.gz", true);
    EXPECT_EQ(archive.GetEnding(), "gz");
    EXPECT_EQ(archive.GetFile_woEnding(), "archive.tar");
    EXPECT_EQ(Path("/x/README", true).GetEnding(), "");
    EXPECT_EQ(Path("/x/README", true).GetFile_woEnding(), "README");
    // The ending starts at the last dot, here the first character, so nothing is left in front of
    // it.
    EXPECT_EQ(Path("/x/.profile", true).GetFile_woEnding(), "");
    EXPECT_EQ(Path().GetFile(), "");
    EXPECT_FALSE(Path("/a", false).isUNC());
}

TEST(Path, ComponentOperations)
{
    Path file("/a/b.txt", true);
    EXPECT_EQ(file.PopBack(), "b.txt");
    // With the file name popped, the last component left is a folder, so the path changes its kind
    // as well.
    EXPECT_FALSE(file.isFile());
    EXPECT_EQ(file.getPath(), "/a/");
    EXPECT_EQ(Path().PopBack(), "");

    Path folder("/a", false);
    // An empty name adds no component; otherwise a doubled separator would show up in the result
    // below.
    folder.AppendDir("");
    folder.AppendDir("b");
    folder.AppendDir("c.txt", true);
    EXPECT_EQ(folder.getPath(), "/a/b/c.txt");
    folder.SetFile("d.txt");
    EXPECT_EQ(folder.getPath(), "/a/b/d.txt");

    Path base("/root", false);
    base.AppendPath(Path("x/y.bin", true));
    EXPECT_EQ(base.getPath(), "/root/x/y.bin");
    // The joined path takes its kind from the appended one: a folder followed by a file path is a
    // file path.
    EXPECT_TRUE(base.isFile());
    EXPECT_TRUE(base.CheckPathFormat());
    Path former("/a/f", true);
    former.AppendPath(Path());
    EXPECT_EQ(former.getPath(), "/a/f/"); // now a folder path: its last component ends with "/"

    Path empty;
    EXPECT_EQ(empty.GetParent().getPath(), "");
    EXPECT_EQ(Path("/a/b/c", true).GetParent().getPath(), "/a/b/");
}

// A file component has no separator at its end, so one has to be added before the next name;
// without it the result would read "/a/f.txtx/".
TEST(Path, AppendingBehindAFileKeepsComponentsSeparated)
{
    Path path("/a/f.txt", true);
    path.AppendDir("x");
    EXPECT_EQ(path.getPath(), "/a/f.txt/x/");
}

struct RelativeCase {
    const char* from;
    bool fromIsFile;
    const char* to;
    bool toIsFile;
    const char* expected;
};

class RelativePaths : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativePaths, StepUpThenDown)
{
    const auto& c = GetParam();
    // Filled beforehand, so that a result appended to the old text instead of replacing it fails
    // the comparison.
    std::string out = "stale";
    EXPECT_EQ(Path(c.from, c.fromIsFile).GetRelativePathTo(Path(c.to, c.toIsFile), out), hx::NoError);
    EXPECT_EQ(out, c.expected);
}

// From "/a/b/" to "/a/c/f.txt" the common part is "/a/"; the one folder left, "b", gives one
// "../", and "c/f.txt" follows. A file at the start counts as no step, so "/a/x.txt" to "/a/y.txt"
// is just "y.txt".
INSTANTIATE_TEST_SUITE_P(Path, RelativePaths,
                         testing::Values(RelativeCase{"/a/b/", false, "/a/c/f.txt", true, "../c/f.txt"},
                                         RelativeCase{"/a/", false, "/a/b/c/", false, "b/c/"},
                                         RelativeCase{"/a/x.txt", true, "/a/y.txt", true, "y.txt"},
                                         RelativeCase{"/a/b/c/", false, "/a/", false, "../../"}));

TEST(Path, RelativePathAcrossPrefixesIsRefused)
{
    std::string out = "stale";
    // A relative path stays relative only while the working folder cannot be read.
    Path relative("a/b", false);
    char here[4096];
    // Read before the change, because the working folder cannot be asked for once it has been
    // removed.
    ASSERT_TRUE(getcwd(here, sizeof here));
    test_support::TempFolder folder;
    std::string gone = folder / "gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    out = "stale";
    EXPECT_EQ(Path("/a/", false).GetRelativePathTo(relative, out), hx::hx_WrongParameter);
    // A refusal also empties the output, so a caller never goes on with the earlier text.
    EXPECT_EQ(out, "");
    // With the working folder removed a relative path stays relative instead of recursing.
    EXPECT_EQ(relative.GetCanonicalPath(), "a/b/");
    // The working folder belongs to the whole process, so later tests need the old one back.
    ASSERT_EQ(chdir(here), 0);
}

TEST(Path, RelativePathResolvesAgainstDeepWorkingFolder)
{
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    test_support::TempFolder folder;
    std::string deep = folder.path();
    for (int i = 0; i < 12; ++i) {
        // Twelve levels of 41 characters add 492 to the length, well over the 255 asserted below,
        // while each single name stays at 40.
        deep += "/" + std::string(40, static_cast<char>('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_GT(deep.size(), 255u);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    EXPECT_EQ(Path::GetWorkingDirectory().getPath(), deep + "/");
    EXPECT_EQ(Path("x/../y", false).GetCanonicalPath(), deep + "/y/");
    // An empty path resolves to the working folder itself.
    EXPECT_EQ(Path().GetCanonicalPath(), deep + "/");
    ASSERT_EQ(chdir(here), 0);
}

TEST(Path, TextHelpers)
{
    EXPECT_EQ(hx::io::unifyPath("C:\\dir\\\\f"), "C:/dir/f");
    EXPECT_EQ(hx::io::unifyPath("scheme://host//x"), "scheme://host/x");
    // Blanks and quotes around the text go, while the double separator in front of a server name
    // stays.
    EXPECT_EQ(hx::io::unifyPath(" '//srv//share' "), "//srv/share");
    // A long run of separators (as a crafted update description's macros can make) folds in
    // one pass; replacing one pair at a time took seconds for this one.
    EXPECT_EQ(hx::io::unifyPath(std::string(200000, '/') + "x"), "///x");
    // Text that merely looks like a macro is a folder name like any other.
    EXPECT_EQ(hx::io::unifyPath("/data/$(authority)//x"), "/data/$(authority)/x");
    EXPECT_EQ(hx::io::unifyPath("http:////x//y"), "http:///x/y");
    // The first two characters take no part in the folding, so the pair that begins at the second
    // one survives and just the later pair shrinks.
    EXPECT_EQ(hx::io::unifyPath("a//b//c"), "a//b/c");
    // A ":/" alone is no "://": a file URL of that form keeps its path and names no host.
    EXPECT_EQ(hx::io::unifyPath("file:/x//y"), "file:/x/y");
    EXPECT_EQ(hx::io::splitPath("a/b/c.txt"), std::make_pair(std::string("a/b/"), std::string("c.txt")));
    EXPECT_EQ(hx::io::splitPath("c.txt"), std::make_pair(std::string(), std::string("c.txt")));
    // The root separator is lost here: "/c.txt" and "c.txt" split into the same pair, so the
    // result cannot tell a rooted name from a bare one.
    EXPECT_EQ(hx::io::splitPath("/c.txt"), std::make_pair(std::string(), std::string("c.txt")));

    std::string wildcard = "/a/b/*.txt";
    Path::removeAsterixWildcardFromPathEnd(wildcard);
    EXPECT_EQ(wildcard, "/a/b/");
    std::string plain = "/a/b";
    Path::removeAsterixWildcardFromPathEnd(plain);
    EXPECT_EQ(plain, "/a/b");
    EXPECT_TRUE(Path::FileEqualsWildcard("report.txt", "*.txt"));
    // The text is made canonical too, not merely shortened: the "." component disappears along
    // with the final separator.
    EXPECT_EQ(Path::StripFinalSeparator("/a/./b/"), "/a/b");
    EXPECT_EQ(Path::StripFinalSeparator("/a/b"), "/a/b");
    // Stored in canonical form in a static member, so the name remains set for whatever runs later
    // in the process.
    Path::setLogFileName("/var/log/../x.log");
    EXPECT_EQ(Path::mLogFileName, "/var/x.log");
}

TEST(Path, QtStringHelpers)
{
    QString text = "dir\\";
    hx::io::removeTrailingSeperator(text);
    EXPECT_EQ(text, "dir");
    hx::io::addTrailingSeperator(text);
    EXPECT_EQ(text, "dir/");
    QString pattern = "a/*";
    EXPECT_TRUE(hx::io::endsWithAsteriksAndRemoveIt(pattern));
    EXPECT_EQ(pattern, "a/");
    // The first call removed the asterisk and left the separator, so a second call finds nothing
    // to remove.
    EXPECT_FALSE(hx::io::endsWithAsteriksAndRemoveIt(pattern));
    EXPECT_EQ(hx::io::lastPathPart("/x/y/"), "y");
    EXPECT_EQ(hx::io::lastPathPart("c:\\x\\z"), "z");
    EXPECT_EQ(hx::io::lastPathPart("name"), "name");
}

// Under a umask that takes the owner's own bits (277) the private temporary folder was 0500, and
// the files of a user who is no root (the SSH key among them) could not be made in it.
TEST(Path, ThePrivateTemporaryFolderIsTheOwnersToWriteWhateverTheUmask)
{
    // Drops a folder made earlier; one that already existed would be handed out again and the
    // umask would have no effect on it.
    Path::Exit();
    // A mode of 0700 under this mask gives 0700 & ~0277 = 0500. The mask applies to the whole
    // process, so it is put back before the first assertion can leave the test.
    const mode_t saved = ::umask(0277);
    const std::string folder = Path::GetPrivateTempDirectory();
    ::umask(saved);
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    // The separator is taken off because lstat follows a symbolic link whose name ends in "/";
    // without it, a link in place of the folder would be reported as a link.
    ASSERT_EQ(lstat(Path(folder, false).GetCanonicalPath_wo_Separator().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Path::Exit();
}

TEST(Path, TemporaryNamesLieInAPrivateFolder)
{
    std::string name = Path::GetTemporaryFileName();
    std::string folder = Path::GetPrivateTempDirectory();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(name.compare(0, folder.size(), folder), 0);
    std::string uid = name.substr(folder.size());
    // 36 characters in groups of 8-4-4-4-12, plus the 4 of ".tmp". Indexes 14 and 19 open the
    // third and fourth group and hold fixed characters.
    ASSERT_EQ(uid.size(), 36u + 4u);
    EXPECT_EQ(uid.substr(36), ".tmp");
    EXPECT_EQ(uid[14], '4');
    EXPECT_EQ(uid[19], 'y');
    for (size_t dash : {8u, 13u, 18u, 23u})
        EXPECT_EQ(uid[dash], '-');
    struct stat st {};
    ASSERT_EQ(lstat(Path(folder, false).GetCanonicalPath_wo_Separator().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_NE(Path::GetTemporaryFileName(), name);
    EXPECT_EQ(Path::GetTemporaryPathName().back(), '/');
    Path::Exit();
    EXPECT_NE(lstat(Path(folder, false).GetCanonicalPath_wo_Separator().c_str(), &st), 0);
}

} // namespace

TEST(PathByteForm, RoundTripsAndRefusesTruncatedForms)
{
    hx::mem::MemoryAtomList buffer;
    hx::io::Path("/var/lib/melko/file.txt", true).serialize(buffer);
    hx::io::Path("/var/lib/melko/", false).serialize(buffer);
    hx::io::Path first;
    hx::io::Path second;
    ASSERT_EQ(first.deserialize(buffer), hx::NoError);
    // Works only if the first read took exactly its own bytes, as both forms lie in the buffer
    // without anything between them.
    ASSERT_EQ(second.deserialize(buffer), hx::NoError);
    EXPECT_TRUE(first.isFile());
    EXPECT_EQ(first.GetFile(), "file.txt");
    EXPECT_FALSE(second.isFile());
    EXPECT_TRUE(buffer.empty());

    hx::mem::MemoryAtomList truncated;
    hx::io::Path("/a/b", true).serialize(truncated);
    truncated.pop_back(1);
    const uint32_t before = truncated.length();
    hx::io::Path untouched("/keep", true);
    EXPECT_EQ(untouched.deserialize(truncated), hx::sl_DataContentError);
    // A refused form consumes nothing and leaves the target path as it was, so both the buffer and
    // the object can still be used.
    EXPECT_EQ(truncated.length(), before);
    EXPECT_EQ(untouched.GetFile(), "keep");
}
