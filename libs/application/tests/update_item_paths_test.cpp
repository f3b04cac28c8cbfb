// The generic updater's item paths, its search by version in the repository folders, and the
// placement of archives and files, on temporary folders.
#include "service/private/GenericUpdate.h"

#include "deflate/Zip.h"
#include "io/Path.h"
#include "support/FailingSync.h"
#include "support/FilteredCalls.h"
#include "support/TempFolder.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <cerrno>
#include <filesystem>
#include <iterator>

using service::GenericUpdate;

namespace {

void writeItemFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test_support::writeFile(path, text);
}

// An archive holding one file under prefix + the file's name, with the comment (none when null).
void writeItemArchive(const std::string& path, const std::string& prefix, const std::string& file, const char* comment)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    void* archive = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(hx::deflate::zipFile(archive, prefix, file), ZIP_OK);
    ASSERT_EQ(zipClose(archive, comment), ZIP_OK);
}

SmartPtr<melko::Item> updateItem(const std::string& local, const std::string& remote, const std::string& min = "*",
                           const std::string& max = "*")
{
    hx::ErrorID error = hx::NoError;
    return melko::Item::create(&error, local, remote, min, max, {});
}

// Runs with the program's folder and the working folder set to folders of its own, the two
// apart, and puts back both when it goes.
class ProgramAndWorkingFolder {
public:
    ProgramAndWorkingFolder(const std::string& program, const std::string& working)
        : mProgram(hx::io::Path::mApplicationDirectory), mWorking(std::filesystem::current_path())
    {
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(working);
        hx::io::Path::mApplicationDirectory = program;
        std::filesystem::current_path(working);
    }
    ~ProgramAndWorkingFolder()
    {
        std::filesystem::current_path(mWorking);
        hx::io::Path::mApplicationDirectory = mProgram;
    }

private:
    std::string mProgram;
    std::filesystem::path mWorking;
};

class UpdateItemPaths : public testing::Test {
protected:
    std::string folder(const std::string& name) const { return root / name + "/"; }

    // An install folder "out/" whose "bin/tool.txt" reads "installed", beside "tool.zip" (2.0),
    // whose "bin/tool.txt" reads "new".
    std::string installedBesideANewArchive() const
    {
        const std::string out = folder("out");
        writeItemFile(out + "bin/tool.txt", "installed");
        writeItemFile(root / "staging/tool.txt", "new");
        writeItemArchive(root / "tool.zip", "bin/", root / "staging/tool.txt", "2.0");
        return out;
    }

    test_support::TempFolder root;
    GenericUpdate update{root.path()};
};

} // namespace

TEST_F(UpdateItemPaths, ItemsResolveIntoNamesAndFoldersWithTheRepositoryRoot)
{
    const auto paths = update.createItemPaths(*updateItem("$(localrepository)/app/$(version)/tool",
                                                    "https://updates.melko.test/app/app.zip"));
    EXPECT_EQ(paths->localName, "tool");
    EXPECT_EQ(paths->localFolder, root.path() + "/app/$(version)/");
    EXPECT_EQ(paths->installFolder, paths->localFolder);
    EXPECT_EQ(paths->remoteName, "app.zip");
    EXPECT_EQ(paths->remoteFolder, "https://updates.melko.test/app/");
    // Without a file part the item is named like its archive.
    EXPECT_EQ(update.createItemPaths(*updateItem("$(localrepository)/app/", "https://u.test/app.zip"))->localName, "app.zip");
    // A macro's name is expanded whatever it reads like.
    const GenericUpdate::Macros host{{"$(authority)", "mirror.melko.test"}};
    const auto mirrored = GenericUpdate::createItemPathsFromItem(
        *updateItem("/opt/$(authority)/tool", "https://$(authority)/app.zip"),
        *updateItem("/opt/$(authority)/tool", ""), &host);
    EXPECT_EQ(mirrored->remoteFolder, "https://mirror.melko.test/");
    EXPECT_EQ(mirrored->localFolder, "/opt/mirror.melko.test/");
}

