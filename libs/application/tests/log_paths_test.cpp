// The names of one session's log: the worked example with the base folder in a private folder,
// recording names that step past taken files and folders, the system-information file per
// second, and session numbers that are not digits, which must not reach the file system.

#include "support/LocalTime.h"
#include "support/TempFolder.h"

#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/values/DateTime.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <QTextCodec>

#include <ctime>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using application::dm::DateTime;
using application::dm::LogPaths;

namespace {

using test_support::localTime;

// A session as the log paths see it: its creation time and its name identity.
class LoggedSession : public application::dm::Session {
public:
    LoggedSession(const DateTime& created, const std::string& number) : mCreated(created), mNumber(number) {}
    void serialize(sl::Message&) const override {}
    application::dm::SessionNameIdentity sessionNameIdentity() const override { return mNumber; }
    DateTime creationTime() const override { return mCreated; }

private:
    DateTime mCreated;
    std::string mNumber;
};


SmartPtr<application::dm::Session> session(const std::string& number)
{
    return SmartPtr<application::dm::Session>(new LoggedSession(localTime("2015-03-02T10:11:12"), number));
}

std::deque<std::string> entriesOf(const std::string& folder)
{
    std::deque<std::string> names;
    hx::io::Path(folder, false).ListDirectory(names);
    return names;
}

class LogPathsTest : public ::testing::Test {
protected:
    std::string base() const { return temp / "Protokolle"; }

