#include "io/CommandLineWords.h"
#include "io/Path.h"
#include "io/unix/DesktopFolder.h"
#include "io/unix/InheritedBuses.h"
#include "io/unix/InheritedFolders.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/TemporaryFolder.h"

#include "tools/TextEncoding.h"

#include "support/ConsoleLog.h"
#include "support/FailingSync.h"
#include "support/FilteredCalls.h"
#include "support/Nobody.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using hx::io::Path;
using test_support::existsNoFollow;
using test_support::modeOf;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

using test_support::EnvGuard;

namespace {

struct ProgressLog {
    std::vector<std::pair<Path::Progress, hx::ErrorID>> calls;
};

bool recordProgress(void* user, const Path::Progress& progress, hx::ErrorID result, bool finished)
{
    EXPECT_TRUE(finished);
    static_cast<ProgressLog*>(user)->calls.emplace_back(progress, result);
    return true;
}

// The home taken when HOME is unset or refused: the user database's, else (a uid without an entry,
// as in a container started with an arbitrary uid) the private runtime folder.
std::string homeWithoutTheVariable()
{
    const passwd* entry = getpwuid(getuid());
    std::string why;
    return entry ? entry->pw_dir : hx::io::OwnFolders::runtime(why);
}

TEST(StandardFolders, InitFillsTheFoldersFromTheEnvironment)
{
    EnvGuard home("HOME");
    EnvGuard shared("MELKO_SHARED_ROOT");
    setenv("HOME", "/home/x", 1);
    setenv("MELKO_SHARED_ROOT", "/srv/melko-test", 1);
    Path::Init();
    EXPECT_EQ(Path::mUserDirectory, "/home/x/");
    EXPECT_EQ(Path::mDesktopDirectory, "/home/x/Desktop/");
    EXPECT_EQ(Path::mApplicationStorageDirectory, "/home/x/");
    EXPECT_EQ(Path::mTempDirectory, "/tmp/");
    EXPECT_EQ(Path::mCommonApplicationStorageDirectory, "/srv/melko-test/");
    EXPECT_FALSE(Path::mProcessPathWithName.empty());
    EXPECT_EQ(Path::mApplicationDirectory.back(), '/');

    // Without HOME the user database's home is used, never the shared /tmp, and exporting it
    // gives Qt the same home.
    unsetenv("HOME");
    unsetenv("MELKO_SHARED_ROOT");
    const std::string homeWithoutVariable = homeWithoutTheVariable();
    testing::internal::CaptureStdout();
    Path::Init();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Not using HOME (it is not set), using " + homeWithoutVariable), std::string::npos);
    EXPECT_EQ(Path::mUserDirectory, homeWithoutVariable + "/");
    EXPECT_EQ(Path::mDesktopDirectory, hx::io::desktopFolderOf(homeWithoutVariable + "/"));
    EXPECT_EQ(Path::mCommonApplicationStorageDirectory, "/var/lib/melko/");
    EXPECT_EQ(getenv("HOME"), nullptr);
    testing::internal::CaptureStdout();
    hx::io::exportHomeFolder();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(getenv("HOME"), nullptr);
    EXPECT_EQ(std::string(getenv("HOME")), homeWithoutVariable);
    setenv("HOME", "/home/x", 1);
    hx::io::exportHomeFolder();
    EXPECT_EQ(std::string(getenv("HOME")), "/home/x");
    std::deque<std::string> roots;
    EXPECT_EQ(Path::ListRootDirectories(roots), hx::NoError);
    EXPECT_EQ(roots, std::deque<std::string>{"/"});
    EXPECT_EQ(Path::GetSeparatorChars(), "/");
}

// Works from the folder while it lives, and then from the folder it was started in.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : mBefore(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder()
    {
        std::error_code failed;
        std::filesystem::current_path(mBefore, failed);
        EXPECT_FALSE(failed) << failed.message();
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    const std::filesystem::path mBefore;
};

// Folders one may be handed on in the environment: "su" without "-" and "sudo -E" pass on
// another user's, whose links and folders would then choose where this user's files go. The
// cases are judged from this user's own folder, so that a relative name can name one of his
// folders and is still dropped: whose folders lie above the current one is not looked at.
struct HandedOnFolders {
    TempFolder own;
    TempFolder others;
    WorkingFolder workingFolder{own.path()};
    struct Case {
        std::string what;
        std::optional<std::string> value; // none: unset
        bool kept;
    };
    std::vector<Case> cases;

    HandedOnFolders()
    {
        EXPECT_EQ(::mkdir((own / "mine").c_str(), 0700), 0);
        cases = {{"unset", std::nullopt, false},
                 {"empty", "", false},
                 {"relative", "relative/home", false},
                 {"relative, naming this user's own folder", "mine", false},
                 {"this user's", own / "mine", true},
                 {"this user's, not made yet", own / "mine/later", true},
                 {"this user's, through his own link", linkTo(own / "mine", own / "to-mine"), true}};
        if (geteuid() != 0)
            return; // handing folders and links to another user needs root
        const std::string his = others / "his";
        EXPECT_EQ(::mkdir(his.c_str(), 0755), 0);
        EXPECT_EQ(::mkdir((his + "/roots").c_str(), 0700), 0);
        EXPECT_TRUE(test_support::handFolderTo(his, 65534, 0755));
        const std::string link = linkTo(own / "mine", own / "his-link");
        EXPECT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        cases.push_back({"another user's", his, false});
        cases.push_back({"below another user's", his + "/roots", false});
        cases.push_back({"through another user's link", link, false});
    }

    static std::string linkTo(const std::string& target, const std::string& link)
    {
        EXPECT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        return link;
    }
};

void setOrUnset(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

TEST(StandardFolders, AHomeThatIsNotTheUsersOwnIsTheUserDatabasesOne)
{
    EnvGuard home("HOME");
    const std::string homeWithoutVariable = homeWithoutTheVariable();
    HandedOnFolders folders;
    for (const auto& c : folders.cases) {
        SCOPED_TRACE("HOME " + c.what);
        setOrUnset("HOME", c.value);
        const std::string expected = c.kept ? *c.value : homeWithoutVariable;
        testing::internal::CaptureStdout();
        hx::io::exportHomeFolder();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(getenv("HOME"), nullptr);
        EXPECT_EQ(std::string(getenv("HOME")), expected);
        if (c.kept) {
            EXPECT_EQ(printed.find("Not using HOME"), std::string::npos) << printed;
        }
        setOrUnset("HOME", c.value);
        testing::internal::CaptureStdout();
        Path::Init();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Path::mUserDirectory, expected + "/");
    }
    Path::Init();
}

// An XDG base folder that is relative or not the user's own is dropped, so that Qt's stores and
// the product's take their default below the home.
TEST(StandardFolders, ABaseFolderThatIsRelativeOrNotTheUsersOwnIsDropped)
{
    EnvGuard home("HOME");
    EnvGuard config("XDG_CONFIG_HOME");
    EnvGuard data("XDG_DATA_HOME");
    EnvGuard cache("XDG_CACHE_HOME");
    HandedOnFolders folders;
    setenv("HOME", (folders.own / "mine").c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        for (const auto& c : folders.cases) {
            SCOPED_TRACE(std::string(name) + " " + c.what);
            setOrUnset(name, c.value);
            hx::io::exportHomeFolder();
            EXPECT_EQ(getenv(name) ? std::optional<std::string>(getenv(name)) : std::nullopt,
                      c.kept ? c.value : std::nullopt);
        }
    }
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    hx::io::exportHomeFolder();
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString(),
              folders.own / "mine/.config");
}

// A TMPDIR that names no folder, or one another user may change (his own, or one on its way), is
// dropped, so that the programs the client starts make their temporary files where it does.
TEST(StandardFolders, ATemporaryFolderAnotherUserMayChangeIsDropped)
{
    EnvGuard home("HOME");
    EnvGuard temporary("TMPDIR");
    HandedOnFolders folders;
    folders.cases.push_back({"/tmp, sticky", "/tmp", true});
    setenv("HOME", (folders.own / "mine").c_str(), 1);
    for (const auto& c : folders.cases) {
        SCOPED_TRACE("TMPDIR " + c.what);
        setOrUnset("TMPDIR", c.value);
        const bool kept = c.kept && existsNoFollow(*c.value);
        EXPECT_EQ(hx::io::temporaryFolder(), kept ? *c.value : "/tmp");
        testing::internal::CaptureStdout();
        hx::io::exportHomeFolder();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(getenv("TMPDIR") ? std::optional<std::string>(getenv("TMPDIR")) : std::nullopt,
                  kept ? c.value : std::nullopt);
        EXPECT_EQ(printed.find("TMPDIR is not used") != std::string::npos, c.value && !c.value->empty() && !kept)
            << printed;
    }
}

