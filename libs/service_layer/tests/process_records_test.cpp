// Process records and their change notifier: finish-mode names, a record written by another
// process listed equal here after the shared counter moved, the notifier's merging and its
// quiet start, the removal of a whole record, the store's mode and the liveness rule.
#include "io/SettingsPersister.h"
#include "remote_process/PsInfo.h"
#include "remote_process/PsInfoNotifier.h"
#include "support/FaultShim.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/Worker.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSharedMemory>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

using service::PsFinishMode;
using service::PsInfo;
using service::PsInfoNotifier;

namespace {

const char* const cRecordsRole = "MELKO_PS_RECORDS_CONFIG";
const char* const cFailingReadRole = "MELKO_PS_RECORDS_FAILING_READ";
const char* const cRaisingRole = "MELKO_PS_RECORDS_RAISING";
const char* const cReadyPrefix = "ready-";
const char* const cGoName = "go";
constexpr size_t cRaisingProcesses = 4;
constexpr int cRaisesPerProcess = 100000;

const PsInfo cRecord = PsInfo::create("0b5a4a1e-7c1f-4f43-9d7e-8f6a1c2d3e4f", 4242, "/usr/bin/tool arg", "/opt/x/client",
                                      sl::Url("http://127.0.0.1:18705/"), service::IfCmdFinishes, "company-7",
                                      {{"b", "2 <&>\""}, {"a", "1"}, {"", ""}});

void recordsUseFolder(const std::string& folder)
{
    QCoreApplication::setApplicationName("quvenal client"); // the counter's key lies in its data folder
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder + "/config"));
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
}

struct RecordChanges : hx::delegate::CallBack {
    int count = 0;
    void onChange() { ++count; }
};

class ProcessRecordsTest : public ::testing::Test {
protected:
    ProcessRecordsTest() { recordsUseFolder(folder.path()); }

    // A notifier on the worker whose notifications are counted there.
    boost::shared_ptr<PsInfoNotifier> countedNotifier(RecordChanges& changes)
    {
        boost::shared_ptr<PsInfoNotifier> made;
        worker.run([&] {
            made = PsInfoNotifier::createNotifier();
            made->getChangeEvent().connect(&changes, &RecordChanges::onChange);
        });
        worker.run([] {}); // the first check, queued at construction
        return made;
    }
    void check(const boost::shared_ptr<PsInfoNotifier>& notifier)
    {
        worker.run([&] { notifier->verifyState(); });
        worker.run([] {}); // the merged emission
    }

    test_support::EnvGuard dataVariable{"XDG_DATA_HOME"};
    test_support::TempFolder folder;
    test_support::SteppedTimer timer; // the periodic checks stay still: the test checks
    test_support::Worker worker{"records"};
};

TEST(PsFinishModeNames, PrintAndReadBack)
{
    struct Row {
        const char* text;
        PsFinishMode read;
    };
    for (const Row& row : std::vector<Row>{{"IfParentAndCmdFinishes", service::IfParentAndCmdFinishes},
                                           {"IfCmdFinishes", service::IfCmdFinishes},
                                           {"IfParentFinishes", service::IfParentFinishes},
                                           {"3", service::ByRequest},
                                           {"", service::ByRequest},
                                           {"ifcmdfinishes", service::ByRequest}})
        EXPECT_EQ(service::psFinishModeFrom(row.text, service::ByRequest, service::ByRequest), row.read) << row.text;
    std::ostringstream printed;
    printed << service::IfCmdFinishes << "," << static_cast<PsFinishMode>(7);
    EXPECT_EQ(printed.str(), "IfCmdFinishes,unknown PsFinishMode id (7)");
}

// A link at the store's name: its target keeps its mode, and a missing target is not made.
TEST_F(ProcessRecordsTest, ALinkAtTheStoresNameLeavesItsTargetAsItWas)
{
    const std::string store = PsInfo::openStore()->fileName().toStdString();
    const std::string target = folder / "target", missing = folder / "missing";
    std::ofstream(target) << "mine\n";
    ::chmod(target.c_str(), 0644);
    for (const std::string& linked : {target, missing}) {
        SCOPED_TRACE(linked);
        ASSERT_EQ(::unlink(store.c_str()), 0);
        ASSERT_EQ(::symlink(linked.c_str(), store.c_str()), 0);
        PsInfo::openStore();
    }
    struct stat facts {};
    ASSERT_EQ(::stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0644u);
    EXPECT_NE(::access(missing.c_str(), F_OK), 0) << "made through the link";
}