// The archive's name, which its download is stored and looked for under: the address's last part
// with its path part decoded and a query or fragment as written, empty when the decoded path
// part names no single file or is no UTF-8 (two such names would read as one).
TEST_F(UpdateItemPaths, AnArchiveIsNamedByItsDecodedPathAndItsQueryAsWritten)
{
    struct Case {
        const char* remote;
        std::string name;
    };
    for (const Case& c : {Case{"my%20app.zip", "my app.zip"}, Case{"a%C3%A4.zip", "a\xC3\xA4.zip"},
                          Case{"app.zip?sig=ab%2Fcd", "app.zip?sig=ab%2Fcd"},
                          Case{"app.zip?s=%5C%00#f%2F", "app.zip?s=%5C%00#f%2F"},
                          Case{"my%20app.zip?v=a%20b", "my app.zip?v=a%20b"}, Case{"x.zip?q=1/2", "2"},
                          Case{"a%2Fb.zip", ""}, Case{"a%00b.zip?x", ""}, Case{"a%FEb.zip", ""},
                          Case{"a%FFb.zip", ""}, Case{"a%C3.zip", ""}})
        EXPECT_EQ(update.createItemPaths(*updateItem("$(localrepository)/app/", std::string("https://u.test/") + c.remote))
                      ->remoteName,
                  c.name)
            << c.remote;
}

TEST_F(UpdateItemPaths, RepositoryFoldersComeHighestFittingVersionFirst)
{
    for (const char* version : {"0.9", "1.5", "2.0", "beta"})
        std::filesystem::create_directories(root / "app/" + version);
    struct Case {
        const char* max;
        GenericUpdate::Folders expected;
    };
    for (const Case& c : {Case{"2.0", {folder("app/2.0"), folder("app/1.5"), "/kept/"}},
                          Case{"x2.0", {"/kept/"}}}) {
        auto paths = update.createItemPaths(*updateItem("$(localrepository)/app/$(version)/app.zip", "https://u.test/app.zip",
                                                  "1.0", c.max));
        paths->searchFolders = {"/kept/"};
        GenericUpdate::addRepositoryPaths(&paths->searchFolders, paths->localFolder, paths->minVersion,
                                          paths->maxVersion);
        EXPECT_EQ(paths->searchFolders, c.expected) << c.max;
    }
}

TEST_F(UpdateItemPaths, TheSearchKeepsFirstPlacesAndNeverTheWorkingFolder)
{
    GenericUpdate::Folders list{"a/", "b/", "a/"};
    GenericUpdate::removeDuplicates(list);
    EXPECT_EQ(list, (GenericUpdate::Folders{"a/", "b/"}));
    const ProgramAndWorkingFolder folders(folder("program"), folder("working"));
    GenericUpdate::Folders local;
    GenericUpdate::addLocalSearchPaths(&local);
    EXPECT_EQ(local, (GenericUpdate::Folders{folder("program")})) << "the program's folder alone";
}

TEST_F(UpdateItemPaths, FoundFoldersAreFilteredByTheirVersionInListOrder)
{
    const std::string tool = root / "tool.txt";
    writeItemFile(tool, "run");
    writeItemArchive(root / "high/app.zip", "", tool, "3.0");
    writeItemArchive(root / "fits/app.zip", "", tool, "1.5");
    writeItemFile(root / "plain/app.zip", "no archive");
    struct Case {
        const char* min;
        const char* max;
        GenericUpdate::Folders found;
        std::string version;
    };
    for (const Case& c : {Case{"1.0", "2.0", {folder("fits")}, "1.5.0.0"},
                          // A file without a readable version stays out, even with open bounds.
                          Case{"*", "*", {folder("high"), folder("fits")}, "3.0.0.0"},
                          Case{"4.0", "*", {}, "-1.-1.-1.-1"}}) {
        auto paths = update.createItemPaths(*updateItem("$(localrepository)/none/app.zip", "https://u.test/app.zip", c.min,
                                                  c.max));
        paths->searchFolders = {folder("missing"), folder("high"), folder("fits"), folder("plain"), folder("fits")};
        update.findMissingItem(*paths);
        EXPECT_EQ(paths->foundItems, c.found) << c.min;
        EXPECT_EQ(paths->macros["$(version)"], c.version) << c.min;
    }
    // An earlier result stands: neither the item nor its archive is searched again.
    auto found = update.createItemPaths(*updateItem("$(localrepository)/none/app.zip", "https://u.test/app.zip"));
    found->searchFolders = {folder("high")};
    update.findMissingItem(*found);
    found->searchFolders = {folder("fits")};
    update.findMissingItem(*found);
    GenericUpdate::findArchiveForMissingItem(*found);
    EXPECT_EQ(found->foundItems, GenericUpdate::Folders{folder("high")});
    EXPECT_TRUE(found->foundArchives.empty());
}