// An inherited value that is dropped is named in its early log line escaped: a line end or a
// terminal control in it, which whoever set the environment chose, starts no line of its own.
TEST(StandardFolders, ADroppedInheritedValueIsLoggedOnItsOwnLine)
{
    // A line end, a terminal control, and the one byte that starts a control sequence alone.
    const std::string forged = "x\nforged line \x1b[2J \x9b" "2J";
    const struct {
        const char* variable;
        std::string value;
        void (*drop)();
        bool rootAlone = false;
    } cases[] = {
        {"SSLKEYLOGFILE", "/keys/" + forged, hx::io::dropInheritedTlsKeyLogFile},
        {"TMPDIR", forged, hx::io::dropForeignTemporaryFolder},
        {"XDG_CONFIG_HOME", forged, hx::io::dropForeignBaseFolders},
        {"OPENSSL_CONF", forged, hx::io::dropInheritedCodePaths},
        {"OPENSSL_CONF", "/tmp/" + forged, hx::io::dropInheritedCodePaths},
        {"DBUS_SESSION_BUS_ADDRESS", "unixexec:path=/bin/" + forged, hx::io::dropInheritedBusesOfOthers},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/" + forged, hx::io::dropInheritedBusesOfOthers},
        {"SESSION_MANAGER", "unixexec/" + forged, hx::io::dropInheritedBusesOfOthers},
        {"QT_QPA_PLATFORM", "vnc:" + forged, hx::io::dropInheritedNetworkQtPlatforms, true},
    };
    EnvGuard display("DISPLAY"); // without it, a dropped session bus is not replaced by "disabled:"
    unsetenv("DISPLAY");
    for (const auto& c : cases) {
        if (c.rootAlone && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(std::string(c.variable) + " #" + std::to_string(&c - cases));
        EnvGuard guard(c.variable);
        setenv(c.variable, c.value.c_str(), 1);
        testing::internal::CaptureStdout();
        c.drop();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(getenv(c.variable), nullptr);
        EXPECT_NE(printed.find(std::string(c.variable) + " is not used: "), std::string::npos) << printed;
        EXPECT_EQ(printed.find("\nforged"), std::string::npos) << printed;
        EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
        EXPECT_EQ(printed.find('\x9b'), std::string::npos) << printed;
    }
}

// The reason a folder of the product's own is refused, which the runtime folder's, the lock and
// IPC folders' and the autostart entry's log lines carry, names that folder escaped: a folder
// named by XDG_RUNTIME_DIR, XDG_CACHE_HOME or TMPDIR with a line end or a terminal control in its
// name starts no line of its own.
TEST(StandardFolders, TheReasonAnOwnFolderIsRefusedNamesItEscaped)
{
    TempFolder base;
    const std::string forged = "x\nforged line \x1b[2J \x9b" "2J";
    const std::string open = base / forged;
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string file = base / ("file " + forged);
    writeFile(file, "");
    const std::string link = base / ("link " + forged);
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink((base / "nowhere").c_str(), (base / ("dangling " + forged)).c_str()), 0);
    // Folders and links of another user's: only root can hand them to him.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mkdir((base / ("theirs " + forged)).c_str(), 0700), 0);
        ASSERT_TRUE(test_support::handFolderTo(base / ("theirs " + forged), test_support::cNobody, 0700));
        ASSERT_EQ(::symlink(open.c_str(), (base / ("their link " + forged)).c_str()), 0);
        ASSERT_EQ(::lchown((base / ("their link " + forged)).c_str(), test_support::cNobody, test_support::cNobody), 0);
    }
    using hx::io::OwnFolders;
    const auto refusedPart = [&](const std::string& part) {
        return [&base, part](std::string& why) { return OwnFolders::make(base.path(), {part}, 077, why).empty(); };
    };
    const struct {
        const char* what;
        std::function<bool(std::string&)> refuse;
        const char* reason;
        bool rootAlone = false;
    } cases[] = {
        {"open to others", [&](std::string& why) { return !OwnFolders::isOwn(open, OwnFolders::cOpenToOthers, why); },
         " is open to others"},
        {"made below a file", [&](std::string& why) { return OwnFolders::make(file, {"sub"}, 077, why).empty(); },
         " cannot be made"},
        {"a file",
         [&](std::string& why) { return OwnFolders::make(base.path(), {"file " + forged}, 077, why).empty(); },
         " is not a folder"},
        {"a link to a file",
         [&](std::string& why) { return OwnFolders::make(base.path(), {"link " + forged}, 077, why).empty(); },
         " is not a folder"},
        {"a bad name",
         [&](std::string& why) { return OwnFolders::make(base.path(), {"a/" + forged}, 077, why).empty(); },
         "bad folder name "},
        {"a link to nothing", refusedPart("dangling " + forged), " cannot be read"},
        {"another user's folder", refusedPart("theirs " + forged), " belongs to another user", true},
        {"another user's link", refusedPart("their link " + forged), " is a link of another user", true},
    };
    for (const auto& c : cases) {
        if (c.rootAlone && !root)
            continue;
        SCOPED_TRACE(c.what);
        std::string why;
        ASSERT_TRUE(c.refuse(why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_NE(why.find("forged line"), std::string::npos) << why;
        for (const char control : {'\n', '\x1b', '\x9b'})
            EXPECT_EQ(why.find(control), std::string::npos) << why;
    }
}

// The runtime folder's fallback below XDG_CACHE_HOME, taken when neither XDG_RUNTIME_DIR nor the
// shared temporary folder can be had, is named escaped in the line that says so.
TEST(StandardFolders, TheRuntimeFoldersFallbackIsLoggedOnItsOwnLine)
{
    EnvGuard runtimeFolder("XDG_RUNTIME_DIR");
    EnvGuard temporary("TMPDIR");
    EnvGuard cache("XDG_CACHE_HOME");
    TempFolder base;
    const std::string forged = "x\nforged line \x1b[2J \x9b" "2J";
    const std::string taken = base / "tmp";
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    writeFile(taken + "/melko-" + std::to_string(::geteuid()), "");
    const std::string cacheFolder = base / ("cache " + forged);
    ASSERT_EQ(::mkdir(cacheFolder.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", (base / ("gone " + forged)).c_str(), 1);
    setenv("TMPDIR", taken.c_str(), 1);
    setenv("XDG_CACHE_HOME", cacheFolder.c_str(), 1);
    test_support::ConsoleLog log;
    std::string why;
    EXPECT_EQ(hx::io::OwnFolders::runtime(why), cacheFolder + "/melko-runtime");
    const std::string printed = log.stop();
    EXPECT_NE(printed.find("the private runtime folder cannot be used"), std::string::npos) << printed;
    EXPECT_NE(printed.find("melko-runtime instead"), std::string::npos) << printed;
    for (const char control : {'\x1b', '\x9b'})
        EXPECT_EQ(printed.find(control), std::string::npos) << printed;
    EXPECT_EQ(printed.find("\nforged"), std::string::npos) << printed;
}

// A file or folder libraries load code from (OpenSSL's configuration and modules, Qt's and
// GIO's plugins, the input method's bus address, which may name a program to run, the GL drivers
// and vendor libraries the windows' visuals load, the file their driver writes its trace to, the
// font configuration, which names the folder its cache is written to, ICU's data, the C
// library's character set converters, GTK's modules) or the desktop's opener finds programs in (PATH, BROWSER,
// the desktop files' folders) that another user may change, or one on whose way he may, is not
// followed, as it would run his code as this user or write where he chooses; one of this user's
// own or root's is.
TEST(StandardFolders, CodePathsAnotherUserMayChangeAreDropped)
{
    const char* const variables[] = {"OPENSSL_CONF",      "OPENSSL_MODULES", "OPENSSL_ENGINES",
                                     "QT_PLUGIN_PATH",    "QT_QPA_PLATFORM_PLUGIN_PATH",
                                     "GIO_MODULE_DIR",    "GIO_EXTRA_MODULES",
                                     "PATH",              "BROWSER",
                                     "XDG_DATA_DIRS",     "XDG_CONFIG_DIRS",
                                     "IBUS_ADDRESS_FILE", "LIBGL_DRIVERS_PATH",
                                     "LIBGL_DRIVERS_DIR", "__EGL_VENDOR_LIBRARY_DIRS",
                                     "__EGL_VENDOR_LIBRARY_FILENAMES", "GALLIUM_TRACE", "FONTCONFIG_FILE",
                                     "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "ICU_DATA",
                                     "GCONV_PATH", "GTK_MODULES", "GTK3_MODULES", "GTK_PATH",
                                     "GTK_EXE_PREFIX"};
    std::vector<std::unique_ptr<EnvGuard>> guards;
    for (const char* name : variables)
        guards.push_back(std::make_unique<EnvGuard>(name));
    EnvGuard home("HOME");
    HandedOnFolders folders;
    setenv("HOME", (folders.own / "mine").c_str(), 1);
    for (auto& c : folders.cases)
        c.kept = c.kept || (c.value && c.value->empty()); // names nothing to load from
    writeFile(folders.own / "mine/openssl.cnf", "");
    ::chmod((folders.own / "mine/openssl.cnf").c_str(), 0644);
    folders.cases.push_back({"a file of this user's", folders.own / "mine/openssl.cnf", true});
    writeFile(folders.own / "mine/open.cnf", "");
    ::chmod((folders.own / "mine/open.cnf").c_str(), 0666);
    folders.cases.push_back({"a file all may write to", folders.own / "mine/open.cnf", false});
    if (geteuid() == 0) {
        writeFile(folders.own / "mine/his.cnf", "");
        EXPECT_TRUE(test_support::handFolderTo(folders.own / "mine/his.cnf", 65534, 0644));
        folders.cases.push_back({"another user's file", folders.own / "mine/his.cnf", false});
    }
    // Others may add a program, module or plugin to a sticky folder they may write to, though they
    // may swap nothing on the way through it.
    const std::string sticky = folders.own / "mine/sticky";
    EXPECT_EQ(::mkdir(sticky.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(sticky.c_str(), 01777), 0);
    EXPECT_EQ(::mkdir((sticky + "/own").c_str(), 0755), 0);
    folders.cases.push_back({"a sticky folder all may write to", sticky, false});
    folders.cases.push_back({"root's /tmp", std::string("/tmp"), false});
    folders.cases.push_back({"this user's folder in a sticky one", sticky + "/own", true});
    folders.cases.push_back({"missing in a sticky folder all may write to", sticky + "/later", false});
    // Others may make the missing folder on the way first, and then the file in it.
    folders.cases.push_back({"missing two deep in a sticky folder all may write to", sticky + "/later/deeper", false});
    folders.cases.push_back({"missing in this user's folder in a sticky one", sticky + "/own/later", true});
    for (const char* name : variables) {
        for (const auto& c : folders.cases) {
            SCOPED_TRACE(std::string(name) + " " + c.what);
            setOrUnset(name, c.value);
            testing::internal::CaptureStdout();
            hx::io::exportHomeFolder();
            const std::string printed = testing::internal::GetCapturedStdout();
            // A browser named without a folder is looked up on PATH, a GTK module in GTK_PATH,
            // which are judged themselves.
            const std::string variable = name;
            const bool namedAlone = variable == "BROWSER" || variable == "GTK_MODULES" || variable == "GTK3_MODULES";
            const bool kept = c.kept || (namedAlone && c.value && c.value->find('/') == std::string::npos);
            EXPECT_EQ(getenv(name) ? std::optional<std::string>(getenv(name)) : std::nullopt,
                      kept ? c.value : std::nullopt);
            EXPECT_EQ(printed.find(std::string(name) + " is not used") != std::string::npos, c.value && !kept)
                << printed;
        }
    }
    // Of a list of folders (or of files) only those another user may change go, each judged as
    // its reader takes it, not the whole list as one name.
    const std::string own = folders.own / "mine";
    for (const char* name : {"QT_PLUGIN_PATH", "GIO_EXTRA_MODULES", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                             "LIBGL_DRIVERS_PATH", "LIBGL_DRIVERS_DIR", "__EGL_VENDOR_LIBRARY_DIRS",
                             "__EGL_VENDOR_LIBRARY_FILENAMES", "FONTCONFIG_PATH", "ICU_DATA", "GCONV_PATH",
                             "GTK_PATH"}) {
        SCOPED_TRACE(name);
        setenv(name, (own + ":relative:" + own + "/later").c_str(), 1);
        testing::internal::CaptureStdout();
        hx::io::exportHomeFolder();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(getenv(name), nullptr);
        EXPECT_EQ(std::string(getenv(name)), own + ":" + own + "/later");
        EXPECT_NE(printed.find(std::string(name) + " keeps only " + own + ":" + own +
                               "/later: \"relative\" is no whole path"),
                  std::string::npos)
            << printed;
        unsetenv(name);
    }
    // A variable that names one file or folder takes a ':' as part of its name: cut there, it
    // would name another of this user's files (for GALLIUM_TRACE, one Mesa writes over).
    for (const char* name : {"OPENSSL_CONF", "OPENSSL_MODULES", "OPENSSL_ENGINES", "QT_QPA_PLATFORM_PLUGIN_PATH",
                             "GIO_MODULE_DIR", "IBUS_ADDRESS_FILE", "GALLIUM_TRACE", "FONTCONFIG_FILE",
                             "FONTCONFIG_SYSROOT", "GTK_EXE_PREFIX"}) {
        SCOPED_TRACE(name);
        setenv(name, (own + "/trace:1").c_str(), 1);
        testing::internal::CaptureStdout();
        hx::io::exportHomeFolder();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(getenv(name), nullptr);
        EXPECT_EQ(std::string(getenv(name)), own + "/trace:1");
        unsetenv(name);
    }
    // On PATH an empty entry is the current folder; a browser named alone is looked up on PATH.
    // The opener splits a command into words, expands patterns in them and reads them as printf
    // formats: only a program with "%s" or nothing after it is known to run no other file.
    setenv("PATH", ("/usr/bin::" + own).c_str(), 1);
    const std::string commands[][2] = {
        {"firefox %s", "firefox %s"},
        {"firefox", "firefox"},
        {own + "/browser %s", own + "/browser %s"},
        {"/usr/bin/true", "/usr/bin/true"},
        {own + "/open.cnf --new", ""},
        {"env " + own + "/open.cnf %s", ""},
        {"env " + own + "/open.cnf", ""},
        {"%s", ""},
        {"fire?ox %s", ""},
        {"[f]irefox", ""},
        {"sh -c id %s", ""},
        {"sh\t-c\tid", ""},
        {"firefox --new-window %s", ""},
        {"\\057tmp\\057x %s", ""},
        {"*", ""},
    };
    std::string browser;
    std::string kept;
    for (const auto& command : commands) {
        browser += (browser.empty() ? "" : ":") + command[0];
        if (!command[1].empty())
            kept += (kept.empty() ? "" : ":") + command[1];
    }
    setenv("BROWSER", browser.c_str(), 1);
    // GTK splits its modules at ':' alone, and loads one named by a path from there.
    setenv("GTK_MODULES", ("gail:" + own + "/mod.so:relative/mod.so:/tmp/mod.so::atk-bridge").c_str(), 1);
    testing::internal::CaptureStdout();
    hx::io::exportHomeFolder();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(getenv("PATH")), "/usr/bin:" + own);
    EXPECT_EQ(std::string(getenv("BROWSER")), kept);
    EXPECT_EQ(std::string(getenv("GTK_MODULES")), "gail:" + own + "/mod.so::atk-bridge");
}

socklen_t socketAddressOf(const std::string& name, bool abstract, sockaddr_un& address)
{
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0; // after a zero byte
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
}

int listenAt(const std::string& name, bool abstract, int backlog)
{
    sockaddr_un address {};
    const socklen_t length = socketAddressOf(name, abstract, address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, backlog) != 0)
        return -1;
    return fd;
}

// A listening unix socket at a path or an abstract name that takes every connection, in a child
// of this user's or of another one.
class BusListener {
public:
    BusListener(const std::string& name, bool abstract, std::optional<uid_t> user = std::nullopt)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        mChild = ::fork();
        if (mChild == 0) { // only calls that are safe after a fork of threads
            ::close(ready[0]);
            if (user && (::setresgid(*user, *user, *user) != 0 || ::setresuid(*user, *user, *user) != 0))
                ::_exit(1);
            // The checks probe one after another without waiting for the child to accept: on a
            // busy machine a short queue would fill, and a full queue does not answer.
            const int listener = listenAt(name, abstract, SOMAXCONN);
            const char up = 'u';
            if (listener < 0 || ::write(ready[1], &up, 1) != 1)
                ::_exit(1);
            for (;;) {
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection >= 0)
                    ::close(connection);
            }
        }
        ::close(ready[1]);
        char up = 0;
        EXPECT_EQ(::read(ready[0], &up, 1), 1) << "no listener of user " << user.value_or(::geteuid()) << " at " << name;
        ::close(ready[0]);
    }
    ~BusListener()
    {
        if (mChild > 0) {
            ::kill(mChild, SIGKILL);
            ::waitpid(mChild, nullptr, 0);
        }
    }
    BusListener(const BusListener&) = delete;
    BusListener& operator=(const BusListener&) = delete;

private:
    pid_t mChild = -1;
};

