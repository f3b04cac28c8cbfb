/*
 * Checks the process list, the walks along parent ids and the privileged start, using live
 * processes as known answers: the test program, its parent and a sleeping child. For privileged
 * starts the fixture swaps the process-wide launcher for one that records each request and gives a
 * chosen answer, so executeAsAdmin runs its own code without gaining any rights. The previous
 * launcher is put back after each test, since later tests in the same process share it.
 */
#include "threading/linux/PrivilegedLauncher.h"
#include "threading/linux/ProcessList.h"
#include "threading/unix/ProcessTools_unix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace hx;
using namespace hx::threading;

namespace {

// The kernel cuts this name to 15 characters, so the expected value is read from the same source
// and not taken from the program's path.
std::string ownCommandName()
{
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A key with only its id filled in is enough to search the set. The pointer leads into the list
// and holds only while that entry stays there; null means no such process.
const ProcessInfo* find(const ProcessList& list, long processId)
{
    ProcessInfo key;
    key.mProcessId = processId;
    const auto entry = list.find(key);
    return entry == list.end() ? nullptr : &*entry;
}

struct LaunchRecord {
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
};

class RecordingLauncher : public PrivilegedLauncher {
public:
    ErrorID launch(const std::string& label, const std::string& program,
                   const std::vector<std::string>& arguments) override
    {
        records.push_back({label, program, arguments});
        return result;
    }

    std::vector<LaunchRecord> records;
    // The answer to every launch. The request is recorded first, so a refused one leaves a record
    // too.
    ErrorID result = NoError;
};

class PrivilegedStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPrevious = privilegedLauncher();
        setPrivilegedLauncher(launcher);
    }
    void TearDown() override { setPrivilegedLauncher(mPrevious); }

    // gtest builds a new fixture for each test, so the records start empty and the answer starts
    // as NoError.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();

private:
    std::shared_ptr<PrivilegedLauncher> mPrevious;
};

} // namespace

TEST(ProcessListTest, HoldsThisProcessWithItsNameAndParent)
{
    ProcessList list;
    // An id of -1 sets no filter: both this process and its parent are expected in the list.
    EXPECT_TRUE(GetProcessList(list, -1));
    const ProcessInfo* self = find(list, getpid());
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(ownCommandName(), self->mFileName);
    EXPECT_EQ(getppid(), self->mParentProcessId);
    EXPECT_EQ(1, self->mTopLevelWindows);
    EXPECT_NE(nullptr, find(list, getppid()));
}

TEST(ProcessListTest, AFilterAddsOnlyThatProcessAndKeepsExistingEntries)
{
    ProcessList list;
    ProcessInfo kept;
    kept.mProcessId = getpid();
    std::strcpy(kept.mFileName, "kept");
    list.insert(kept);
    // The set already has an entry with this id, so the real name must not replace "kept".
    GetProcessList(list, getpid());
    ASSERT_EQ(1u, list.size());
    EXPECT_STREQ("kept", list.begin()->mFileName);

    ProcessList empty;
    // Linux gives out no id this high. A filter that matches nothing still counts as success and
    // leaves the list empty.
    EXPECT_TRUE(GetProcessList(empty, 0x7ffffffe));
    EXPECT_TRUE(empty.empty());
}

TEST(ProcessListTest, CommandNamesComeFromTheProcessTable)
{
    std::string name = "unchanged";
    EXPECT_EQ(NoError, GetProcessCommand(getpid(), name));
    EXPECT_EQ(ownCommandName(), name);
    // Set again because the successful call replaced it; the two failing calls must leave it
    // alone.
    name = "unchanged";
    EXPECT_EQ(sl_GeneralException, GetProcessCommand(0x7ffffffe, name));
    EXPECT_EQ(sl_GeneralException, GetProcessCommand(-1, name));
    EXPECT_EQ("unchanged", name);
}