TEST_F(UpdateItemPaths, ArchivesAndExecutablesAreKnownByTheirNames)
{
    writeItemFile(root / "script", "#!/bin/sh\n");
    std::filesystem::permissions(root / "script", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    struct Case {
        std::string path;
        bool zip;
        bool executable;
    };
    for (const Case& c : {Case{"a/b.Zip", true, false}, Case{"run.sh", false, true}, Case{"x.DLL", false, true},
                          Case{"z", false, false}, Case{".sh", false, false}, Case{root / "script", false, true}}) {
        EXPECT_EQ(GenericUpdate::isZipArchive(c.path), c.zip) << c.path;
        EXPECT_EQ(GenericUpdate::isExecutable(c.path), c.executable) << c.path;
    }
}

TEST_F(UpdateItemPaths, UnpackingRefusesBrokenArchivesAndEntriesLeavingTheFolder)
{
    const std::string tool = root / "tool.txt";
    writeItemFile(tool, "run");
    writeItemArchive(root / "good.zip", "bin/", tool, "1.0");
    writeItemArchive(root / "escaping.zip", "../escaped/", tool, "1.0");
    writeItemFile(root / "broken.zip", "not an archive");
    EXPECT_EQ(GenericUpdate::unpackOrCopy(root / "out", root / "good.zip", true), hx::NoError);
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "out/bin/tool.txt"));
    EXPECT_NE(GenericUpdate::unpackOrCopy(root / "jail", root / "escaping.zip", true), hx::NoError);
    EXPECT_FALSE(std::filesystem::exists(root / "escaped"));
    EXPECT_EQ(GenericUpdate::unpackOrCopy(root / "none", root / "broken.zip", true), hx::hx_WrongFormat);
    EXPECT_FALSE(std::filesystem::exists(root / "none/broken.zip"));
    // Anything else is copied.
    EXPECT_EQ(GenericUpdate::unpackOrCopy(root / "copy", tool, true), hx::NoError);
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "copy/tool.txt"));
}

// The install folder holds doc/ and the person's plugins/mine.txt. Names are bytes: an archive
// made on another system stores them in its own encoding ("\xdc" is "Ü" in Latin-1), which
// a UTF-8 locale cannot decode.
TEST_F(UpdateItemPaths, UnpackingKeepsEveryEntryNameAndNeverReplacesAFolderByAFileOrAFileByAFolder)
{
    const std::string latin1 = "\xdc" "bersicht.txt";
    struct Case {
        std::string prefix;
        std::string name;
        hx::ErrorID result;
        std::string path;
        std::string text;
    };
    int count = 0;
    for (const Case& c : {Case{"doc/", latin1, hx::NoError, "doc/" + latin1, "new"},
                          Case{"", latin1, hx::NoError, latin1, "new"},
                          Case{"", "plugins", hx::hx_CouldNotWriteFile, "plugins/mine.txt", "mine"},
                          Case{"plugins/mine.txt/", "x", hx::hx_CouldNotWriteFile, "plugins/mine.txt", "mine"}}) {
        const std::string out = folder("out" + std::to_string(++count));
        std::filesystem::create_directories(out + "doc");
        writeItemFile(out + "plugins/mine.txt", "mine");
        writeItemFile(root / ("staging/" + c.name), "new");
        writeItemArchive(root / "tool.zip", c.prefix, root / ("staging/" + c.name), "1.0");
        EXPECT_EQ(GenericUpdate::unpackOrCopy(out, root / "tool.zip", true), c.result) << c.path;
        EXPECT_EQ(test_support::readFile(out + c.path), c.text) << c.path;
        std::filesystem::remove(root / "tool.zip");
    }
}

// Unpacked files the disk cannot make durable would be lost at a power cut under the names of the
// installed ones: the unpacking fails and the installed files stay.
TEST_F(UpdateItemPaths, AnArchiveTheDiskCannotMakeDurableLeavesTheInstalledFiles)
{
    const std::string out = installedBesideANewArchive();
    const int failed = test_support::exitCodeWhereSyncsFail(
        [&] { return GenericUpdate::unpackOrCopy(out, root / "tool.zip", true) == hx::hx_CouldNotWriteFile ? 0 : 1; });
    if (failed == test_support::cNoFailingSync)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(test_support::readFile(out + "bin/tool.txt"), "installed");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1) << "the unpacking folder was left";
}

