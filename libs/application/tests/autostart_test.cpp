// The starts at login as desktop entries in a private configuration folder: the files the
// program writes, their "Exec" line checked by desktop-file-validate and read back, the
// program the update service names (only below the product repository), and the two starts
// kept apart.
#include "doubles/UpdateFixture.h"
#include "io/Path.h"
#include "service/Autostart.h"
#include "startup/ProductInfo.h"
#include "support/AutostartHome.h"
#include "support/ConsoleLog.h"
#include "support/FailingSync.h"
#include "support/RepositoryFolders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using service::Autostart;

namespace {

// The running executable for one test.
class RunningExecutable {
public:
    explicit RunningExecutable(const std::string& path) { hx::io::Path::mProcessPathWithName = path; }
    ~RunningExecutable() { hx::io::Path::mProcessPathWithName = mKept; }

private:
    std::string mKept = hx::io::Path::mProcessPathWithName;
};

std::string validated(const std::string& file)
{
    const std::string command = "desktop-file-validate '" + file + "' 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, read);
        if (::pclose(pipe) != 0)
            output += "(failed)";
    }
    return output;
}

// The value of "Exec=" in the file.
std::string execLine(const std::string& file)
{
    const std::string text = test_support::readFile(file);
    const size_t at = text.find("\nExec=");
    return at == std::string::npos ? std::string() : text.substr(at + 6, text.find('\n', at + 6) - at - 6);
}

class AutostartTest : public test_support::RepositoryFolders {
protected:
    test_support::AutostartHome home;
};

TEST_F(AutostartTest, EachStartIsItsOwnValidDesktopEntryAndCountsAsEnabledWhileItExists)
{
    const RunningExecutable running("/opt/melko/bin/client");
    EXPECT_EQ(Autostart::alwaysFile(), home.autostartFolder() + "/melko-client.desktop");
    EXPECT_EQ(Autostart::onceFile(), home.autostartFolder() + "/melko-client.once.desktop");
    EXPECT_FALSE(Autostart::isAlwaysEnabled());
    Autostart::disableOnce(); // nothing to remove

    Autostart::enableOnce(nullptr, melko::guest, "https://updates.melko.test/update.xml");
    EXPECT_TRUE(Autostart::isOnceEnabled());
    EXPECT_FALSE(Autostart::isAlwaysEnabled()) << "independent of each other";
    Autostart::enableAlways(nullptr, melko::guest, "https://updates.melko.test/update.xml");
    for (const std::string& file : {Autostart::alwaysFile(), Autostart::onceFile()}) {
        EXPECT_EQ(validated(file), "") << file;
        EXPECT_EQ(execLine(file), "\"/opt/melko/bin/client\"");
        EXPECT_EQ(test_support::modeOf(file) & 022u, 0u) << "nobody else may change what starts";
    }
    EXPECT_EQ(test_support::modeOf(home.autostartFolder()), 0700u);

    test_support::writeFile(Autostart::onceFile(), "stale");
    Autostart::enableOnce(nullptr, melko::guest, std::string());
    EXPECT_EQ(execLine(Autostart::onceFile()), "\"/opt/melko/bin/client\"") << "enabling again writes it anew";

    Autostart::disableAlways();
    EXPECT_FALSE(Autostart::isAlwaysEnabled());
    EXPECT_TRUE(Autostart::isOnceEnabled());
    Autostart::disableOnce();
    EXPECT_FALSE(Autostart::isOnceEnabled());
}