// A listener of this process's that accepts no connection, with connections waiting until its
// queue takes no more.
class FullBusQueue {
public:
    FullBusQueue(const std::string& name, bool abstract) : mListener(listenAt(name, abstract, 4))
    {
        EXPECT_GE(mListener, 0) << name;
        sockaddr_un address {};
        const socklen_t length = socketAddressOf(name, abstract, address);
        for (;;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
                EXPECT_EQ(errno, EAGAIN);
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            mWaiting.push_back(fd);
        }
    }
    ~FullBusQueue()
    {
        for (int waiting : mWaiting)
            ::close(waiting);
        ::close(mListener);
    }
    FullBusQueue(const FullBusQueue&) = delete;
    FullBusQueue& operator=(const FullBusQueue&) = delete;

private:
    int mListener;
    std::vector<int> mWaiting;
};

// Another user's listeners (handing them to him needs root): at a socket in a folder of his, and
// at an abstract name.
struct HisListeners {
    HisListeners(const std::string& socket, const std::string& abstractName)
        : handed(test_support::handFolderTo(folder.path(), 65534, 0755)), path(folder / socket, false, 65534),
          abstract(abstractName, true, 65534)
    {
        EXPECT_TRUE(handed);
    }
    TempFolder folder;
    bool handed;
    BusListener path;
    BusListener abstract;
};

