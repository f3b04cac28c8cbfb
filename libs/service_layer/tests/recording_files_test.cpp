// The files a recording leaves: the unique base name, and the HTML page as a browser shows it
// without the player plug-in (headless Chromium takes its picture).

#include "log/PrintableText.h"
#include "recording/flash/RecordingFiles.h"
#include "recording/flash/SwfStream.h"

#include "support/CommandOutput.h"
#include "support/ConsoleLog.h"
#include "support/FaultShim.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

namespace {

using namespace service::recording;

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RecordingFiles, TheBaseNameCountsUpPastTakenMoviesAndFoldersButNotPages)
{
    test_support::TempFolder folder;
    const std::string rec = folder / "rec";
    struct Case {
        const char* made;
        bool asFolder;
        const char* expected;
    };
    for (const Case& c : {Case{"rec.html", false, "rec"}, Case{"rec.swf", false, "rec_1"},
                          Case{"rec_1.swf", true, "rec_2"}, Case{"rec_2.swf", false, "rec_3"}}) {
        if (c.asFolder)
            ASSERT_EQ(mkdir((folder / c.made).c_str(), 0700), 0);
        else
            std::ofstream(folder / c.made) << "taken";
        EXPECT_EQ(createUniqueMovieName(rec), folder / c.expected) << "after " << c.made;
    }
    EXPECT_EQ(asSwfPath(rec), rec + ".swf");
    EXPECT_EQ(asHtmlWrapperPath(rec), rec + ".html");
}

TEST(RecordingFiles, ThePageRefersToTheMovieByFileNameAndEscapesTitleAndName)
{
    test_support::TempFolder folder;
    std::ofstream(folder / "rec_2.html") << "an older page";
    createHtmlWrapper(folder / "rec_2");
    const std::string page = fileText(folder / "rec_2.html");
    EXPECT_NE(page.find("<title>rec_2</title>"), std::string::npos);
    EXPECT_NE(page.find("value=\"rec_2.swf\""), std::string::npos);
    EXPECT_NE(page.find("<embed src=\"rec_2.swf\""), std::string::npos);
    EXPECT_EQ(page.find(folder.path()), std::string::npos) << "no folder in the page";
    EXPECT_EQ(page.find("an older page"), std::string::npos);
    EXPECT_EQ(page.find("\"always\""), std::string::npos);
    EXPECT_NE(page.find("allowScriptAccess=\"sameDomain\""), std::string::npos);
    EXPECT_NE(page.find("/get/flashplayer/current/swflash.cab\">"), std::string::npos) << "the player's cabinet";
    EXPECT_EQ(page.substr(page.size() - 9), "</html>\n\n");

    const std::string hostile = "x'<b>\"&";
    const std::string text = htmlWrapperText(folder / hostile);
    EXPECT_EQ(text.find(hostile), std::string::npos);
    EXPECT_EQ(text.find("<b>"), std::string::npos);
    EXPECT_NE(text.find("<title>x&#39;&lt;b&gt;&quot;&amp;</title>"), std::string::npos);
    EXPECT_NE(text.find("value=\"x\\x26#39;\\x26lt;b\\x26gt;\\x26quot;\\x26amp;.swf\""), std::string::npos) << text;
}

TEST(RecordingFiles, APageThatCannotBeOpenedIsLeftOut)
{
    test_support::TempFolder folder;
    createHtmlWrapper(folder / "missing/rec");
    struct stat info{};
    EXPECT_NE(stat((folder / "missing/rec.html").c_str(), &info), 0);
}

// The page lies below the session-log base folder, whose name the company's settings may give a
// line break and a terminal control: the line about a page that cannot be made names it on one
// line.
TEST(RecordingFiles, TheLineAboutAPageThatCannotBeOpenedNamesItOnOneLine)
{
    test_support::TempFolder folder;
    test_support::ConsoleLog log;
    createHtmlWrapper(folder / "missing\nforged line \x1b[2J/rec");
    const std::string written = log.stop();
    EXPECT_NE(written.find("missing\\nforged line \\x1b[2J/rec.html nicht"), std::string::npos) << written;
    EXPECT_EQ(written.find("\nforged line"), std::string::npos) << written;
}

// A disk that is full when the recording starts (or a quota reached) took none of the page, and
// an empty or cut page stayed under its name beside the movie as if it were the whole one: it
// is left out instead, as one that cannot be opened is. The line that says so names the page on
// its one line, whose name (the session-log base folder's) may hold a line break.
TEST(RecordingFiles, APageTheDiskCannotTakeIsLeftOut)
{
    test_support::TempFolder folder;
    const test_support::FaultShim shim({"write", 1, 0, "ENOSPC", -1, "rec.html"});
    std::map<std::string, std::string> environment = shim.environment();
    environment["MELKO_CHILD_RECORDING"] = folder / "forged\x1b[2J\nrec";
    EXPECT_EQ(test_support::rerunTestProgram("RecordingPageOnAFullDisk.IsWritten", environment), 0);
    EXPECT_GE(shim.changedCalls(), 1);
    struct stat info{};
    EXPECT_NE(lstat((folder / "forged\x1b[2J\nrec.html").c_str(), &info), 0) << "a page the disk did not take stays";
}