// A desktop's own session settings turn a start off in the entry itself: "Hidden=true" makes
// it count as missing, "X-GNOME-Autostart-enabled=false" switches it off. Such a start is off
// for the tray and the update's renewal until the person turns it on again.
TEST_F(AutostartTest, AnEntryTheDesktopHidOrSwitchedOffCountsAsOff)
{
    struct Case {
        const char* name;
        const char* lines; // after the product's own "[Desktop Entry]" lines
        bool enabled;
    };
    const Case cases[] = {
        {"switched off", "X-GNOME-Autostart-enabled=false\n", false},
        {"hidden", "Hidden=true\n", false},
        {"switched off, spaces around the equals sign", "X-GNOME-Autostart-enabled = false \n", false},
        {"hidden as 1", "Hidden=1\n", false},
        {"hidden, spaces around the equals sign", "Hidden =\ttrue\n", false},
        {"switched on again", "X-GNOME-Autostart-enabled=true\n", true},
        {"not hidden", "Hidden=false\n", true},
        {"a comment", "# Hidden=true\n", true},
        {"in another group", "[Desktop Action stop]\nName=Stop\nHidden=true\nX-GNOME-Autostart-enabled=false\n", true},
        {"a key of its own", "X-Hidden=true\n", true},
        // The desktop's reader takes a key's last line in the group, as does its own write.
        {"hidden, shown again further down", "Hidden=true\nHidden=false\n", true},
        {"switched off, on again further down", "X-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=true\n",
         true},
        {"switched on, off again further down", "X-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-enabled=false\n",
         false},
    };
    std::filesystem::create_directories(home.autostartFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& file : {Autostart::alwaysFile(), Autostart::onceFile()})
            test_support::writeFile(file, std::string("[Desktop Entry]\nType=Application\nName=melko\n"
                                                      "Exec=\"/opt/melko/bin/client\"\nTerminal=false\n") +
                                              c.lines);
        EXPECT_EQ(Autostart::isAlwaysEnabled(), c.enabled);
        EXPECT_EQ(Autostart::isOnceEnabled(), c.enabled);
    }
    test_support::writeFile(Autostart::alwaysFile(), "[Desktop Entry]\nHidden=true\n");
    Autostart::enableAlways(nullptr, melko::guest, std::string());
    EXPECT_TRUE(Autostart::isAlwaysEnabled()) << "turned on again from the tray";
}

