// The tidy of what cut transfers left in a folder, on a folder of the test's own.
#include "ftp/TransferFileNames.h"
#include "ftp/TransferLeftovers.h"

#include "log/FullLog.h"

#include "support/ConsoleLog.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

std::vector<std::string> entriesOf(const TempFolder& folder)
{
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.path().c_str());
    while (const dirent* entry = listing ? ::readdir(listing) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    if (listing)
        ::closedir(listing);
    return names;
}

bool isWithinAMultiByteLetter(const std::string& name, std::size_t at)
{
    return at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80;
}

std::string repeated(const std::string& text, std::size_t times)
{
    std::string whole;
    while (times-- > 0)
        whole += text;
    return whole;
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

// A sender cut off between the two renames of a replace leaves the customer's old file aside,
// whatever the length of its name; the next start puts it back at its name or, where the hidden
// name had to be cut, at the cut name beside it, cut between letters: it is never left hidden.
// A received file that never became whole is removed at any length.
TEST(TransferLeftovers, AnAsideGoesBackAndAPartialGoesAtAnyLengthOfTheName)
{
    for (auto pattern : {&service::ftp::asidePathOf, &service::ftp::partialPathOf}) {
        const bool aside = pattern == &service::ftp::asidePathOf;
        const std::size_t longestWhole = [&] {
            TempFolder folder;
            return NAME_MAX - (hiddenName(pattern, folder, "n").size() - 1);
        }();
        const struct {
            const char* what;
            std::string name;
        } names[] = {
            {"short", "Bericht.pdf"},
            {"the longest that fits", std::string(longestWhole, 'a')},
            {"one more", std::string(longestWhole + 1, 'b')},
            {"the longest a folder takes", std::string(NAME_MAX, 'c')},
            {"umlauts that fit", repeated("\xc3\xbc", longestWhole / 2)},
            {"umlauts cut", repeated("\xc3\xbc", NAME_MAX / 2)},
            {"umlauts cut a byte later", "d" + repeated("\xc3\xa4", NAME_MAX / 2)},
        };
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(aside ? "aside, " : "partial, ") + n.what);
            TempFolder folder;
            const std::string hidden = hiddenName(pattern, folder, n.name);
            ASSERT_LE(hidden.size(), std::size_t(NAME_MAX));
            writeFile(folder / hidden, "the customer's old file");
            makeOld(folder / hidden);

            service::ftp::tidyTransferLeftovers(folder.path());

            const std::vector<std::string> left = entriesOf(folder);
            if (!aside) {
                EXPECT_TRUE(left.empty()) << left.front();
                continue;
            }
            ASSERT_EQ(1u, left.size());
            const std::string& back = left.front();
            EXPECT_EQ("the customer's old file", readFile(folder / back));
            if (n.name.size() <= longestWhole) {
                EXPECT_EQ(n.name, back);
            } else {
                EXPECT_EQ(0u, n.name.rfind(back, 0)) << back;
                EXPECT_LT(back.size(), n.name.size());
                EXPECT_FALSE(isWithinAMultiByteLetter(n.name, back.size())) << back;
            }
        }
    }
}

// A file already at the cut name is another one, whose name only begins alike: it stays, and so
// does the aside.
TEST(TransferLeftovers, AnAsideOfACutNameTakesNoNameThatHoldsAFile)
{
    TempFolder folder;
    const std::string name(NAME_MAX, 'n');
    const std::string hidden = hiddenName(&service::ftp::asidePathOf, folder, name);
    writeFile(folder / hidden, "the customer's old file");
    service::ftp::tidyTransferLeftovers(folder.path());
    const std::vector<std::string> left = entriesOf(folder);
    ASSERT_EQ(1u, left.size());
    const std::string cutName = left.front();
    ASSERT_NE(hidden, cutName);
    writeFile(folder / cutName, "another file");
    writeFile(folder / hidden, "the customer's old file");

    service::ftp::tidyTransferLeftovers(folder.path());

    EXPECT_EQ("another file", readFile(folder / cutName));
    EXPECT_EQ("the customer's old file", readFile(folder / hidden));
}

// The received file that replaced an aside is a regular one, and the aside then goes: a folder
// or a link at the name (a folder the supporter sent later under the name of the file he had
// been replacing, say) is none, and the aside, the customer's only copy of his file, stays.
TEST(TransferLeftovers, AnAsideStaysUnlessAReceivedFileHoldsItsName)
{
    enum class AtName { Folder, Link, ReceivedFile };
    for (const AtName atName : {AtName::Folder, AtName::Link, AtName::ReceivedFile}) {
        SCOPED_TRACE(atName == AtName::Folder ? "a folder" : atName == AtName::Link ? "a link" : "the received file");
        TempFolder folder;
        const std::string hidden = hiddenName(&service::ftp::asidePathOf, folder, "name");
        writeFile(folder / hidden, "the customer's old file");
        writeFile(folder / "elsewhere", "another file");
        if (atName == AtName::ReceivedFile)
            writeFile(folder / "name", "the received file");
        else
            ASSERT_EQ(0, atName == AtName::Folder ? ::mkdir((folder / "name").c_str(), 0700)
                                                  : ::symlink((folder / "elsewhere").c_str(), (folder / "name").c_str()));

        service::ftp::tidyTransferLeftovers(folder.path());

        if (atName == AtName::ReceivedFile) {
            EXPECT_FALSE(exists(folder / hidden));
            EXPECT_EQ("the received file", readFile(folder / "name"));
        } else {
            EXPECT_EQ("the customer's old file", readFile(folder / hidden));
        }
        EXPECT_EQ("another file", readFile(folder / "elsewhere"));
    }
}

// The name of a file moved aside is the supporter's choice: one with a line break in it,
// logged as the aside goes back or stays, must not start a log record of its own.
TEST(TransferLeftovers, TheNameOfAnAsideIsLoggedOnOneLine)
{
    const std::string name = "Bericht\nLogError:0: forged.txt";
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "it stays" : "it goes back");
        TempFolder folder;
        const std::string hidden = hiddenName(&service::ftp::asidePathOf, folder, name);
        writeFile(folder / hidden, "the customer's old file");
        if (blocked) {
            ASSERT_EQ(0, ::mkdir((folder / name).c_str(), 0700));
        }
        test_support::ConsoleLog log(hx::LogWarning);

        service::ftp::tidyTransferLeftovers(folder.path());

        const std::string written = log.stop();
        EXPECT_NE(written.find("a cut transfer"), std::string::npos) << written;
        EXPECT_EQ(written.find("\nLogError:0: forged"), std::string::npos) << written;
    }
}