// A session, accessibility or system bus whose listener is another user is not followed, as he
// would get the tray's menu and the windows, and neither is a transport that runs a program or
// finds its bus in ways the socket's listener does not show; this user's own bus, in every form a
// desktop names it (a socket in the runtime folder, dbus-launch's abstract one, several
// addresses), is kept, and so is one whose listener no address tells (tcp). A bus that does not
// answer at the check (none there yet, or its queue full) may be another user's a moment later,
// when the connection is made: it is dropped too.
TEST(StandardFolders, ABusOfAnotherUserIsDropped)
{
    EnvGuard home("HOME");
    EnvGuard display("DISPLAY");
    unsetenv("DISPLAY"); // with one, a session bus address dropped is replaced (see below)
    EnvGuard session("DBUS_SESSION_BUS_ADDRESS");
    EnvGuard accessibility("AT_SPI_BUS_ADDRESS");
    EnvGuard system("DBUS_SYSTEM_BUS_ADDRESS");
    TempFolder own;
    // A program the bus library would run for the "unixexec" transport; the check must not.
    writeFile(own / "planted", "#!/bin/sh\ntouch \"$0.ran\"\n");
    ::chmod((own / "planted").c_str(), 0755);
    setenv("HOME", own.path().c_str(), 1);
    const std::string tag = std::to_string(::getpid());
    const auto escaped = [](const std::string& path) {
        std::string text;
        for (char c : path)
            text += c == '/' ? std::string("%2f") : std::string(1, c);
        return text;
    };
    BusListener ownPath(own / "bus", false);
    BusListener ownAbstract("/tmp/dbus-own-" + tag, true);
    FullBusQueue full("/tmp/dbus-full-" + tag, true);
    struct Case {
        std::string what;
        std::string address;
        bool kept;
    };
    std::vector<Case> cases = {
        {"this user's socket", "unix:path=" + (own / "bus"), true},
        {"this user's socket, escaped, with its guid", "unix:path=" + escaped(own / "bus") + ",guid=0123abcd", true},
        {"this user's abstract one", "unix:abstract=/tmp/dbus-own-" + tag + ",guid=0123abcd", true},
        {"no bus there", "unix:path=" + (own / "none"), false},
        {"no one at the abstract name", "unix:abstract=/tmp/dbus-none-" + tag, false},
        {"a bus whose queue is full", "unix:abstract=/tmp/dbus-full-" + tag, false},
        {"tcp", "tcp:host=127.0.0.1,port=1", true},
        {"no bus at all", "disabled:", true},
        {"a broken escape", "unix:path=/tmp/%zz", false},
        {"a program to run", "unixexec:path=" + (own / "planted") + ",argv1=x", false},
        {"a program to run after this user's socket", "unix:path=" + (own / "bus") + ";unixexec:path=/bin/true", false},
        {"the launch service's", "launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", false},
        {"one to find at the start", "autolaunch:", false},
        {"tcp with a file's nonce", "nonce-tcp:host=127.0.0.1,port=1,noncefile=/tmp/x", false},
        {"the runtime folder's", "unix:runtime=yes", false},
    };
    std::unique_ptr<HisListeners> his;
    if (geteuid() == 0) { // another user's listener needs root
        his = std::make_unique<HisListeners>("bus", "/tmp/dbus-his-" + tag);
        cases.push_back({"another user's socket", "unix:path=" + (his->folder / "bus"), false});
        cases.push_back({"another user's socket, escaped", "unix:path=" + escaped(his->folder / "bus"), false});
        cases.push_back({"another user's abstract one", "unix:abstract=/tmp/dbus-his-" + tag + ",guid=0123abcd", false});
        cases.push_back({"another user's after this user's",
                         "unix:path=" + (own / "bus") + ";unix:abstract=/tmp/dbus-his-" + tag, false});
    }
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.what);
            setenv(name, c.address.c_str(), 1);
            testing::internal::CaptureStdout();
            hx::io::exportHomeFolder();
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(getenv(name) ? std::optional<std::string>(getenv(name)) : std::nullopt,
                      c.kept ? std::optional<std::string>(c.address) : std::nullopt);
            EXPECT_EQ(printed.find(std::string(name) + " is not used") != std::string::npos, !c.kept) << printed;
        }
    }
    EXPECT_FALSE(existsNoFollow(own / "planted.ran"));
    // The probes of the buses keep no descriptor open.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
        setenv(name, ("unix:path=" + (own / "bus")).c_str(), 1);
    const auto openDescriptors = [] {
        const std::filesystem::directory_iterator entries("/proc/self/fd");
        return std::distance(begin(entries), end(entries));
    };
    const auto before = openDescriptors();
    EXPECT_EQ(hx::io::dropBusesOfOthers(), std::vector<std::string>{});
    EXPECT_EQ(openDescriptors(), before);
}

// A session manager whose listener is another user is not registered with, as he could end the
// windowed process; one at a transport whose listener no socket shows neither, nor one that does
// not answer at the check. The ICE library tries a local path's abstract twin first, so the
// listener there decides. This user's own, in the form the ICE library names it, is kept, and
// so is one reached over tcp.
TEST(StandardFolders, ASessionManagerOfAnotherUserIsDropped)
{
    EnvGuard manager("SESSION_MANAGER");
    TempFolder own;
    const std::string tag = std::to_string(::getpid());
    BusListener ownPath(own / "sm", false);
    BusListener ownAbstract("/tmp/.ICE-own-" + tag, true);
    struct Case {
        std::string what;
        std::string ids;
        bool kept;
    };
    std::vector<Case> cases = {
        {"this user's, as the ICE library names it",
         "local/host:@/tmp/.ICE-own-" + tag + ",unix/host:" + (own / "sm") + ",inet6/host:41000,inet/host:41001", true},
        {"this user's local path", "local/host:" + (own / "sm"), true},
        {"this user's unix path", "unix/host:" + (own / "sm"), true},
        {"tcp", "tcp/host:41000", true},
        {"no one there", "local/host:" + (own / "none"), false},
        {"no one at the abstract name", "local/host:@/tmp/.ICE-none-" + tag, false},
        {"unix tries no abstract name", "unix/host:/tmp/.ICE-own-" + tag, false},
        {"\"@\" names no path", "local/host:@" + (own / "sm"), false},
        {"another transport", "decnet/host:sm", false},
        {"no network id", "sm", false},
    };
    std::unique_ptr<HisListeners> his;
    std::unique_ptr<BusListener> ownTwinned;
    std::unique_ptr<BusListener> hisTwin;
    if (geteuid() == 0) { // another user's listener needs root
        his = std::make_unique<HisListeners>("sm", "/tmp/.ICE-his-" + tag);
        ownTwinned = std::make_unique<BusListener>(own / "twinned", false);
        hisTwin = std::make_unique<BusListener>(own / "twinned", true, 65534);
        cases.push_back({"another user's path", "unix/host:" + (his->folder / "sm"), false});
        cases.push_back({"another user's abstract one", "local/host:@/tmp/.ICE-his-" + tag, false});
        cases.push_back({"another user's after this user's",
                         "local/host:@/tmp/.ICE-own-" + tag + ",unix/host:" + (his->folder / "sm"), false});
        cases.push_back({"another user's at the abstract twin of this user's path", "local/host:" + (own / "twinned"), false});
        cases.push_back({"this user's path, where unix tries no twin", "unix/host:" + (own / "twinned"), true});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("SESSION_MANAGER", c.ids.c_str(), 1);
        testing::internal::CaptureStdout();
        hx::io::exportHomeFolder();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(getenv("SESSION_MANAGER") ? std::optional<std::string>(getenv("SESSION_MANAGER")) : std::nullopt,
                  c.kept ? std::optional<std::string>(c.ids) : std::nullopt);
        EXPECT_EQ(printed.find("SESSION_MANAGER is not used") != std::string::npos, !c.kept) << printed;
    }
}

// Without a session bus address the bus library takes this user's socket in his runtime folder,
// and without that asks dbus-launch, which hands on the address any client of the X display put
// at the display for this user's name ("unixexec:" runs a program): on a display, no bus is then
// used instead, unless an address given is kept.
TEST(StandardFolders, WithoutASessionBusOfItsOwnNoneIsTakenFromTheDisplay)
{
    EnvGuard home("HOME");
    EnvGuard display("DISPLAY");
    EnvGuard session("DBUS_SESSION_BUS_ADDRESS");
    EnvGuard runtime("XDG_RUNTIME_DIR");
    TempFolder own;
    setenv("HOME", own.path().c_str(), 1);
    EXPECT_EQ(::mkdir((own / "run").c_str(), 0700), 0);
    EXPECT_EQ(::mkdir((own / "run-file").c_str(), 0700), 0);
    writeFile(own / "run-file/bus", "");
    BusListener ownBus(own / "run/bus", false);
    const std::optional<std::string> disabled = std::string("disabled:");
    struct Case {
        std::string what;
        std::optional<std::string> display;
        std::optional<std::string> address;
        std::optional<std::string> runtime;
        std::optional<std::string> after;
    };
    std::vector<Case> cases = {
        {"no address on a display", ":171", std::nullopt, std::nullopt, disabled},
        {"an address dropped on a display", ":171", "autolaunch:", std::nullopt, disabled},
        {"no address, no socket at the runtime folder's name", ":171", std::nullopt, own / "run-file", disabled},
        {"no address, this user's socket in the runtime folder", ":171", std::nullopt, own / "run", std::nullopt},
        {"this user's own bus", ":171", "unix:path=" + (own / "run/bus"), std::nullopt, "unix:path=" + (own / "run/bus")},
        {"no address without a display", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"no address with an empty display", "", std::nullopt, std::nullopt, std::nullopt},
    };
    std::unique_ptr<TempFolder> others;
    std::unique_ptr<BusListener> hisBus;
    if (geteuid() == 0) { // another user's listener needs root
        others = std::make_unique<TempFolder>();
        EXPECT_TRUE(test_support::handFolderTo(others->path(), 65534, 0755));
        hisBus = std::make_unique<BusListener>(*others / "bus", false, 65534);
        cases.push_back({"no address, another user's runtime folder and bus", ":171", std::nullopt, others->path(), disabled});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setOrUnset("DISPLAY", c.display);
        setOrUnset("DBUS_SESSION_BUS_ADDRESS", c.address);
        setOrUnset("XDG_RUNTIME_DIR", c.runtime);
        testing::internal::CaptureStdout();
        hx::io::exportHomeFolder();
        const std::string printed = testing::internal::GetCapturedStdout();
        const char* after = getenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, c.after);
        EXPECT_EQ(printed.find("DBUS_SESSION_BUS_ADDRESS is set to disabled:") != std::string::npos, c.after == disabled)
            << printed;
    }
}