// The tray asks on the main thread whether a start is on: a pipe at the entry's name, which
// nobody writes to, must not hold it, and a pipe or a folder there still counts as there, as an
// entry that cannot be read does.
TEST_F(AutostartTest, AnEntryThatIsNoRegularFileCountsAsThereWithoutWaitingForAWriter)
{
    std::filesystem::create_directories(home.autostartFolder());
    ASSERT_EQ(::mkfifo(Autostart::alwaysFile().c_str(), 0600), 0);
    auto asked = std::async(std::launch::async, [] { return Autostart::isAlwaysEnabled(); });
    if (asked.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the question waits for a writer of the pipe";
        const int writer = ::open(Autostart::alwaysFile().c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(asked.get());

    std::filesystem::create_directories(Autostart::onceFile());
    EXPECT_TRUE(Autostart::isOnceEnabled());
}

// Dotfile managers put a link of the user's own in place of the autostart folder.
TEST_F(AutostartTest, AnAutostartFolderThatIsALinkOfTheUsersOwnTakesTheEntryUnlessOthersMayWriteThere)
{
    const RunningExecutable running("/opt/melko/bin/client");
    for (const unsigned mode : {0755u, 0777u}) {
        SCOPED_TRACE(mode);
        const std::string real = home.configFolder() + "/dotfiles-" + std::to_string(mode);
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(real.c_str(), mode), 0);
        std::filesystem::remove(home.autostartFolder());
        std::filesystem::create_directory_symlink(real, home.autostartFolder());
        Autostart::enableAlways(nullptr, melko::guest, std::string());
        EXPECT_EQ(Autostart::isAlwaysEnabled(), mode == 0755u);
        EXPECT_EQ(std::filesystem::exists(real + "/melko-client.desktop"), mode == 0755u);
    }
}

// A desktop's own autostart folder is often open to all for reading: under a umask of 000 an
// entry others may write would let them name the program the session starts at login.
TEST_F(AutostartTest, UnderAUmaskOf000TheEntryStaysTheUsersAloneToChange)
{
    const RunningExecutable running("/opt/melko/bin/client");
    std::filesystem::create_directories(home.autostartFolder());
    ASSERT_EQ(::chmod(home.autostartFolder().c_str(), 0755), 0);
    const mode_t saved = ::umask(0);
    Autostart::enableAlways(nullptr, melko::guest, std::string());
    Autostart::enableOnce(nullptr, melko::guest, std::string());
    ::umask(saved);
    for (const std::string& file : {Autostart::alwaysFile(), Autostart::onceFile()}) {
        EXPECT_EQ(execLine(file), "\"/opt/melko/bin/client\"") << file;
        EXPECT_EQ(test_support::modeOf(file), 0644u) << file;
    }
}

TEST_F(AutostartTest, TheProgramPathIsQuotedAsTheDesktopEntryFormatAsksAndRefusedWhenItCannotBe)
{
    struct Case {
        const char* program;
        const char* exec; // empty: no entry is written
    };
    const Case cases[] = {
        {"/opt/my melko/client", "\"/opt/my melko/client\""},
        {"/opt/a\"b/c$d`e", "\"/opt/a\\\\\"b/c\\\\$d\\\\`e\""},
        {"/opt/back\\slash/50%/client", "\"/opt/back\\\\\\\\slash/50%%/client\""},
        {"/opt/'quoted'/&;|<>*?#()~/client", "\"/opt/'quoted'/&;|<>*?#()~/client\""},
        {"/opt/grüße/client", "\"/opt/grüße/client\""},
        {"/opt/line\nExec=/bin/sh", ""},
        {"/opt/\xff/client", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const RunningExecutable running(c.program);
        Autostart::enableAlways(nullptr, melko::guest, std::string());
        if (*c.exec == '\0') {
            EXPECT_FALSE(Autostart::isAlwaysEnabled());
            continue;
        }
        EXPECT_EQ(execLine(Autostart::alwaysFile()), c.exec);
        EXPECT_EQ(validated(Autostart::alwaysFile()), "");
        Autostart::disableAlways();
    }
}

// In a child process whose files may not grow beyond the size.
void enableAlwaysWithFilesUpTo(rlim_t size)
{
    const rlimit full{size, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &full);
    ::signal(SIGXFSZ, SIG_IGN);
    Autostart::enableAlways(nullptr, melko::guest, std::string());
    test_support::exitRemovingTempFolders(0);
}

// The entry's folder comes from XDG_CONFIG_HOME: the line telling that the entry cannot be
// written names it escaped, so that a line end in it starts no line of its own.
TEST_F(AutostartTest, AnEntryThatCannotBeWrittenIsNamedEscaped)
{
    const RunningExecutable running("/opt/melko/bin/client");
    const std::string config = home.configFolder() + "/x\nforged line \x1b[2J";
    const test_support::EnvGuard variable("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // A folder at the entry's name: no file can be put there.
    std::filesystem::create_directories(config + "/autostart/melko-client.desktop");
    test_support::ConsoleLog log;
    Autostart::enableAlways(nullptr, melko::guest, std::string());
    const std::string written = log.stop();
    EXPECT_NE(written.find("cannot be written"), std::string::npos) << written;
    EXPECT_EQ(written.find("\nforged"), std::string::npos) << written;
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
}

// A disk without room for the new entry leaves the old one in place and no temporary file
// beside it.
TEST_F(AutostartTest, AnEntryThatCannotBeWrittenWholeLeavesTheEarlierOne)
{
    // The child is this program run again for this test alone: a bare fork of a process with
    // other threads can hang on a lock one of them held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const RunningExecutable running("/opt/melko/bin/client");
    Autostart::enableAlways(nullptr, melko::guest, std::string());
    const std::string earlier = test_support::readFile(Autostart::alwaysFile());
    const RunningExecutable moved("/opt/melko/bin/moved");
    EXPECT_EXIT(enableAlwaysWithFilesUpTo(16), testing::ExitedWithCode(0), "");
    EXPECT_EQ(test_support::readFile(Autostart::alwaysFile()), earlier);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home.autostartFolder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"melko-client.desktop"});
}

// The entry's name has to outlast a power loss as its text does: a start the person asked for
// at every login would otherwise be gone again after one.
TEST_F(AutostartTest, AWrittenEntrySyncsItsFolderOnceItHasItsName)
{
    const RunningExecutable running("/opt/melko/bin/client");
    Autostart::enableOnce(nullptr, melko::guest, std::string());
    const int code = test_support::exitCodeWatchingTheFolderSync(
        home.autostartFolder(), false, [](const std::atomic<bool>& synced) {
            Autostart::enableAlways(nullptr, melko::guest, std::string());
            return !Autostart::isAlwaysEnabled() ? 2 : synced ? 0 : 1;
        });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(code, 0) << "1: the folder was not synced after the entry took its name";
}

// A removed entry's folder is synced as well: after a power loss a start the person turned off
// would otherwise be back at the next login.
TEST_F(AutostartTest, ARemovedEntrySyncsItsFolderOnceTheNameIsGone)
{
    const RunningExecutable running("/opt/melko/bin/client");
    Autostart::enableAlways(nullptr, melko::guest, std::string());
    const int code = test_support::exitCodeWatchingTheFolderSyncAfterRemoval(
        home.autostartFolder(), [](const std::atomic<bool>& synced) {
            Autostart::disableAlways();
            return Autostart::isAlwaysEnabled() ? 2 : synced ? 0 : 1;
        });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(code, 0) << "1: the folder was not synced after the entry was removed";
}

TEST_F(AutostartTest, TheUpdateServiceNamesTheProgramOnlyBelowTheProductRepository)
{
    const RunningExecutable running("/opt/melko/bin/client");
    const std::string installed = melko::ProductInfo::getUserRoot() + "guest/15.0.4.0/client";
    struct Case {
        const char* name;
        std::vector<std::string> found;
        std::string exec;
    };
    const Case cases[] = {
        {"nothing found: the running executable", {}, "/opt/melko/bin/client"},
        {"the first one below the repository", {installed, "/opt/other"}, installed},
        {"outside of the repository", {"/usr/bin/xterm", installed}, "/opt/melko/bin/client"},
        {"leaving the repository", {melko::ProductInfo::getUserRoot() + "../../evil"}, "/opt/melko/bin/client"},
        {"relative", {"client"}, "/opt/melko/bin/client"},
    };
    test_support::UpdateFixture fixture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.run([] { Autostart::enableOnce(nullptr, melko::guest, std::string()); });
        fixture.updates->requests.clear();
        fixture.run([&] { Autostart::enableAlways(fixture.services, melko::guestSetup, "https://u.melko.test/a.xml"); });
        ASSERT_EQ(fixture.updates->requests.size(), 1u);
        const test_support::ScriptedUpdateService::Request request = fixture.updates->requests[0];
        EXPECT_FALSE(request.download);
        EXPECT_EQ(request.role, melko::guestSetup);
        EXPECT_EQ(request.description.toString(), "https://u.melko.test:443/a.xml");
        EXPECT_EQ(request.range.first.part(1), 10000);
        EXPECT_EQ(request.range.first.part(0), request.range.second.part(0)) << "one generation";
        std::vector<service::IUpdateComponent::EntryPoint> found;
        for (const std::string& path : c.found)
            found.push_back(test_support::entryPoint(path, "15.0.4.0"));
        request.answer(hx::hx_FileDoesNotExists, found); // the code does not matter
        fixture.settle();
        EXPECT_EQ(execLine(Autostart::alwaysFile()), "\"" + c.exec + "\"");
        EXPECT_EQ(execLine(Autostart::onceFile()), "\"/opt/melko/bin/client\"") << "the other entry stays";
    }

    fixture.run([&] { Autostart::enableAlways(fixture.services, melko::guest, std::string()); });
    fixture.run([] { Autostart::disableAlways(); });
    fixture.updates->requests.back().answer(hx::NoError, {test_support::entryPoint(installed, "15.0.4.0")});
    fixture.settle();
    EXPECT_FALSE(Autostart::isAlwaysEnabled()) << "disabled before the answer: stays disabled";
}