// The child of the test above, whose writes of the page fail.
TEST(RecordingPageOnAFullDisk, IsWritten)
{
    const char* recording = std::getenv("MELKO_CHILD_RECORDING");
    if (!recording)
        GTEST_SKIP() << "played by a second process of APageTheDiskCannotTakeIsLeftOut";
    test_support::ConsoleLog log;
    createHtmlWrapper(recording);
    const std::string written = log.stop();
    EXPECT_NE(written.find("Kann " + hx::printableLine(asHtmlWrapperPath(recording)) + " nicht schreiben!"),
              std::string::npos)
        << written;
}

// The recordings' folder may be one other users write to, who may put a link or a pipe at the
// name of a recording's movie or page: neither is written through, neither holds the recorder.
TEST(RecordingFiles, TheMovieAndThePageAreNeitherHeldNorWrittenThroughByWhatOthersPlant)
{
    test_support::TempFolder folder;
    const std::string victim = folder / "notes.txt";
    const std::string dangling = folder / "created-by-link";
    const std::string rec = folder / "rec";
    const struct {
        const char* what;
        std::function<void(const std::string& at)> plant;
    } plants[] = {
        {"a link to a file", [&](const std::string& at) { ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0); }},
        {"a link to nothing", [&](const std::string& at) { ASSERT_EQ(symlink(dangling.c_str(), at.c_str()), 0); }},
        {"a pipe nobody reads", [&](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0622), 0); }},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.what);
        std::ofstream(victim) << "my private notes\n";
        unlink(dangling.c_str());
        plant.plant(asSwfPath(rec));
        plant.plant(asHtmlWrapperPath(rec));
        auto recorded = std::async(std::launch::async, [&] {
            flash::SwfFileOutStream movie;
            EXPECT_EQ(movie.Create(asSwfPath(rec), -1), hx::hx_CouldNotCreateFile);
            createHtmlWrapper(rec);
        });
        const bool returned = recorded.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the recorder waits on a pipe";
        // Readers let a held recorder go on.
        for (const std::string& at : {asSwfPath(rec), asHtmlWrapperPath(rec)}) {
            const int reader = returned ? -1 : open(at.c_str(), O_RDONLY | O_NONBLOCK);
            if (reader >= 0)
                std::thread([reader, &recorded] {
                    recorded.wait();
                    close(reader);
                }).detach();
        }
        recorded.wait();
        EXPECT_EQ(fileText(victim), "my private notes\n");
        EXPECT_NE(access(dangling.c_str(), F_OK), 0);
        ASSERT_EQ(unlink(asSwfPath(rec).c_str()), 0);
        ASSERT_EQ(unlink(asHtmlWrapperPath(rec).c_str()), 0);
    }
}

// Headless Chromium has no player plug-in: the page shows its text for a missing player.
TEST(RecordingFiles, ABrowserWithoutThePlayerShowsTheInstallText)
{
    if (test_support::commandOutput("command -v chromium").empty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    test_support::TempFolder folder;
    createHtmlWrapper(folder / "rec");
    const std::string shot = folder / "page.png";
    // The browser keeps its crash reports and settings cache in the home despite its profile.
    const std::string browser = "HOME='" + folder.path() + "' XDG_CONFIG_HOME='" + folder / "config" +
                                "' XDG_CACHE_HOME='" + folder / "cache" +
                                "' chromium --headless --no-sandbox --disable-gpu --user-data-dir=" + folder / "profile";
    const std::string dom =
        test_support::commandOutput(browser + " --dump-dom 'file://" + folder / "rec.html' 2>/dev/null");
    EXPECT_NE(dom.find("Version 10 or higher of Flash is required for this page."), std::string::npos) << dom;
    // The script writes the text for a missing player (its closing tags are escaped in the
    // script itself) and not the embedding, whose text stays in the script alone.
    EXPECT_NE(dom.find("install Flash</a>"), std::string::npos);
    EXPECT_EQ(dom.find("<embed"), dom.rfind("<embed")) << "no player, no embedding";
    test_support::commandOutput(browser + " --window-size=800,300 --screenshot=" + shot + " 'file://" +
                                folder / "rec.html' 2>/dev/null");
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull()) << "no screenshot";
    EXPECT_EQ(picture.size(), QSize(800, 300));
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500) << "the text is drawn";
    if (const char* keep = std::getenv("MELKO_KEEP_RECORDING_PAGE_SHOT"))
        picture.save(keep);
}

} // namespace