// The system bus, and any other bus root listens at, is root's for every user: another user's
// process keeps it, where root's own process could not tell it from its own.
TEST(StandardFolders, ABusOfRootsIsKeptForEveryUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a process of another user's beside a listener of root's needs root";
    const std::string name = "/tmp/dbus-root-" + std::to_string(::getpid());
    const std::string address = "unix:abstract=" + name;
    BusListener roots(name, true);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        for (const char* variable : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
            ::setenv(variable, address.c_str(), 1);
        const std::vector<std::string> dropped = hx::io::dropBusesOfOthers();
        ::_exit(dropped.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a bus of root's was dropped for another user (exit status " << status << ")";
}

// The platform Qt starts as another user's process, which takes QT_QPA_PLATFORM from the
// environment it was started with; 0 when it is the one given.
[[noreturn]] void exitTellingWhetherAnotherUserKeepsThePlatform(const char* given)
{
    // The death test's child made its own home folder as root, which it could not remove as nobody.
    test_support::removeTempFolders();
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        ::_exit(2);
    testing::internal::CaptureStdout();
    hx::io::exportHomeFolder();
    testing::internal::GetCapturedStdout();
    const char* after = getenv("QT_QPA_PLATFORM");
    ::_exit(after && std::string(after) == given ? 0 : 1); // without the leak check, which needs root's rights
}

// Qt's vnc and webgl platforms serve the windows to whoever connects over the network, without a
// password, and input there acts in the client, as touches do that its tuiotouch plugin takes
// from every address: a client of root's, to whom "su" without "-" hands on another user's
// environment, takes none of them from QT_QPA_PLATFORM or QT_QPA_GENERIC_PLUGINS (Qt reads the
// names in any case, options after ":"; of a list only they go), so that Qt starts its usual
// platform. Another user's client keeps what he chose, as he may serve his own window so on
// purpose.
TEST(StandardFolders, APlatformServingTheWindowOverTheNetworkIsNotTakenByRoot)
{
    EnvGuard home("HOME");
    EnvGuard platform("QT_QPA_PLATFORM");
    EnvGuard inputs("QT_QPA_GENERIC_PLUGINS");
    TempFolder own;
    setenv("HOME", own.path().c_str(), 1);
    struct Case {
        const char* variable;
        std::string given;
        std::optional<std::string> forRoot; // none: unset
    };
    const Case cases[] = {
        {"QT_QPA_PLATFORM", "vnc", std::nullopt},
        {"QT_QPA_PLATFORM", "vnc:port=5977", std::nullopt},
        {"QT_QPA_PLATFORM", "VNC:size=800x600:port=5977", std::nullopt},
        {"QT_QPA_PLATFORM", "webgl:port=8080", std::nullopt},
        {"QT_QPA_PLATFORM", "WebGL", std::nullopt},
        {"QT_QPA_PLATFORM", "xcb;vnc:port=5977", "xcb"},
        {"QT_QPA_PLATFORM", "Vnc:port=5977;offscreen", "offscreen"},
        {"QT_QPA_PLATFORM", "wayland;webgl;xcb", "wayland;xcb"},
        {"QT_QPA_PLATFORM", "vnc;", std::nullopt},
        {"QT_QPA_PLATFORM", "offscreen", "offscreen"},
        {"QT_QPA_PLATFORM", "xcb", "xcb"},
        {"QT_QPA_PLATFORM", "vncx", "vncx"}, // no platform of Qt's
        {"QT_QPA_GENERIC_PLUGINS", "tuiotouch", std::nullopt},
        {"QT_QPA_GENERIC_PLUGINS", "TuioTouch:udp=40001:rotate=90", std::nullopt},
        {"QT_QPA_GENERIC_PLUGINS", "evdevtouch:/dev/input/event5,tuiotouch", "evdevtouch:/dev/input/event5"},
        {"QT_QPA_GENERIC_PLUGINS", "tuiotouch,,libinput", "libinput"},
        {"QT_QPA_GENERIC_PLUGINS", "evdevtouch,tuiotouch,evdevmouse", "evdevtouch,evdevmouse"},
        {"QT_QPA_GENERIC_PLUGINS", "evdevmouse", "evdevmouse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + c.given);
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("QT_QPA_GENERIC_PLUGINS");
        setenv(c.variable, c.given.c_str(), 1);
        testing::internal::CaptureStdout();
        hx::io::exportHomeFolder();
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::optional<std::string> expected = geteuid() == 0 ? c.forRoot : c.given;
        EXPECT_EQ(getenv(c.variable) ? std::optional<std::string>(getenv(c.variable)) : std::nullopt, expected);
        EXPECT_EQ(printed.find(std::string(c.variable) + " ") != std::string::npos, expected != c.given) << printed;
    }
    unsetenv("QT_QPA_GENERIC_PLUGINS");
    if (geteuid() != 0)
        return; // running as another user needs root
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("QT_QPA_PLATFORM", "vnc:port=5977", 1);
    EXPECT_EXIT(exitTellingWhetherAnotherUserKeepsThePlatform("vnc:port=5977"), testing::ExitedWithCode(0), "");
}

// A home moved from a Latin-1 system keeps a name that is not valid UTF-8, which Qt reads as
// another folder's: what Qt's stores write there and the product's own files meet in the home.
TEST(StandardFolders, QtsStoresLieInAHomeWhoseNameIsNotValidInTheLocale)
{
    EnvGuard home("HOME");
    EnvGuard runtime("XDG_RUNTIME_DIR");
    EnvGuard config("XDG_CONFIG_HOME");
    EnvGuard data("XDG_DATA_HOME");
    EnvGuard cache("XDG_CACHE_HOME");
    TempFolder base;
    TempFolder own;
    const std::string latin1Home = base / "jos\xe9";
    ASSERT_EQ(::mkdir(latin1Home.c_str(), 0700), 0);
    ASSERT_NE(QFile::encodeName(QFile::decodeName(latin1Home.c_str())).toStdString(), latin1Home)
        << "this test needs a locale in which the name is not valid";
    setenv("HOME", latin1Home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", own.path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
    hx::io::exportHomeFolder();
    EXPECT_EQ(std::string(getenv("HOME")), latin1Home) << "the product's own files keep the name's bytes";
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
                                QStandardPaths::GenericCacheLocation}) {
        const QString folder = QStandardPaths::writableLocation(location) + QStringLiteral("/quvenal");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile store(folder + QStringLiteral("/store.ini"));
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write("x=1\n");
    }
    for (const char* below : {"/.config", "/.local/share", "/.cache"})
        EXPECT_EQ(readFile(latin1Home + below + "/quvenal/store.ini"), "x=1\n") << below;
    EXPECT_FALSE(existsNoFollow(base / "jos\xef\xbf\xbd")) << "no invented sibling of the home";
    // The next start, with the same environment, finds them the same way.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
    hx::io::exportHomeFolder();
    QFile again(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/quvenal/store.ini"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("x=1\n"));
}

// A supporter's files go to the desktop folder by the name this computer tells him, which
// travels as UTF-8 text: in a home moved from a Latin-1 system that name, sent as it is, would
// name a folder that does not exist. The name told must reach the home's own desktop.
TEST(StandardFolders, TheDesktopOfAHomeWhoseNameIsNotUtf8IsNamedWholeForTheSupporter)
{
    TempFolder base;
    TempFolder own;
    const std::string latin1Home = base / "j\xfcrgen";
    ASSERT_EQ(::mkdir(latin1Home.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((latin1Home + "/Desktop").c_str(), 0700), 0);
    ASSERT_NE(hx::AnsiToUtf8(latin1Home), latin1Home) << "this test needs a locale in which the name is not valid";
    {
        EnvGuard home("HOME");
        EnvGuard runtime("XDG_RUNTIME_DIR");
        setenv("HOME", latin1Home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", own.path().c_str(), 1);
        Path::Init();
        const std::string told = hx::AnsiToUtf8(Path::mDesktopDirectory);
        EXPECT_EQ(told, Path::mDesktopDirectory) << "the name travels unchanged";
        struct stat reached {}, desktop {};
        ASSERT_EQ(::stat(told.c_str(), &reached), 0) << told;
        ASSERT_EQ(::stat((latin1Home + "/Desktop").c_str(), &desktop), 0);
        EXPECT_EQ(reached.st_ino, desktop.st_ino) << told << " is the home's desktop";
        EXPECT_EQ(told.back(), '/');

        // A home whose name travels as it is keeps its desktop's own name.
        setenv("HOME", base.path().c_str(), 1);
        Path::Init();
        EXPECT_EQ(Path::mDesktopDirectory, base.path() + "/Desktop/");
    }
    Path::Init();
}

// The helper programs (watchrun, the SFTP and VNC server programs) are started from the
// program's own folder: one unpacked into a folder whose name is no UTF-8 text (a Latin-1 one
// from an old archive) must name that folder by its bytes, or none of them would be found.
TEST(StandardFolders, TheProgramsOwnFolderKeepsANameThatIsNoUtf8Text)
{
    TempFolder temp;
    const std::string folder = temp / "Programme_f\xfcr";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string program = folder + "/copy";
    std::filesystem::copy_file("/proc/self/exe", program);
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    const std::string report = temp / "report";
    EXPECT_EQ(test_support::rerunTestProgram("ProgramFolderChild.ReportsTheProgramsOwnPlaces",
                                             {{"MELKO_CHILD_FOLDERS_REPORT", report}}, {}, program),
              0);
    EXPECT_EQ(readFile(report), folder + "/\n" + program);
}

TEST(ProgramFolderChild, ReportsTheProgramsOwnPlaces)
{
    const char* report = std::getenv("MELKO_CHILD_FOLDERS_REPORT");
    if (!report)
        GTEST_SKIP() << "played by a copy of this program in TheProgramsOwnFolderKeepsANameThatIsNoUtf8Text";
    int noArguments = 0;
    QCoreApplication application(noArguments, nullptr);
    Path::Init();
    writeFile(report, Path::mApplicationDirectory + "\n" + Path::mProcessPathWithName);
}

TEST(StandardFolders, TheDesktopFolderIsTheOneUserDirsNamesElseDesktopInHome)
{
    struct Case {
        const char* text;
        const char* expected; // "" : the file names none
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/x/Schreibtisch/"},
        {"# XDG_DESKTOP_DIR=\"/no\"\n  XDG_DESKTOP_DIR=\"/srv/desk/\"  \n", "/srv/desk/"},
        {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", "/home/x/b/"},
        {"XDG_DESKTOP_DIR=\"$HOME/my \\\"desk\\\" $(rm x)\"\n", "/home/x/my \"desk\" $(rm x)/"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/x/"},
        {"XDG_DESKTOP_DIR=\"$HOMEPATH/x\"\n", ""},
        {"XDG_DESKTOP_DIR=\"$XDG_DATA/x\"\n", ""},
        {"XDG_DESKTOP_DIR=\"relative\"\n", ""},
        {"XDG_DESKTOP_DIR=$HOME/unquoted\n", ""},
        {"XDG_DESKTOP_DIR=\"$HOME/unclosed\n", ""},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hx::io::desktopFolderIn(c.text, "/home/x/"), c.expected);
    }

    TempFolder home;
    const std::string homeDirectory = home.path() + "/";
    EXPECT_EQ(hx::io::desktopFolderOf(homeDirectory), homeDirectory + "Desktop/");
    ASSERT_EQ(::mkdir((home / ".config").c_str(), 0700), 0);
    writeFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(hx::io::desktopFolderOf(homeDirectory), homeDirectory + "Bureau/");
    // A pipe at the name is no file to read: its open held the start for good, waiting for a writer.
    ASSERT_EQ(::rename((home / ".config/user-dirs.dirs").c_str(), (home / "kept").c_str()), 0);
    ASSERT_EQ(::mkfifo((home / ".config/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(hx::io::desktopFolderOf(homeDirectory), homeDirectory + "Desktop/");
    ASSERT_EQ(::unlink((home / ".config/user-dirs.dirs").c_str()), 0);
    ASSERT_EQ(::rename((home / "kept").c_str(), (home / ".config/user-dirs.dirs").c_str()), 0);
    {
        EnvGuard guard("HOME");
        setenv("HOME", home.path().c_str(), 1);
        Path::Init();
        EXPECT_EQ(Path::mDesktopDirectory, homeDirectory + "Bureau/");
    }
    Path::Init();
}

// The command line is the process's own, whatever the Qt application was given: the client
// builds its application without the arguments.
TEST(StandardFolders, CommandLineIsTheProcesssOwn)
{
    int argc = 2;
    char program[] = "/opt/melko/client";
    char flag[] = "-x";
    char* argv[] = {program, flag, nullptr};
    QCoreApplication app(argc, argv);
    const std::vector<std::string> own = testing::internal::GetArgvs();
    EXPECT_EQ(hx::io::getCommandLineWords(), own);
    std::string joined;
    for (const std::string& word : own)
        joined += " " + word;
    EXPECT_EQ(hx::io::getCommandLine(), joined);
}

TEST(StandardFolders, CopyIntoFolderKeepsTimesAndRights)
{
    TempFolder folder;
    writeFile(folder / "src.txt", "payload");
    chmod((folder / "src.txt").c_str(), 0640);
    mkdir((folder / "into").c_str(), 0700);
    for (std::string target : {folder / "into", folder / "into/"}) {
        ProgressLog log;
        ASSERT_EQ(Path::copyFile(target.c_str(), (folder / "src.txt").c_str(), recordProgress, &log, 0), hx::NoError);
        EXPECT_EQ(readFile(folder / "into/src.txt"), "payload");
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].first.total, 7u);
        EXPECT_EQ(log.calls[0].first.done, 7u);
    }
    EXPECT_EQ(modeOf(folder / "into/src.txt"), 0640u);
    EXPECT_TRUE(hx::io::fileEquals(folder / "src.txt", folder / "into/src.txt",
                                   Path::CMP_SIZE | Path::CMP_MODIFICATION_DATE));
    std::deque<std::string> names;
    Path(folder / "into", false).ListDirectory(names);
    EXPECT_EQ(names.size(), 1u); // no partial file left behind
}

TEST(StandardFolders, CopyEdgeCases)
{
    TempFolder folder;
    writeFile(folder / "a", "new");
    writeFile(folder / "b", "old");
    writeFile(folder / "empty", "");
    EXPECT_EQ(Path::copyFile((folder / "a").c_str(), (folder / "a").c_str(), nullptr, nullptr, 0), hx::NoError);
    EXPECT_EQ(readFile(folder / "a"), "new");
    EXPECT_EQ(Path::copyFile((folder / "b").c_str(), (folder / "a").c_str(), nullptr, nullptr, hx::io::CMF_NO_OVERWRITE),
              hx::hx_CouldNotWriteFile);
    EXPECT_EQ(readFile(folder / "b"), "old");

    ProgressLog missing;
    EXPECT_EQ(Path::copyFile((folder / "c").c_str(), (folder / "none").c_str(), recordProgress, &missing, 0),
              hx::hx_FileDoesNotExists);
    ASSERT_EQ(missing.calls.size(), 1u);
    EXPECT_EQ(missing.calls[0].second, hx::hx_FileDoesNotExists);

    ProgressLog empty;
    EXPECT_EQ(Path::copyFile((folder / "e2").c_str(), (folder / "empty").c_str(), recordProgress, &empty, 0), hx::NoError);
    ASSERT_EQ(empty.calls.size(), 1u);
    EXPECT_EQ(empty.calls[0].first.total, 0u);
    EXPECT_EQ(empty.calls[0].second, hx::NoError);
    EXPECT_TRUE(existsNoFollow(folder / "e2"));
}

TEST(StandardFolders, CopyReplacesAPlantedLinkInsteadOfWritingThroughIt)
{
    TempFolder folder;
    TempFolder outside;
    writeFile(outside / "victim", "untouched");
    writeFile(folder / "src", "data");
    ASSERT_EQ(symlink((outside / "victim").c_str(), (folder / "dst").c_str()), 0);
    ASSERT_EQ(Path::copyFile((folder / "dst").c_str(), (folder / "src").c_str(), nullptr, nullptr, 0), hx::NoError);
    EXPECT_EQ(readFile(outside / "victim"), "untouched");
    EXPECT_EQ(readFile(folder / "dst"), "data");
}

TEST(StandardFolders, FailedCopyLeavesTheTargetAlone)
{
    TempFolder folder;
    mkdir((folder / "srcdir").c_str(), 0700);
    writeFile(folder / "dst", "before");
    // Reading a folder as a file fails after both ends are open.
    ProgressLog log;
    EXPECT_EQ(Path::copyFile((folder / "dst").c_str(), (folder / "srcdir").c_str(), recordProgress, &log, 0),
              hx::hx_CouldNotReadFile);
    EXPECT_EQ(readFile(folder / "dst"), "before");
    std::deque<std::string> names;
    Path(folder.path(), false).ListDirectory(names);
    EXPECT_EQ(names.size(), 2u);

    // A copy the disk cannot make durable would be lost at a power cut under the target's name.
    writeFile(folder / "src", "after");
    const int failed = test_support::exitCodeWhereSyncsFail([&] {
        return Path::copyFile((folder / "dst").c_str(), (folder / "src").c_str(), nullptr, nullptr, 0) ==
                       hx::hx_CouldNotWriteFile
                   ? 0
                   : 1;
    });
    if (failed == test_support::cNoFailingSync)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readFile(folder / "dst"), "before");
    names.clear();
    Path(folder.path(), false).ListDirectory(names);
    EXPECT_EQ(names.size(), 3u);
}

// A copy killed half way leaves its partial file (".NAME.XXXXXXXX.part", as large as it got)
// beside the target: the next copy to that target removes those no copy holds locked, and
// leaves a running copy's, another target's (also one of a name as long) and other files of
// such names alone.
TEST(StandardFolders, ACopyRemovesThePartialFilesThatKilledCopiesOfItsTargetLeft)
{
    TempFolder folder;
    writeFile(folder / "src", "whole");
    const std::vector<std::string> kept = {".dst.runn1ng0.part", ".other.k1lled00.part", ".dsu.k1lled00.part",
                                           ".dst.short.part",    ".dst.k1lled00.partial", ".dst.k1lled00_part",
                                           "dst.k1lled00.part"};
    for (const std::string& name : kept)
        writeFile(folder / name, "kept");
    writeFile(folder / ".dst.k1lled00.part", "who");
    writeFile(folder / ".dst.K1LLED99.part", "");
    const int running = open((folder / ".dst.runn1ng0.part").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    ASSERT_EQ(Path::copyFile((folder / "dst").c_str(), (folder / "src").c_str(), nullptr, nullptr, 0), hx::NoError);
    close(running);
    EXPECT_EQ(readFile(folder / "dst"), "whole");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"dst", "src"});
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

namespace {

// The partial files beside folder's file named dst.
std::vector<std::string> partsOfDst(const TempFolder& folder)
{
    std::vector<std::string> parts;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename().string().rfind(".dst.", 0) == 0)
            parts.push_back(entry.path().filename().string());
    return parts;
}

// As a child's exit code: 0 when the copy of the folder's source to its "dst" answers expected.
int copyToDstAnswers(const TempFolder& folder, const char* source, uint32_t flags, hx::ErrorID expected)
{
    return Path::copyFile((folder / "dst").c_str(), (folder / source).c_str(), nullptr, nullptr, flags) == expected
               ? 0
               : 1;
}

constexpr const char* kNoCallFilter = "no process may filter its own calls here";

// Empty when the copier is held at its sync; else why not, kNoCallFilter where it cannot be.
std::string whyNotHeld(test_support::ChildHeldAtFirstSync& copier)
{
    if (copier.held())
        return std::string();
    const int ended = copier.release();
    return ended == test_support::cNoCallFilter ? kNoCallFilter
                                                : "the copy ended before its sync: " + std::to_string(ended);
}

} // namespace

// A copy held at the sync of its whole partial file, in a child, keeps that file while another
// copy to the same target tidies the partial files there, and then takes the target's name.
TEST(StandardFolders, ARunningCopysPartialFileOutlastsTheTidyOfAnotherCopy)
{
    TempFolder folder;
    writeFile(folder / "held", "from the held copy");
    writeFile(folder / "src", "from the other copy");
    test_support::ChildHeldAtFirstSync copier([&] { return copyToDstAnswers(folder, "held", 0, hx::NoError); });
    const std::string notHeld = whyNotHeld(copier);
    if (notHeld == kNoCallFilter)
        GTEST_SKIP() << notHeld;
    ASSERT_TRUE(notHeld.empty()) << notHeld;
    const std::vector<std::string> parts = partsOfDst(folder);
    EXPECT_EQ(parts.size(), 1u) << "the held copy's partial file";

    EXPECT_EQ(Path::copyFile((folder / "dst").c_str(), (folder / "src").c_str(), nullptr, nullptr, 0), hx::NoError);
    EXPECT_EQ(partsOfDst(folder), parts) << "the tidy of the other copy removed the running one's partial file";
    EXPECT_EQ(copier.release(), 0);
    EXPECT_EQ(readFile(folder / "dst"), "from the held copy");
    EXPECT_TRUE(partsOfDst(folder).empty());
}

// A file made at the target's name while a copy that must not replace one runs (here while
// it is held at the sync of its partial file, after it looked) stays, and the copy fails.
TEST(StandardFolders, ACopyThatMustNotReplaceKeepsAFileMadeAtItsNameMeanwhile)
{
    TempFolder folder;
    writeFile(folder / "src", "from the copy");
    test_support::ChildHeldAtFirstSync copier(
        [&] { return copyToDstAnswers(folder, "src", hx::io::CMF_NO_OVERWRITE, hx::hx_CouldNotWriteFile); });
    const std::string notHeld = whyNotHeld(copier);
    if (notHeld == kNoCallFilter)
        GTEST_SKIP() << notHeld;
    ASSERT_TRUE(notHeld.empty()) << notHeld;
    writeFile(folder / "dst", "made meanwhile");
    EXPECT_EQ(copier.release(), 0);
    EXPECT_EQ(readFile(folder / "dst"), "made meanwhile");
    EXPECT_TRUE(partsOfDst(folder).empty());
}

// Where the file system has no rename that replaces nothing, the copy takes the name by a hard
// link: it lands at a free name, and a file made there just before it stays and fails the copy.
TEST(StandardFolders, ACopyThatMustNotReplaceFallsBackToALinkWithoutTheRenameThatReplacesNothing)
{
    for (const bool madeMeanwhile : {false, true}) {
        TempFolder folder;
        writeFile(folder / "src", "from the copy");
        const int code = test_support::exitCodeWithCallsAnswered(
            {__NR_renameat2},
            [&](const seccomp_notif&) {
                if (madeMeanwhile)
                    writeFile(folder / "dst", "made meanwhile");
                return EINVAL;
            },
            [&] {
                return copyToDstAnswers(folder, "src", hx::io::CMF_NO_OVERWRITE,
                                        madeMeanwhile ? hx::hx_CouldNotWriteFile : hx::NoError);
            });
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(code, 0) << madeMeanwhile;
        EXPECT_EQ(readFile(folder / "dst"), madeMeanwhile ? "made meanwhile" : "from the copy");
        EXPECT_TRUE(partsOfDst(folder).empty()) << madeMeanwhile;
    }
}

// A move that must not replace, on a file system without the rename that replaces nothing (NFS
// answers EINVAL to every rename flag): a file, a link or a folder still moves to a free name,
// and one made at that name just before stays and fails the move.
TEST(StandardFolders, AMoveThatMustNotReplaceWorksWithoutTheRenameThatReplacesNothing)
{
    for (const char* kind : {"a file", "a link", "a folder"}) {
        const bool folderMoved = std::string(kind) == "a folder";
        for (const bool madeMeanwhile : {false, true}) {
            TempFolder folder;
            if (folderMoved) {
                mkdir((folder / "src").c_str(), 0700);
                writeFile(folder / "src/inner", "from the move");
            } else if (std::string(kind) == "a link") {
                writeFile(folder / "linked", "from the move");
                ASSERT_EQ(symlink("linked", (folder / "src").c_str()), 0);
            } else {
                writeFile(folder / "src", "from the move");
            }
            const int code = test_support::exitCodeWithCallsAnswered(
                {__NR_renameat2},
                [&](const seccomp_notif&) {
                    if (madeMeanwhile)
                        mkdir((folder / "dst").c_str(), 0700);
                    return EINVAL;
                },
                [&] {
                    const hx::ErrorID expected = madeMeanwhile ? hx::hx_CouldNotWriteFile : hx::NoError;
                    return Path::moveFile((folder / "dst").c_str(), (folder / "src").c_str(), nullptr, nullptr,
                                          hx::io::CMF_NO_OVERWRITE) == expected
                               ? 0
                               : 1;
                });
            if (code == test_support::cNoCallFilter)
                GTEST_SKIP() << "no process may filter its own calls here";
            const std::string moved = kind + std::string(madeMeanwhile ? ", its name taken meanwhile" : "");
            EXPECT_EQ(code, 0) << moved;
            EXPECT_EQ(existsNoFollow(folder / "src"), madeMeanwhile) << moved;
            if (!madeMeanwhile)
                EXPECT_EQ(readFile(folderMoved ? folder / "dst/inner" : folder / "dst"), "from the move") << moved;
            else
                EXPECT_FALSE(existsNoFollow(folder / "dst/inner")) << moved;
        }
    }
}

// A move that may replace puts the source in the target's place; one that fails, such as a
// folder's move into itself, leaves nothing made at the target.
TEST(StandardFolders, AMoveReplacesWhenItMayAndLeavesNothingWhenItFails)
{
    TempFolder folder;
    writeFile(folder / "src", "from the move");
    writeFile(folder / "dst", "replaced");
    EXPECT_EQ(Path::moveFile((folder / "dst").c_str(), (folder / "src").c_str(), nullptr, nullptr, 0), hx::NoError);
    EXPECT_EQ(readFile(folder / "dst"), "from the move");
    EXPECT_FALSE(existsNoFollow(folder / "src"));

    mkdir((folder / "tree").c_str(), 0700);
    for (const unsigned flags : {0u, unsigned(hx::io::CMF_NO_OVERWRITE)}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(Path::moveFile((folder / "tree/inside").c_str(), (folder / "tree").c_str(), nullptr, nullptr, flags),
                  hx::hx_CouldNotWriteFile);
        EXPECT_FALSE(existsNoFollow(folder / "tree/inside"));
        EXPECT_TRUE(existsNoFollow(folder / "tree"));
    }
}

TEST(StandardFolders, MoveAndTrash)
{
    TempFolder folder;
    EnvGuard home("HOME");
    setenv("HOME", folder.path().c_str(), 1);
    Path::Init();
    writeFile(folder / "f", "x");
    mkdir((folder / "d").c_str(), 0700);
    ProgressLog log;
    EXPECT_EQ(Path::moveFile((folder / "d").c_str(), (folder / "f").c_str(), recordProgress, &log, 0), hx::NoError);
    EXPECT_TRUE(existsNoFollow(folder / "d/f"));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first.total, 0u);
    EXPECT_EQ(Path::moveFile((folder / "g").c_str(), (folder / "none").c_str(), nullptr, nullptr, 0),
              hx::hx_DoesNotExists);

    // The trash folder is made when missing; a second item of the same name keeps the first.
    EXPECT_EQ(Path(folder / "d/f", true).MoveToTrash(), hx::NoError);
    writeFile(folder / "f", "second");
    EXPECT_EQ(Path(folder / "f", true).MoveToTrash(), hx::NoError);
    EXPECT_EQ(readFile(folder / ".Trash/f"), "x");
    EXPECT_EQ(readFile(folder / ".Trash/f 2"), "second");
    EXPECT_EQ(Path(folder / "d", false).MoveToTrash(), hx::NoError);
    EXPECT_TRUE(existsNoFollow(folder / ".Trash/d"));
}

TEST(StandardFolders, NamesBeyondLatin1PassUnchanged)
{
    TempFolder folder;
    EnvGuard home("HOME");
    setenv("HOME", folder.path().c_str(), 1);
    Path::Init();
    const std::string name = "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb-\xe5\x90\x8d.txt";
    writeFile(folder / name, "x");
    mkdir((folder / "copies").c_str(), 0700);
    ASSERT_EQ(Path::copyFile((folder / "copies").c_str(), (folder / name).c_str(), nullptr, nullptr, 0), hx::NoError);
    EXPECT_EQ(readFile(folder / ("copies/" + name)), "x");
    EXPECT_EQ(Path(folder / name, true).GetFile(), name);
    ASSERT_EQ(Path(folder / name, true).MoveToTrash(), hx::NoError);
    EXPECT_TRUE(existsNoFollow(folder / (".Trash/" + name)));
}

const std::vector<mode_t> cUmasks = {0000, 0077, 0277, 0377, 0477, 0777};

// A folder of nobody's in the folder, which others may enter but not change; root meets no mode
// bits, so the cases of folders their owner cannot enter or write run there as nobody.
std::string nobodysFolder(const TempFolder& folder)
{
    const std::string own = folder / "nobody";
    if (::chmod(folder.path().c_str(), 0755) != 0 || ::mkdir(own.c_str(), 0700) != 0 ||
        !test_support::handFolderTo(own, test_support::cNobody, 0700))
        return std::string();
    return own;
}

// The folders the product makes for itself under each umask, each in a folder named after it
// and taken for the home of the trash a file is moved to.
void makeFoldersUnderEachUmask(const std::string& base)
{
    for (const mode_t mask : cUmasks) {
        const std::string folder = base + "/" + std::to_string(mask);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        writeFile(folder + "/discarded", "x");
        const std::string savedHome = Path::mUserDirectory;
        Path::mUserDirectory = folder + "/";
        std::string why;
        const mode_t saved = ::umask(mask);
        const std::string made =
            hx::io::OwnFolders::make(folder, {"locks", "inner"}, hx::io::OwnFolders::cOpenToOthers, why);
        const bool missingMade = hx::io::OwnFolders::makeMissingPrivate(folder + "/store/organisation");
        const bool freshMade = hx::io::OwnFolders::makePrivate(folder + "/fresh");
        const bool madeAgain = hx::io::OwnFolders::makePrivate(folder + "/fresh");
        const int againError = errno;
        const hx::ErrorID trashed = Path(folder + "/discarded", true).MoveToTrash();
        ::umask(saved);
        Path::mUserDirectory = savedHome;
        EXPECT_EQ(trashed, hx::NoError) << std::oct << mask;
        EXPECT_EQ(readFile(folder + "/.Trash/discarded"), "x") << std::oct << mask;
        EXPECT_EQ(made, folder + "/locks/inner") << std::oct << mask << ": " << why;
        EXPECT_TRUE(missingMade) << std::oct << mask;
        EXPECT_TRUE(freshMade) << std::oct << mask;
        EXPECT_FALSE(madeAgain) << std::oct << mask;
        EXPECT_EQ(againError, EEXIST) << std::oct << mask;
    }
}

// A start under a umask that takes the owner's own bits (277, 377, 477) made the runtime's lock
// and IPC folders and the stores' folders 0500, 0400 or 0300: that start could not take its lock,
// and neither could any later start under the usual umask, as the folders stayed. The trash,
// made at the first move to it, took nothing.
TEST(StandardFolders, TheProductsOwnFoldersAre0700WhateverTheUmask)
{
    TempFolder folder;
    std::string base = folder.path();
    if (::geteuid() == 0) {
        base = nobodysFolder(folder);
        ASSERT_FALSE(base.empty());
        EXPECT_EQ(test_support::rerunTestProgram("StandardFoldersAsNobody.MakesFoldersUnderEachUmask",
                                                 {{"MELKO_CHILD_FOLDER", base}}),
                  0);
    } else {
        makeFoldersUnderEachUmask(base);
    }
    for (const mode_t mask : cUmasks)
        for (const char* name : {"locks", "locks/inner", "store", "store/organisation", "fresh", ".Trash"})
            EXPECT_EQ(modeOf(base + "/" + std::to_string(mask) + "/" + name), 0700u) << std::oct << mask << " " << name;
}

// A start under such a umask left folders their owner could not make files in (0500 under 277),
// and a later start, finding them his own and closed to others, took them and could make no
// lock file in them. A link to such a folder is not followed: its target is left as it is.
TEST(StandardFolders, OwnFoldersLeftWithoutTheOwnersBitsAreGivenThemBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    TempFolder folder;
    const std::string own = nobodysFolder(folder);
    ASSERT_FALSE(own.empty());
    const std::vector<std::pair<std::string, mode_t>> left = {{"read-only", 0500}, {"closed", 0000}, {"unreadable", 0300}};
    for (const auto& [name, mode] : left) {
        ASSERT_EQ(::mkdir((own + "/" + name).c_str(), 0700), 0);
        ASSERT_TRUE(test_support::handFolderTo(own + "/" + name, test_support::cNobody, mode));
    }
    const std::string target = folder / "elsewhere";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_TRUE(test_support::handFolderTo(target, test_support::cNobody, 0500));
    ASSERT_EQ(::symlink(target.c_str(), (own + "/link").c_str()), 0);
    ASSERT_EQ(::lchown((own + "/link").c_str(), test_support::cNobody, test_support::cNobody), 0);

    EXPECT_EQ(test_support::rerunTestProgram("StandardFoldersAsNobody.TakesTheFoldersInItsOwn",
                                             {{"MELKO_CHILD_FOLDER", own}}),
              0);
    for (const auto& made : left)
        EXPECT_EQ(modeOf(own + "/" + made.first), 0700u) << made.first;
    EXPECT_EQ(modeOf(target), 0500u);
}

// Only what a start under such a umask leaves is mended: a folder its owner opened to others for
// reading (0555) was set so by him, and another user's folder, refused, is not this user's to change.
TEST(StandardFolders, FoldersNotLeftSoByAUmaskKeepTheirModes)
{
    TempFolder folder;
    const std::string shared = folder / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0555), 0);
    std::string why;
    EXPECT_EQ(hx::io::OwnFolders::make(folder.path(), {"shared"}, hx::io::OwnFolders::cWritableByOthers, why), shared)
        << why;
    EXPECT_EQ(modeOf(shared), 0555u);
    if (::geteuid() != 0)
        return; // only root can hand a folder to another user
    const std::string theirs = folder / "theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_TRUE(test_support::handFolderTo(theirs, test_support::cNobody, 0500));
    EXPECT_EQ(hx::io::OwnFolders::make(folder.path(), {"theirs"}, hx::io::OwnFolders::cOpenToOthers, why), "");
    EXPECT_EQ(modeOf(theirs), 0500u);
}

// The children of the tests above, run as nobody in the folder of nobody's they are given.
TEST(StandardFoldersAsNobody, MakesFoldersUnderEachUmask)
{
    const char* own = std::getenv("MELKO_CHILD_FOLDER");
    if (!own)
        GTEST_SKIP() << "played by a second process of TheProductsOwnFoldersAre0700WhateverTheUmask";
    ASSERT_TRUE(test_support::becomeNobody());
    makeFoldersUnderEachUmask(own);
}

// Each folder found is taken as a lock folder would be, and a file is made in it.
TEST(StandardFoldersAsNobody, TakesTheFoldersInItsOwn)
{
    const char* own = std::getenv("MELKO_CHILD_FOLDER");
    if (!own)
        GTEST_SKIP() << "played by a second process of OwnFoldersLeftWithoutTheOwnersBitsAreGivenThemBack";
    ASSERT_TRUE(test_support::becomeNobody());
    for (const auto& entry : std::filesystem::directory_iterator(own)) {
        const std::string name = entry.path().filename().string();
        std::string why;
        EXPECT_EQ(hx::io::OwnFolders::make(own, {name}, hx::io::OwnFolders::cOpenToOthers, why), entry.path().string())
            << why;
        if (name == "link")
            continue;
        const int file = ::open((entry.path() / "lock").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_GE(file, 0) << name << ": " << std::strerror(errno);
        ::close(file);
    }
}

TEST(StandardFolders, SharedAccessIsReadForAllWriteForOwner)
{
    TempFolder folder;
    std::string file = folder / "store/settings.ini";
    hx::io::allowRdWrAccessByEverybody(file, true);
    EXPECT_EQ(modeOf(folder / "store"), 0755u);
    EXPECT_FALSE(existsNoFollow(file));
    writeFile(file, "x");
    chmod(file.c_str(), 0777);
    hx::io::allowRdWrAccessByEverybody(file, true);
    EXPECT_EQ(modeOf(file), 0644u);

    // A planted link is not followed.
    TempFolder outside;
    writeFile(outside / "victim", "x");
    chmod((outside / "victim").c_str(), 0600);
    ASSERT_EQ(symlink((outside / "victim").c_str(), (folder / "link").c_str()), 0);
    hx::io::allowRdWrAccessByEverybody(folder / "link", true);
    EXPECT_EQ(modeOf(outside / "victim"), 0600u);
}

TEST(StandardFolders, FixFileLimitCapsTheSoftLimit)
{
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    hx::FixFileLimit();
    struct rlimit after {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    rlim_t expected = before.rlim_max == RLIM_INFINITY ? 2000 : std::min<rlim_t>(before.rlim_max, 2000);
    EXPECT_EQ(after.rlim_cur, expected);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
}

} // namespace
