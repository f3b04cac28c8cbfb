// The file existence checks over real folders: names taken from the requested paths, the
// configured or the given destination, wildcard tails, and names that would lead out of the
// destination.
#include "domainmodel/user/FileExistence.h"
#include "presentation/JsonMessage.h"
#include "support/TempFolder.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace application::dm;
using test_support::TestLoggedOnUser;
using test_support::UserFixture;

namespace {

struct Checked {
    std::string requested, local;
    bool exists, file;
    bool operator==(const Checked& o) const
    {
        return requested == o.requested && local == o.local && exists == o.exists && file == o.file;
    }
};

std::ostream& operator<<(std::ostream& os, const Checked& c)
{
    return os << c.requested << " -> " << c.local << " exists " << c.exists << " file " << c.file;
}

std::vector<Checked> readChecked(const std::string& answer)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    message->reset(answer);
    std::vector<Checked> values;
    sl::Message::ReadArray list(*message);
    for (uint32_t i = 0; i < list.elementCount; ++i) {
        FileExistence value;
        value.deserialize(*message);
        values.push_back({value.requestedPath, value.localPath, value.exists, value.file});
    }
    return values;
}

class UserFiles : public ::testing::Test {
protected:
    UserFiles()
    {
        namespace fs = std::filesystem;
        fs::create_directories(temp / "Desktop/b");
        fs::create_directories(temp / "elsewhere");
        std::ofstream(temp / "Desktop/report.txt") << "x";
        std::ofstream(temp / "elsewhere/secret.txt") << "x";
        fs::create_symlink(temp / "elsewhere", temp / "Desktop/out");
        TestLoggedOnUser::transferTarget() = desktop;
        user = fixture.create<TestLoggedOnUser>();
    }
    ~UserFiles() override
    {
        fixture.run([this] { user.reset(); });
    }
    std::vector<Checked> check(const User::Paths& paths, const std::string* folder = nullptr)
    {
        std::string answer = "(none)";
        fixture.run([&] {
            auto success = [&](const std::string& text) { answer = text; };
            if (folder)
                user->checkForExistingFilesInTargetPath(paths, *folder, success, {});
            else
                user->checkForExistingFiles(paths, success, {});
        });
        return readChecked(answer);
    }

    test_support::TempFolder temp;
    const std::string desktop = temp / "Desktop/";
    UserFixture fixture;
    SmartPtr<TestLoggedOnUser> user;
};

TEST_F(UserFiles, TheLastNameIsLookedForInTheConfiguredFolder)
{
    const std::vector<Checked> expected = {
        {"/a/b/report.txt", desktop + "report.txt", true, true},
        {"/a/b/other.txt", desktop + "other.txt", false, false},
        // The wildcard tail goes first: the folder b is checked, and a folder pattern counts as a file.
        {"/a/b/*.txt", desktop + "b", true, true},
        // Only "/" separates; the name is trimmed of separators at its ends.
        {"\\x\\report.txt", desktop + "x\\report.txt", false, false},
        // A folder counts as a file too.
        {"/a/b/", desktop + "b", true, true},
        // Out of the folder: not inspected.
        {"/a/..", desktop + "..", false, false},
        {"/a/out/", desktop + "out", false, false},
    };
    std::vector<std::string> paths;
    for (const Checked& c : expected)
        paths.push_back(c.requested);
    EXPECT_EQ(check(paths), expected);
    EXPECT_TRUE(check({}).empty());
}

TEST_F(UserFiles, AGivenTargetFolderReplacesTheConfiguredOne)
{
    const std::string elsewhere = temp / "elsewhere/";
    EXPECT_EQ(check({"/a/secret.txt", "/a/report.txt"}, &elsewhere),
              (std::vector<Checked>{{"/a/secret.txt", elsewhere + "secret.txt", true, true},
                                    {"/a/report.txt", elsewhere + "report.txt", false, false}}));
    const std::string none;
    EXPECT_EQ(check({"/a/report.txt", "/a/b/*.txt", "/a/out/secret.txt"}, &none),
              (std::vector<Checked>{{"/a/report.txt", desktop + "report.txt", true, true},
                                    {"/a/b/*.txt", desktop + "b/", true, true},
                                    {"/a/out/secret.txt", desktop + "secret.txt", false, false}}));
    const std::string escaping = desktop + "out/";
    EXPECT_EQ(check({"/a/secret.txt"}, &escaping),
              (std::vector<Checked>{{"/a/secret.txt", escaping + "secret.txt", true, true}}))
        << "a given folder is the destination, wherever it leads";
}

TEST(FileExistenceRecord, TheLocalPathComesFirst)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    FileExistence::create("/req", "/loc")->serialize(*message);
    EXPECT_EQ(message->asCompactString(), R"([["/loc","/req",false,false]])");
}

} // namespace