// Qt would make the folders of the store and of the counter's key 0777 under a umask of 000:
// they keep to their owner.
TEST_F(ProcessRecordsTest, TheFoldersOfTheStoreAndTheCounterKeepToTheirOwnerWhateverTheUmask)
{
    const mode_t before = ::umask(0);
    const std::string store = PsInfo::openStore()->fileName().toStdString();
    const std::string key = PsInfoNotifier::nativeKey();
    ::umask(before);
    for (const std::string& made : {store, key}) {
        ASSERT_EQ(made.rfind(folder.path() + "/", 0), 0u) << made;
        for (std::string at = made.substr(0, made.rfind('/')); at != folder.path(); at = at.substr(0, at.rfind('/'))) {
            struct stat facts {};
            ASSERT_EQ(::stat(at.c_str(), &facts), 0) << at;
            EXPECT_EQ(facts.st_mode & 077, 0u) << at;
        }
    }
}

TEST_F(ProcessRecordsTest, ARecordWrittenByAnotherProcessIsListedEqualAfterTheCounterMoved)
{
    const PsInfo::Store store = PsInfo::openStore();
    EXPECT_TRUE(PsInfo::findPsInfos(*store).empty());
    struct stat seen {};
    ASSERT_EQ(::stat(store->fileName().toLocal8Bit().constData(), &seen), 0);
    EXPECT_EQ(seen.st_mode & 0777, 0600u);

    RecordChanges notified;
    const auto notifier = countedNotifier(notified);
    ASSERT_TRUE(notifier->shared());
    EXPECT_EQ(test_support::rerunTestProgram("ProcessRecordsChild.WritesAndNotifies", {{cRecordsRole, folder.path()}}),
              0);
    check(notifier);
    EXPECT_EQ(notified.count, 1);
    const std::set<PsInfo> listed = PsInfo::findPsInfos(*store);
    ASSERT_EQ(listed.size(), 1u);
    const PsInfo& read = *listed.begin();
    EXPECT_TRUE(read == cRecord);
    EXPECT_EQ(read.custom, cRecord.custom);
}

// Another process can replace the file so that its size and time stay what this process noted
// when it last read it (a read overlapping the replacement can note them so); the records are
// still read as the file holds them now.
TEST_F(ProcessRecordsTest, ARecordChangedBehindTheSameSizeAndTimeIsReadAsTheFileHoldsIt)
{
    const PsInfo::Store store = PsInfo::openStore();
    cRecord.write(*store);
    ASSERT_EQ(PsInfo::findPsInfos(*store).begin()->pid, 4242);
    const std::string path = store->fileName().toLocal8Bit().toStdString();
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t pid = text.find("pid=4242");
    ASSERT_NE(pid, std::string::npos) << text;
    text.replace(pid, 8, "pid=4243");
    std::ofstream(path, std::ios::trunc) << text;
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    const std::set<PsInfo> listed = PsInfo::findPsInfos(*store);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.begin()->pid, 4243);
}

