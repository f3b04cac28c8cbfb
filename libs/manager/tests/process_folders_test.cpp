/*
 * Plants folders named after ended and running processes in a temporary folder, has ProcessFolders
 * or Path make a new one, and checks which of the planted ones are left. PrivateTempIn points
 * Path's static directory at the test's own folder; as the whole process shares that value,
 * Path::Exit comes before each change of it. The exit case spans two processes: the outer test
 * reruns this program for PrivateTempFolderChild, and reads the names of the folders made there
 * back from two files.
 */
#include "io/Path.h"
#include "io/unix/ProcessFolders.h"

#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using hx::io::Path;
using hx::io::ProcessFolders;
using test_support::existsNoFollow;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

namespace {

// Carries the shared folder's path to the second process and also marks a run as that process:
// without it the child test skips itself.
const char* const cSharedFolderRole = "MELKO_TEST_SHARED_TEMPORARY_FOLDER";

// The id of a process that has ended and been collected.
pid_t endedProcess()
{
    // The wait is needed as well as the exit: an uncollected child stays a zombie whose id still
    // exists, so it could pass for a running process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A folder as a killed process leaves it: 0700, with a copy of a key and a folder of its own.
std::string plantFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
    writeFile(path + "/key", "secret");
    ::mkdir((path + "/inner").c_str(), 0700);
    // With a filled folder inside, only a removal that goes all the way down can succeed.
    writeFile(path + "/inner/key", "secret");
    return path;
}

// The private temporary folder is made in the given folder while the object lives.
class PrivateTempIn {
public:
    explicit PrivateTempIn(const std::string& folder) : mSaved(Path::mTempDirectory)
    {
        Path::Exit();
        Path::mTempDirectory = folder + "/";
    }
    ~PrivateTempIn()
    {
        Path::Exit();
        Path::mTempDirectory = mSaved;
    }
    // A copy would release Path's folder and put the saved directory back a second time.
    PrivateTempIn(const PrivateTempIn&) = delete;
    PrivateTempIn& operator=(const PrivateTempIn&) = delete;

private:
    std::string mSaved;
};

} // namespace

TEST(ProcessFolders, ANewFolderRemovesOnlyThisUsersFoldersOfEndedProcessesAndNeverThroughALink)
{
    const TempFolder shared;
    const TempFolder elsewhere;
    const std::string prefix = shared / "melko-";
    const std::string ended = std::to_string(endedProcess());
    // The full form: prefix, an ended process's id, a hyphen and six letters or digits. Each entry
    // in the list below departs from it in one point.
    const std::string gone = plantFolder(prefix + ended + "-Ab12Cd");

    struct Kept {
        const char* why;
        std::string path;
    };
    // The parent stands for a running process other than this one. The leading zero matters
    // because 04711 reads as the same number as 4711, though no folder is named that way.
    std::vector<Kept> kept = {
        {"a running process's", plantFolder(prefix + std::to_string(::getppid()) + "-Ab12Cd")},
        {"this process's", plantFolder(prefix + std::to_string(::getpid()) + "-Ab12Cd")},
        {"the private runtime folder's name form", plantFolder(prefix + ended)},
        {"another separator", plantFolder(prefix + ended + "_Ab12Cd")},
        {"more random characters", plantFolder(prefix + ended + "-Ab12Cde")},
        {"fewer random characters", plantFolder(prefix + ended + "-Ab12C")},
        {"a sign among the random characters", plantFolder(prefix + ended + "-Ab.2Cd")},
        {"a leading zero", plantFolder(prefix + "0" + ended + "-Ab12Cd")},
        {"another prefix", plantFolder(shared / ("melko-test-" + ended + "-Ab12Cd"))},
    };
    // The name matches in full, so only being a plain file keeps it.
    const std::string plainFile = prefix + ended + "-File01";
    writeFile(plainFile, "secret");
    kept.push_back({"a file", plainFile});
    const std::string target = plantFolder(elsewhere / "target");
    const std::string link = prefix + ended + "-Link01";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    kept.push_back({"a link", link});
    // The deepest file is checked, as a removal through the link could empty the target and still
    // leave the folder itself.
    kept.push_back({"a link's target", target + "/inner/key"});
    // Only root can give a folder to another user; the tests run as root.
    const std::string foreign = plantFolder(prefix + ended + "-Other1");
    if (::getuid() == 0 && ::lchown(foreign.c_str(), 65534, 65534) == 0)
        kept.push_back({"another user's", foreign + "/inner/key"});

    // This call also does the removing, so everything must be planted before it. For process 123
    // it returns the prefix followed by 123-XXXXXX, ready for mkdtemp.
    EXPECT_EQ(ProcessFolders::patternForNewFolder(prefix), prefix + std::to_string(::getpid()) + "-XXXXXX");
    EXPECT_FALSE(existsNoFollow(gone));
    for (const Kept& k : kept)
        EXPECT_TRUE(existsNoFollow(k.path)) << k.why << ": " << k.path;
}