// Some network file systems cannot sync a folder and answer EINVAL: there is nothing more to put
// on their disk, and an update refused for it could never be installed there.
TEST_F(UpdateItemPaths, AnArchiveIsInstalledWhereTheFileSystemCannotSyncAFolder)
{
    const std::string out = installedBesideANewArchive();
    const int installed = test_support::exitCodeWhereFolderSyncsFail(
        EINVAL, [&] { return GenericUpdate::unpackOrCopy(out, root / "tool.zip", true) == hx::NoError ? 0 : 1; });
    if (installed == test_support::cNoFailingSync)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(installed, 0);
    EXPECT_EQ(test_support::readFile(out + "bin/tool.txt"), "new");
}

// Where the file system grants no lock (an NFS mount without its lock service) the unpacking
// folder cannot be held while it is used: the archive is installed all the same, and the folder
// that an install which ended with a crash left beside it, which no lock tells from a held one
// there, counts as left.
TEST_F(UpdateItemPaths, AnArchiveIsInstalledWhereTheFileSystemGrantsNoLock)
{
    const std::string out = installedBesideANewArchive();
    const std::string left = root / ".unpacking-out-Kil1ed/";
    writeItemFile(left + "in-use", "");
    const int installed = test_support::exitCodeWithCallsAnswered(
        {__NR_flock}, [](const seccomp_notif&) { return ENOLCK; },
        [&] { return GenericUpdate::unpackOrCopy(out, root / "tool.zip", true) == hx::NoError ? 0 : 1; });
    if (installed == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(installed, 0);
    EXPECT_EQ(test_support::readFile(out + "bin/tool.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(left)) << "the folder a crashed install left stays for good";
}

// Another updater's install into the same folder, of this process or another, leaves the
// unpacking folder of one under way alone, which holds what that one unpacked and set aside:
// the install held at its first sync goes on whole after the other's.
TEST_F(UpdateItemPaths, AnInstallUnderWayOutlastsTheTidyOfAnotherIntoTheSameFolder)
{
    const std::string out = installedBesideANewArchive();
    test_support::ChildHeldAtFirstSync first(
        [&] { return GenericUpdate::unpackOrCopy(out, root / "tool.zip", true) == hx::NoError ? 0 : 1; });
    if (!first.held()) {
        const int ended = first.release();
        if (ended == test_support::cNoFailingSync)
            GTEST_SKIP() << "no process may filter its own calls here";
        FAIL() << "the install ended before its first sync: " << ended;
    }
    EXPECT_EQ(GenericUpdate::unpackOrCopy(out, root / "tool.zip", true), hx::NoError);
    EXPECT_EQ(first.release(), 0) << "the other install removed the unpacking folder of the one under way";
    EXPECT_EQ(test_support::readFile(out + "bin/tool.txt"), "new");
}

TEST_F(UpdateItemPaths, ItemsOutsideTheRepositoryAreNeitherFetchedNorInstalled)
{
    for (const char* local : {"$(localrepository)/../outside/$(version)/tool", "/elsewhere/$(version)/tool"}) {
        const SmartPtr<melko::Item> item = updateItem(local, "https://updates.melko.test/app.zip");
        int answers = 0;
        hx::ErrorID answer = hx::NoError;
        update.downloadMissingArchive(update.createItemPaths(*item), item,
                                      [&answers, &answer](hx::ErrorID e) { ++answers, answer = e; }, {});
        EXPECT_EQ(answers, 1) << local;
        EXPECT_EQ(answer, hx::hx_WrongParameter) << local;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "../outside"));
}

TEST_F(UpdateItemPaths, FoldersExpandedForFilingAndInstallingStayBelowTheRoot)
{
    // A key that only the version completes, as a description's repository name can be.
    const GenericUpdate::Macros macros{{"$(version)", "2.1.0.0"}, {"$(2.1.0.0)", "../../out"}, {"$(sub)", "a/b"}};
    struct Case {
        std::string folder;
        std::string expanded;
    };
    for (const Case& c : {Case{"/r/app/$(version)/", "/r/app/2.1.0.0/"}, Case{"/r/$(sub)/", "/r/a/b/"},
                          Case{"/r/app/$($(version))/", ""}, Case{"/r/", ""}, Case{"/elsewhere/", ""}})
        EXPECT_EQ(GenericUpdate::expandBelow("/r", c.folder, macros), c.expanded) << c.folder;
}
