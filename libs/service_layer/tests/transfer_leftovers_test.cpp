// The tidy of what cut transfers left in a folder, on a folder of the test's own.
#include "ftp/TransferFileNames.h"
#include "ftp/TransferLeftovers.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

// A transfer's hidden file beside the target in the folder, as the sending end names it, with
// the given letters for its random ones.
std::string hiddenName(std::string (*pattern)(const std::string&), const TempFolder& folder, const std::string& target,
                       const char* letters = "Ab3dE9")
{
    std::string path = pattern(folder / target);
    path.replace(path.size() - 6, 6, letters);
    return path.substr(folder.path().size() + 1);
}

void makeOld(const std::string& path)
{
    const timespec twoHoursAgo[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), twoHoursAgo, 0));
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

// The folder tidied may be the person's home (a desktop folder set to it): his own hidden files,
// whatever they are called, stay as they are beside the transfers' leftovers, which are put right.
TEST(TransferLeftovers, OnlyTheTransfersOwnHiddenFilesAreTouched)
{
    TempFolder folder;
    const std::vector<std::string> personsOwn = {".disk.partitions", ".report.particular", ".a.particular",
                                                 ".x.asideLetter",   ".notes.partAbCdEf",  ".y.aside123456",
                                                 ".z.part.Ab3dE9",   ".w.aside.Ab3dE9"};
    writeFile(folder / "disk", "the disk's notes");
    for (const std::string& name : personsOwn) {
        writeFile(folder / name, "the person's own " + name);
        makeOld(folder / name);
    }
    const std::string partial = hiddenName(&service::ftp::partialPathOf, folder, "big.bin");
    const std::string aside = hiddenName(&service::ftp::asidePathOf, folder, "name");
    writeFile(folder / partial, "half a file");
    makeOld(folder / partial);
    writeFile(folder / aside, "the customer's old file");

    service::ftp::tidyTransferLeftovers(folder.path());

    for (const std::string& name : personsOwn)
        EXPECT_EQ("the person's own " + name, readFile(folder / name)) << name;
    for (const char* visible : {"x", "y", "w"})
        EXPECT_FALSE(exists(folder / visible)) << visible;
    EXPECT_EQ("the disk's notes", readFile(folder / "disk"));
    EXPECT_FALSE(exists(folder / partial));
    EXPECT_FALSE(exists(folder / aside));
    EXPECT_EQ("the customer's old file", readFile(folder / "name"));
}