TEST(PrivateTempFolder, NamesThisProcessAndRemovesTheFoldersThatEndedProcessesLeft)
{
    const TempFolder shared;
    const std::string gone = plantFolder(shared / ("melko-" + std::to_string(endedProcess()) + "-Ab12Cd"));
    const std::string kept = plantFolder(shared / ("melko-" + std::to_string(::getppid()) + "-Ab12Cd"));
    // Declared after shared and so destroyed first: Path lets go of its folder while shared still
    // exists.
    const PrivateTempIn inShared(shared.path());

    const std::string folder = Path::GetPrivateTempDirectory();
    const std::string named = shared / ("melko-" + std::to_string(::getpid()) + "-");
    EXPECT_EQ(folder.compare(0, named.size(), named), 0) << folder;
    // Six characters stand in place of the X's, and one more is the closing slash.
    EXPECT_EQ(folder.size(), named.size() + 6 + 1) << folder;
    EXPECT_FALSE(existsNoFollow(gone));
    EXPECT_TRUE(existsNoFollow(kept + "/inner/key"));
}

// The toolkit ends the process with exit(1) when its display goes away, and the library's
// release never runs: the folders of that process go all the same, and only those.
TEST(PrivateTempFolder, AnExitWithoutTheReleaseStillRemovesItAndTheProcesssOtherFolders)
{
    const TempFolder shared;
    const std::string another = plantFolder(shared / ("melko_Copy_" + std::to_string(::getpid()) + "_Ab12Cd"));
    EXPECT_EQ(test_support::rerunTestProgram("PrivateTempFolderChild.ExitsWithoutTheRelease",
                                             {{cSharedFolderRole, shared.path()}}),
              1);
    for (const char* made : {"private", "copy"}) {
        const std::string folder = readFile(shared / made);
        // A gtest run with a failed test returns 1 too, so the exit code alone doesn't show that
        // the folders were made; a name must have been written first.
        ASSERT_FALSE(folder.empty()) << made;
        EXPECT_FALSE(existsNoFollow(folder)) << folder;
    }
    EXPECT_TRUE(existsNoFollow(another + "/inner/key"));
}

// The process that exits, in a second process.
TEST(PrivateTempFolderChild, ExitsWithoutTheRelease)
{
    const char* shared = std::getenv(cSharedFolderRole);
    if (!shared)
        GTEST_SKIP() << "played by a second process of PrivateTempFolder";
    Path::Exit();
    Path::mTempDirectory = std::string(shared) + "/";
    const std::string privateFolder = Path::GetPrivateTempDirectory();
    writeFile(privateFolder + "key", "secret");
    // The names go beside the folders, not into them, so they outlast the removal.
    writeFile(std::string(shared) + "/private", privateFolder);
    std::string copyFolder = ProcessFolders::patternForNewFolder(std::string(shared) + "/melko_Copy_");
    // mkdtemp overwrites the X's in the string's own buffer, so copyFolder then holds the real
    // name.
    ASSERT_TRUE(::mkdtemp(copyFolder.data()));
    writeFile(copyFolder + "/key", "secret");
    writeFile(std::string(shared) + "/copy", copyFolder);
    // std::exit runs exit handlers and static destructors but doesn't destroy this function's
    // locals or return to gtest.
    std::exit(1);
}