TEST(ProcessListTest, WalksFollowRealParentIds)
{
    ProcessOptions options;
    options.setArgumentVector({"sleep", "30"});
    Process child;
    ASSERT_EQ(NoError, child.executeProcess(options));

    ProcessChain children;
    getChildren(&children, getpid());
    bool found = false;
    // This process may have other children, so the whole chain is searched and no position is
    // assumed.
    for (const auto& entry : children)
        found = found || entry.first == child.getProcessId();
    EXPECT_TRUE(found);

    ProcessChain parents;
    getParents(&parents, child.getProcessId());
    // The chain starts with the process asked about: index 0 is the child, index 1 this process.
    // The assertion stops the test before a shorter chain is indexed.
    ASSERT_GE(parents.size(), 2u);
    EXPECT_EQ(child.getProcessId(), parents[0].first);
    EXPECT_EQ(getpid(), parents[1].first);
    EXPECT_EQ(ownCommandName(), parents[1].second);

    ProcessChain none;
    getParents(&none, -1);
    EXPECT_TRUE(none.empty());

    child.terminate();
    // Collects the ended child, which would otherwise stay a zombie under this process.
    child.waitForEnd(false);
}

TEST(ProcessListTest, PrintsEntriesAndSets)
{
    ProcessInfo info;
    info.mProcessId = 42;
    std::strcpy(info.mFileName, "tool");
    info.mTopLevelWindows = 1;
    std::ostringstream one;
    one << info;
    EXPECT_EQ("process: 42, appName: , title: \"\", file name: \"tool\", has 1 top level windows.", one.str());

    ProcessList list{info};
    std::ostringstream all;
    all << list;
    // In a set each entry gets its own line: two blanks, the entry's text and a newline.
    EXPECT_EQ("  " + one.str() + "\n", all.str());
}

TEST_F(PrivilegedStartTest, TheLauncherGetsTheProgramAndItsWordsUnsplitAndNoPassword)
{
    ProcessOptions options("/usr/sbin/tool", "", 1, CurrentSessionId, "WinSta0\\Default", "", "admin", "", "s3cret", 1,
                           0, 0, 0);
    // The first word is the program's own name and is not passed on, so three words are expected.
    // Double blanks, an empty word and quotes would not survive being joined and split again.
    options.setArgumentVector({"tool", "two  blanks", "", "\"quoted\""});
    EXPECT_EQ(NoError, Process().executeAsAdmin(options));

    ASSERT_EQ(1u, launcher->records.size());
    const auto& record = launcher->records.front();
    EXPECT_EQ(plistLabel, record.label);
    EXPECT_EQ("/usr/sbin/tool", record.program);
    EXPECT_EQ((std::vector<std::string>{"two  blanks", "", "\"quoted\""}), record.arguments);
    // Other users can commonly read a process's arguments, so the password must not be among them.
    for (const auto& word : record.arguments)
        EXPECT_EQ(std::string::npos, word.find("s3cret"));
}

TEST_F(PrivilegedStartTest, ARefusedOrImpossibleStartIsReported)
{
    launcher->result = hx_UserCanceldAction;
    // The launcher's own error is not handed through: the caller gets hx_CouldNotExecuteProcess.
    // Here the arguments came as text, so "a b" is split into two words.
    EXPECT_EQ(hx_CouldNotExecuteProcess, Process().executeAsAdmin(ProcessOptions("/bin/tool", "a b", 1,
                                                                                  CurrentSessionId, "", "", "", "",
                                                                                  "", 1, 0, 0, 0)));
    ASSERT_EQ(1u, launcher->records.size());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), launcher->records[0].arguments);
    // Options without a program fail before the launcher is asked, so the count stays at 1.
    EXPECT_EQ(hx_CouldNotExecuteProcess, Process().executeAsAdmin(ProcessOptions()));
    EXPECT_EQ(1u, launcher->records.size());
}

TEST(PkexecLauncherTest, RunsTheSystemsPkexecByItsWholePathWithTheProgramAndItsWords)
{
    EXPECT_EQ((std::vector<std::string>{"/usr/bin/pkexec", "/usr/sbin/tool", "a b", ""}),
              PkexecLauncher().commandFor("/usr/sbin/tool", {"a b", ""}));
    // A path given to the constructor takes the place of the default one, and without arguments
    // the command ends at the program.
    EXPECT_EQ((std::vector<std::string>{"/tmp/stub/pkexec", "/usr/sbin/tool"}),
              PkexecLauncher("/tmp/stub/pkexec").commandFor("/usr/sbin/tool", {}));
}