    test_support::TempFolder temp;
};

TEST_F(LogPathsTest, ASessionOfTheSecondMarch2015GetsTheNamesOfTheWorkedExample)
{
    const std::string name = "2015-03-02-101112_12345678";
    const std::string folder = base() + "/" + name + "/";
    LogPaths paths(base(), session("12345678"));

    EXPECT_EQ(paths.sessionLogName(), name);
    EXPECT_EQ(paths.logFolder().getPath(), folder);
    EXPECT_EQ(paths.logFile().getPath(), folder + name + ".xml");
    EXPECT_EQ(paths.relativeLogFilePath(), name + "\\" + name + ".xml");
    EXPECT_EQ(paths.indexFile().getPath(), base() + "/sessions10.xml");
    EXPECT_EQ(paths.recordingFile().getPath(), folder + name);
    EXPECT_EQ(paths.recordingSWF_FileName(), name + ".swf");
    EXPECT_EQ(paths.recordingWrapperFileName(), name + ".html");
    EXPECT_EQ(paths.sysinfoFileAt(localTime("2015-03-02T14:30:05")).getPath(), folder + name + "_143005_SysInfo.nfo");
    EXPECT_EQ(paths.embeddedPlayer().getPath(),
              hx::io::Path::GetWorkingDirectory().GetCanonicalPath_wo_Separator() + "/recording_player.swf");

    // Another session of the same second and number shares the folder.
    EXPECT_EQ(LogPaths(base(), session("12345678")).logFolder().getPath(), folder);
    EXPECT_FALSE(hx::io::exist(base())) << "building the names creates nothing";
    EXPECT_EQ(paths.createLogDirectory(), hx::NoError);
    EXPECT_TRUE(hx::io::exist(folder));
    EXPECT_EQ(entriesOf(base()).size(), 1u);
}

TEST_F(LogPathsTest, TheMovieNameStepsPastEveryTakenRecordingFileOrFolder)
{
    struct Case {
        const char* what;
        std::vector<std::string> files, folders;
        std::string movie;
    };
    const std::vector<Case> cases{
        {"nothing there", {}, {}, "log"},
        {"the plain name taken", {"log.swf"}, {}, "log_1"},
        {"the first two taken", {"log.swf", "log_1.swf"}, {}, "log_2"},
        {"a folder of the name", {}, {"log.swf"}, "log_1"},
        {"a file and a folder", {"log.swf"}, {"log_1.swf"}, "log_2"},
        {"other extensions", {"log.html", "log.xml"}, {}, "log"},
        {"a free number in between", {"log.swf", "log_2.swf"}, {}, "log_1"},
    };
    for (const Case& c : cases) {
        test_support::TempFolder own;
        const std::string folder = own / "Protokolle/sub";
        ASSERT_EQ(hx::io::CreatePath(folder + "/", false), hx::NoError);
        for (const std::string& file : c.files)
            test_support::writeFile(folder + "/" + file, "swf");
        for (const std::string& taken : c.folders)
            ASSERT_EQ(mkdir((folder + "/" + taken).c_str(), 0700), 0);

        LogPaths paths(own / "Protokolle", "sub", "log", "/player.swf");
        EXPECT_EQ(paths.movieName(), c.movie) << c.what;
        EXPECT_EQ(paths.recordingSWF_FileName(), c.movie + ".swf") << c.what;
        EXPECT_EQ(paths.recordingWrapperFileName(), c.movie + ".html") << c.what;
        EXPECT_EQ(paths.recordingFile().getPath(), folder + "/log") << c.what;
    }
}

TEST_F(LogPathsTest, TheSystemInformationFileIsNamedByTheSecondOfEachCall)
{
    LogPaths paths(base(), "sub", "log", "/player.swf");
    const DateTime first = localTime("2015-03-02T23:59:59");
    EXPECT_EQ(paths.sysinfoFileAt(first).GetFile(), "log_235959_SysInfo.nfo");
    EXPECT_EQ(paths.sysinfoFileAt(DateTime(first.seconds + 1, 0)).GetFile(), "log_000000_SysInfo.nfo");
    EXPECT_EQ(paths.sysinfoFileAt(DateTime(first.seconds, 999)).GetFile(), "log_235959_SysInfo.nfo");

    // Without an argument the time is read at the call.
    const DateTime before = DateTime::Current();
    const std::string now = paths.sysinfoFile().getPath();
    const DateTime after = DateTime::Current();
    EXPECT_TRUE(now == paths.sysinfoFileAt(before).getPath() || now == paths.sysinfoFileAt(after).getPath()) << now;
}

TEST_F(LogPathsTest, OnlyTheDigitsOfASessionNumberEverBecomeAFolder)
{
    struct Case {
        std::string number, sessionPart;
    };
    const std::vector<Case> cases{
        {"12345678", "12345678"},
        {"../../etc", ""},
        {"1234/5678", ""},
        {"SessionName~../12345678", ""},
        {"1234567a", ""},
        {" 12345678", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        test_support::TempFolder own;
        const std::string base = own / "Protokolle";
        LogPaths paths(base, session(c.number));
        const std::string name = "2015-03-02-101112_" + c.sessionPart;
        EXPECT_EQ(paths.sessionLogName(), name) << c.number;
        EXPECT_EQ(paths.logFolder().getPath(), base + "/" + name + "/") << c.number;
        EXPECT_EQ(paths.createLogDirectory() == hx::NoError, !c.sessionPart.empty()) << c.number;
        EXPECT_EQ(entriesOf(own.path()).size(), c.sessionPart.empty() ? 0u : 1u) << c.number;
    }
}

// The base folder may lie in a folder others may write to: another user's link at its name makes
// no session folder in the folder it names, where the log and the recording would go; a link of
// the user's own, or of root's, still leads there.
TEST_F(LogPathsTest, NoSessionFolderIsMadeThroughAnotherUsersLinkAtTheBase)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a link to another user needs root";
    for (const uid_t owner : {uid_t(65534), uid_t(0)}) {
        SCOPED_TRACE(owner);
        test_support::TempFolder shared;
        test_support::TempFolder victim;
        const std::string base = shared / "Protokolle";
        ASSERT_EQ(symlink(victim.path().c_str(), base.c_str()), 0);
        ASSERT_EQ(lchown(base.c_str(), owner, owner), 0);
        LogPaths paths(base, session("12345678"));
        EXPECT_EQ(paths.createLogDirectory() == hx::NoError, owner == 0);
        EXPECT_EQ(entriesOf(victim.path()).size(), owner == 0 ? 1u : 0u);
    }
}

// Under a Latin-1 system the folders' "ä" is the one byte 0xE4 on the disk; the names stay UTF-8 text.
TEST_F(LogPathsTest, TheBaseFolderIsTakenInTheLocalEncodingAndTheNamesUnchanged)
{
    QTextCodec* const former = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const std::string base = temp / "Protokolle_\xc3\xa4";
    LogPaths paths(base, "Sitzung_\xc3\xa4", "Bericht_\xc3\xa4", "/player.swf");
    QTextCodec::setCodecForLocale(former);
    EXPECT_EQ(paths.logFolder().getPath(), temp / "Protokolle_\xe4/Sitzung_\xe4/");
    EXPECT_EQ(paths.sessionLogName(), "Bericht_\xc3\xa4");
    EXPECT_EQ(paths.movieName(), "Bericht_\xc3\xa4");
    EXPECT_EQ(paths.embeddedPlayer().getPath(), "/player.swf");
}

// A home brought over from a Latin-1 system holds its "é" as the one byte 0xE9, which is no UTF-8
// text: the default base folder below it names the home's folder with those very bytes, and
// the log lands there, not beside it in a folder named with a replacement character.
TEST_F(LogPathsTest, ABaseFolderWhoseNameIsNoUtf8TextIsTakenByteForByte)
{
    const std::string base = temp / "Jos\xe9/Protokolle";
    ASSERT_EQ(mkdir((temp / "Jos\xe9").c_str(), 0700), 0);
    LogPaths paths(base, session("12345678"));
    const std::string folder = base + "/2015-03-02-101112_12345678/";
    EXPECT_EQ(paths.logFolder().getPath(), folder);
    EXPECT_EQ(paths.logFile().getPath(), folder + "2015-03-02-101112_12345678.xml");
    EXPECT_EQ(paths.createLogDirectory(), hx::NoError);
    EXPECT_EQ(entriesOf(temp.path()), std::deque<std::string>{"Jos\xe9"});
    EXPECT_TRUE(hx::io::exist(folder));
}

} // namespace