// The update description names the program: the lines that tell which program the entry
// starts, or that it is refused, name it escaped, so that a line end or a terminal control in
// it starts no line of its own and never reaches the reader's terminal.
TEST_F(AutostartTest, TheProgramTheUpdateServiceNamesIsLoggedEscaped)
{
    const RunningExecutable running("/opt/melko/bin/client");
    const std::string forged = "\nforged line \x1b[2J";
    struct Case {
        const char* name;
        std::string program;
        const char* line;
    };
    const Case cases[] = {
        {"below the repository", melko::ProductInfo::getUserRoot() + "guest/15.0.4.0/client" + forged,
         "enableAutostart, for"},
        {"outside of the repository", "/usr/bin/x" + forged, "lies outside of the product repository"},
    };
    std::vector<std::string> written;
    {
        test_support::ConsoleLog log;
        test_support::UpdateFixture fixture;
        for (const Case& c : cases) {
            fixture.updates->requests.clear();
            fixture.run([&] { Autostart::enableAlways(fixture.services, melko::guest, "https://u.melko.test/a.xml"); });
            log.take();
            for (const auto& request : fixture.updates->requests)
                request.answer(hx::NoError, {test_support::entryPoint(c.program, "15.0.4.0")});
            fixture.settle();
            written.push_back(log.take());
        }
        log.stop();
    }
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NE(written[i].find(cases[i].line), std::string::npos) << written[i];
        EXPECT_EQ(written[i].find("\nforged"), std::string::npos) << written[i];
        EXPECT_EQ(written[i].find('\x1b'), std::string::npos) << written[i];
    }
}

} // namespace