// A scan killed on its way left its private copy of the store beside it for good: a scan that
// runs alone removes such copies first, while the copy of a scan still running, which holds its
// share of the copies' lock as long as its copy lives, stays until that scan is over, and so
// does a copy just made by an older client, which takes no lock. A scan that finds the lock
// held alone by a scan stopped in that moment reads the store without waiting for it.
TEST_F(ProcessRecordsTest, CopiesLeftByKilledScansGoWithTheNextScanAloneAndARunningScansStays)
{
    const PsInfo::Store store = PsInfo::openStore();
    cRecord.write(*store);
    const std::string path = store->fileName().toLocal8Bit().toStdString();
    const auto there = [](const std::string& name) { return ::access(name.c_str(), F_OK) == 0; };
    const auto leftLongAgo = [](const std::string& name) {
        std::ofstream(name) << "[records]\n";
        const timespec twoMinutesAgo[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
        return ::utimensat(AT_FDCWD, name.c_str(), twoMinutesAgo, 0) == 0;
    };
    const std::string killed = path + ".read-k1Lled", running = path + ".read-Runnin",
                      olderClients = path + ".read-0lderC", resembling = path + ".read-notACopy",
                      foreign = path + ".read-f0reig";
    ASSERT_TRUE(leftLongAgo(killed));
    std::ofstream(olderClients) << "[records]\n";
    // Neither a name of another length nor another user's file is a copy of a scan's.
    ASSERT_TRUE(leftLongAgo(resembling));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_TRUE(leftLongAgo(foreign));
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(PsInfo::findPsInfos(*store).size(), 1u);
    EXPECT_FALSE(there(killed)) << "a killed scan's copy stays";
    EXPECT_TRUE(there(olderClients)) << "an older client's copy of this moment was removed";
    EXPECT_TRUE(there(resembling)) << "a file whose name only resembles a copy's was removed";
    EXPECT_EQ(there(foreign), root) << "another user's file was removed";

    const int lock = ::open((path + ".read.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_SH), 0);
    ASSERT_TRUE(leftLongAgo(running));
    EXPECT_EQ(PsInfo::findPsInfos(*store).size(), 1u);
    EXPECT_TRUE(there(running)) << "a running scan's copy was removed";
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_EQ(PsInfo::findPsInfos(*store).size(), 1u) << "read while the lock is held alone";
    ::close(lock);
    EXPECT_EQ(PsInfo::findPsInfos(*store).size(), 1u);
    EXPECT_FALSE(there(running));
}

// A scan whose read of the store's current bytes fails (a disk error, a network home that stops
// answering) took what it had read, nothing or a part, for the store: the process server then
// counted the processes left out as ended and removed their records. Such a scan lists what the
// store last read instead, as when no copy can be made.
TEST_F(ProcessRecordsTest, AScanWhoseReadOfTheStoreFailsListsTheRecordsTheStoreLastRead)
{
    cRecord.write(*PsInfo::openStore());
    // The child's first read of the file is its store's own; those after it fail.
    const test_support::FaultShim shim({"read", 2, 0, "EIO", -1, "melko.ini"});
    std::map<std::string, std::string> environment = shim.environment();
    environment[cFailingReadRole] = folder.path();
    EXPECT_EQ(test_support::rerunTestProgram("ProcessRecordsChild.ScansWhereReadsFail", environment), 0);
    EXPECT_GE(shim.changedCalls(), 1);
}

TEST_F(ProcessRecordsTest, TwoRaisesMakeOneNotificationAndALateNotifierStaysQuiet)
{
    RecordChanges first;
    const auto writer = countedNotifier(first);
    writer->notifySessionWide();
    writer->notifySessionWide();
    check(writer);
    EXPECT_EQ(first.count, 1);
    check(writer);
    EXPECT_EQ(first.count, 1) << "nothing moved since";

    RecordChanges late;
    const auto joined = countedNotifier(late); // the counter stands at 2
    check(joined);
    EXPECT_EQ(late.count, 0);
    boost::shared_ptr<PsInfoNotifier> observer;
    worker.run([&] { observer = PsInfoNotifier::createObserver(); });
    observer->notifySessionWide(); // an observer never writes
    check(joined);
    EXPECT_EQ(late.count, 0);
}

// The counter as the segment holds it, read through an attachment of the test's own.
uint64_t counterInSegment()
{
    QSharedMemory segment;
    segment.setNativeKey(QString::fromStdString(PsInfoNotifier::nativeKey()));
    if (!segment.attach(QSharedMemory::ReadOnly))
        return 0;
    return __atomic_load_n(static_cast<const uint64_t*>(segment.constData()), __ATOMIC_SEQ_CST);
}

bool appearsWithin30s(const std::function<bool()>& seen)
{
    for (int wait = 0; wait < 30000 && !seen(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return seen();
}

size_t readyRaisers(const std::string& folder)
{
    size_t ready = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        ready += entry.path().filename().string().rfind(cReadyPrefix, 0) == 0;
    return ready;
}

// Processes that change their records at the same moment each raise the counter: a raise that
// wrote back the value read before another process's raise would take that one back, and the
// counter could even return to a value an observer saw last, which then misses a change.
TEST_F(ProcessRecordsTest, RaisesOfProcessesAtTheSameMomentAllCount)
{
    RecordChanges changes;
    const auto holder = countedNotifier(changes); // keeps the segment between the raisers
    ASSERT_TRUE(holder->shared());
    const uint64_t before = counterInSegment();
    std::vector<std::future<int>> raisers;
    for (size_t process = 0; process < cRaisingProcesses; ++process)
        raisers.push_back(std::async(std::launch::async, [this] {
            return test_support::rerunTestProgram("ProcessRecordsChild.RaisesTheCounterWithOthers",
                                                  {{cRaisingRole, folder.path()}});
        }));
    const bool allReady = appearsWithin30s([this] { return readyRaisers(folder.path()) == cRaisingProcesses; });
    std::ofstream(folder / cGoName);
    for (std::future<int>& raiser : raisers)
        EXPECT_EQ(raiser.get(), 0);
    ASSERT_TRUE(allReady);
    EXPECT_EQ(counterInSegment() - before, uint64_t{cRaisingProcesses} * cRaisesPerProcess);
}

// Another process makes the counter in the moment between a notifier's attach, which found no
// segment, and its create: the notifier must take that segment rather than a counter of its own.
TEST_F(ProcessRecordsTest, ANotifierMadeWhileAnotherProcessMakesTheCounterSharesIt)
{
    for (const QSharedMemory::AccessMode mode : {QSharedMemory::ReadWrite, QSharedMemory::ReadOnly}) {
        SCOPED_TRACE(mode == QSharedMemory::ReadWrite ? "notifier" : "observer");
        QSharedMemory other;
        other.setNativeKey(QString::fromStdString(PsInfoNotifier::nativeKey()));
        RecordChanges changes;
        boost::shared_ptr<PsInfoNotifier> made;
        worker.run([&] {
            made = PsInfoNotifier::create(mode, [&other] { other.create(sizeof(uint64_t)); });
            made->getChangeEvent().connect(&changes, &RecordChanges::onChange);
        });
        worker.run([] {});
        ASSERT_TRUE(other.isAttached()) << other.errorString().toStdString();
        EXPECT_TRUE(made->shared());
        auto* counter = static_cast<uint64_t*>(other.data());
        __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
        check(made);
        EXPECT_EQ(changes.count, 1) << "the other process's raise";
        made->notifySessionWide();
        EXPECT_EQ(__atomic_load_n(counter, __ATOMIC_SEQ_CST), mode == QSharedMemory::ReadWrite ? 2u : 1u);
        worker.run([&made] { made.reset(); });
    }
}

TEST_F(ProcessRecordsTest, RemovalTakesTheWholeRecord)
{
    const PsInfo::Store store = PsInfo::openStore();
    PsInfo other = cRecord;
    other.uid = "other";
    cRecord.write(*store);
    other.write(*store);
    cRecord.remove(*store);
    for (const char* key : {"pid", "creator", "custom", "path", "host", "finish", "local_url"}) {
        EXPECT_FALSE(store->hasValue(cRecord.entryPath(key))) << key;
        EXPECT_TRUE(store->hasValue(other.entryPath(key))) << key;
    }
    store->beginGroup(PsInfo::cGroup);
    EXPECT_EQ(store->childGroups(), QStringList{"other"});
    store->endGroup();
}

TEST_F(ProcessRecordsTest, ADamagedCustomValueLeavesThePairsAndMissingKeysReadAsDefaults)
{
    const PsInfo::Store store = PsInfo::openStore();
    store->setValue(cRecord.entryPath("custom"), "<custom><pair key='a'/></custom>");
    store->setValue(cRecord.entryPath("finish"), "7");
    PsInfo read = PsInfo::create("kept");
    read.custom = {{"k", "v"}};
    read.read(*store, cRecord.uid);
    EXPECT_EQ(read.custom, (PsInfo::Pairs{{"k", "v"}}));
    EXPECT_EQ(read.finish, service::ByRequest);
    EXPECT_EQ(read.pid, 0);
    EXPECT_TRUE(read.host.empty());
}

TEST(ProcessRecordLiveness, OnlyThePidRunningTheHostExecutableCounts)
{
    // This program's name is longer than the kernel's 15-character short name.
    PsInfo own = cRecord;
    own.pid = ::getpid();
    own.host = "/proc/self/exe";
    EXPECT_TRUE(own.isRunning());

    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    PsInfo reused = own;
    reused.pid = sleeper; // another program holds the id once the child has made its exec
    const std::string exe = "/proc/" + std::to_string(sleeper) + "/exe";
    char target[4096] = {};
    for (int i = 0; i < 2000; ++i) {
        const ssize_t length = ::readlink(exe.c_str(), target, sizeof(target) - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)).find("sleep") != std::string::npos)
            break;
        ::usleep(1000);
    }
    EXPECT_FALSE(reused.isRunning());
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    EXPECT_FALSE(reused.isRunning()) << "no process with that id";
}

TEST(ProcessRecordLiveness, AProgramWhoseFileWasReplacedStillRuns)
{
    const test_support::TempFolder folder;
    const std::string program = folder / "agent";
    const std::string update = program + ".new";
    for (const std::string& copy : {program, update})
        ASSERT_EQ(std::system(("cp /bin/sleep " + copy).c_str()), 0);
    const pid_t agent = ::fork();
    if (agent == 0) {
        ::execl(program.c_str(), "agent", "5", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    PsInfo record = cRecord;
    record.pid = agent;
    record.host = program;
    bool started = false;
    for (int i = 0; i < 2000 && !started; ++i) {
        started = record.isRunning();
        if (!started)
            ::usleep(1000);
    }
    EXPECT_TRUE(started);
    ASSERT_EQ(::rename(update.c_str(), program.c_str()), 0); // as an update replaces it
    EXPECT_TRUE(record.isRunning());
    ::kill(agent, SIGKILL);
    ::waitpid(agent, nullptr, 0);
    EXPECT_FALSE(record.isRunning());
}

// The managed process's side, in a second process.
TEST(ProcessRecordsChild, WritesAndNotifies)
{
    const char* folder = std::getenv(cRecordsRole);
    if (!folder)
        GTEST_SKIP() << "played by a second process of ProcessRecordsTest";
    recordsUseFolder(folder);
    const boost::shared_ptr<PsInfoNotifier> notifier = PsInfoNotifier::createNotifier();
    ASSERT_TRUE(notifier->shared());
    cRecord.writeAndNotify(*PsInfo::openStore(), *notifier);
}

// One of the processes of the test above: it raises the counter once all of them are ready.
TEST(ProcessRecordsChild, RaisesTheCounterWithOthers)
{
    const char* folder = std::getenv(cRaisingRole);
    if (!folder)
        GTEST_SKIP() << "played by second processes of RaisesOfProcessesAtTheSameMomentAllCount";
    recordsUseFolder(folder);
    const boost::shared_ptr<PsInfoNotifier> notifier = PsInfoNotifier::createNotifier();
    ASSERT_TRUE(notifier->shared());
    std::ofstream(std::string(folder) + "/" + cReadyPrefix + std::to_string(::getpid()));
    const std::string go = std::string(folder) + "/" + cGoName;
    ASSERT_TRUE(appearsWithin30s([&go] { return ::access(go.c_str(), F_OK) == 0; }));
    for (int raise = 0; raise < cRaisesPerProcess; ++raise)
        notifier->notifySessionWide();
}

// The child of the test above: it opens the store and scans it as the process server does.
TEST(ProcessRecordsChild, ScansWhereReadsFail)
{
    const char* folder = std::getenv(cFailingReadRole);
    if (!folder)
        GTEST_SKIP() << "played by a second process of AScanWhoseReadOfTheStoreFailsListsTheRecordsTheStoreLastRead";
    recordsUseFolder(folder);
    const std::set<PsInfo> listed = PsInfo::findPsInfos(*PsInfo::openStore());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(*listed.begin() == cRecord);
}

} // namespace
