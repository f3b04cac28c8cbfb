// The task list: its queries by exact kind text, session and target; the joined aborts, which
// answer once, never inside the call, with the first code that arrived; the file manager and
// the journal that run once; the creators that get every argument in order, and the jobs
// without creator that are refused on a later turn; erasing by the very task object; clearing,
// and the one list of the client's repository.
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/LastingUserDescriptions.h"
#include "domainmodel/user/User.h"
#include "service/DomainModelBuilder.h"
#include "service/LocalDO_Repository.h"
#include "service/TypeWordTable.h"
#include "support/DistributedFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using application::dm::LastingUserDescription;
using application::dm::LastingUserDescriptions;
using application::dm::SessionIdentity;
using application::dm::Task;
using application::dm::TaskList;
using application::dm::UserIdentity;

namespace {

const SessionIdentity cSessionA("Session~a"), cSessionB("Session~b");
const UserIdentity cUserX("H/User~x"), cUserY("H/User~y");

// A task that notes its aborts and activations in the journal and keeps the abort's callback
// for the test to answer.
class TaskDouble : public Task {
public:
    TaskDouble(std::string name, std::string kind, SessionIdentity session, UserIdentity target,
               std::vector<std::string>* journal)
        : name(std::move(name)), mKind(std::move(kind)), mSession(std::move(session)), mTarget(std::move(target)),
          mJournal(journal)
    {
    }
    SessionIdentity sessionIdentity() const override { return mSession; }
    UserIdentity targetUser() const override { return mTarget; }
    void abort(const Result& result) override
    {
        mJournal->push_back("abort " + name + (result.empty() ? " quietly" : ""));
        pending = result;
    }
    std::string taskType() const override { return mKind; }
    void activate() override { mJournal->push_back("activate " + name); }

    const std::string name;
    Result pending;

private:
    std::string mKind;
    SessionIdentity mSession;
    UserIdentity mTarget;
    std::vector<std::string>* mJournal;
};

LastingUserDescriptions describing(const std::vector<UserIdentity>& users)
{
    LastingUserDescriptions descriptions;
    for (const UserIdentity& user : users) {
        SmartPtr<LastingUserDescription> description(new LastingUserDescription);
        description->userIdentity(user);
        descriptions.list.push_back(description);
    }
    return descriptions;
}

struct Abort {
    const char* what;
    std::function<void(TaskList&, const TaskList::Failure&)> start;
    std::vector<std::string> aborted; // of the filed sessions' tasks, in order
};

// Every abort operation, with what it stops of the tasks that fileSessions() files.
const std::vector<Abort>& everyAbort()
{
    static const std::vector<Abort> aborts = {
        {"all file transfers", [](TaskList& l, auto cb) { l.abortAllFileTransfers(cb); },
         {"upA2", "upB1", "upB2", "downB", "fmA", "fmB"}},
        {"file transfers of a session", [](TaskList& l, auto cb) { l.abortAllFileTransfers(cSessionB, cb); },
         {"upB1", "upB2", "downB", "fmB"}},
        {"file transfers at a user",
         [](TaskList& l, auto cb) { l.abortAllFileTransfersOfTarget(cSessionB, cUserX, cb); },
         {"upB1", "downB", "fmB"}},
        {"file transfers at others",
         [](TaskList& l, auto cb) { l.abortAllFileTransfersNotOfTarget(cSessionB, describing({cUserX}), cb); },
         {"upB2"}},
        {"file transfers at others when everybody is described",
         [](TaskList& l, auto cb) {
             l.abortAllFileTransfersNotOfTarget(cSessionB, describing({cUserY, cUserX}), cb);
         },
         {}},
        {"system information of a session", [](TaskList& l, auto cb) { l.abortAllSysInfoGatherer(cSessionB, cb); },
         {"sysB1", "sysB2"}},
        {"system information at a user",
         [](TaskList& l, auto cb) { l.abortAllSysInfoGatherer(cSessionB, cUserY, cb); }, {"sysB2"}},
        {"system information at the target",
         [](TaskList& l, auto cb) { l.abortAllSysInfoGathererOfTarget(cSessionB, cUserX, cb); }, {"sysB1"}},
        {"system information at others",
         [](TaskList& l, auto cb) { l.abortAllSysInfoGathererNotOfTarget(cSessionB, describing({cUserX}), cb); },
         {"sysB2"}},
    };
    return aborts;
}

// Sets every creator to note its call with the arguments it got; creators with callbacks
// answer them at once.
void recordEveryJob(TaskList& list, std::vector<std::string>& calls)
{
    using R = TaskList::Repository;
    using U = const UserIdentity&;
    using S = const SessionIdentity&;
    const R home = list.objectRepository();
    const auto note = [&calls, home](R repository, const std::string& text) {
        calls.push_back((repository == home ? "" : "(elsewhere) ") + text);
    };
    const auto transfer = [note](const std::string& kind) -> TaskList::FileTransferCreator {
        return [note, kind](R r, U user, S session, const TaskList::Paths& files, const std::string& folder, bool flag,
                            const TaskList::Success& success, const TaskList::Failure& failure) {
            note(r, kind + " " + user + " " + session + " " + files.at(0) + "," + files.at(1) + " '" + folder + "' " +
                        std::to_string(flag));
            if (!success.empty())
                success("ok");
            if (!failure.empty())
                failure(hx::ErrorID(5));
        };
    };
    list.setFileManagerTaskCreator([note](R r, S session) { note(r, "file manager " + session); });
    list.setLedronaCreator([note](R r) { note(r, "journal"); });
    list.setCreateReportCreator([note](R r, const hx::io::Path&, const TaskList::Done& onDone) {
        note(r, "report");
        if (!onDone.empty())
            onDone();
    });
    list.setDragAndDropUploadCreator(transfer("upload"));
    list.setDragAndDropDownloadCreator(transfer("download"));
    list.setSystemInfoCreator([note](R r, auto& user, auto& session) {
        note(r, std::string("system information ") + (user ? "user" : "") + (session ? "session" : ""));
    });
    list.setInstallRemoteHostCreator([note](R r, U user, S session) { note(r, "install " + user + " " + session); });
    list.setTLX_ActivationCreator([note](R r, U user, S session) { note(r, "TLX " + user + " " + session); });
    list.setZAV_ActivationCreator([note](R r, U user, S session, const std::string& text, bool flag) {
        note(r, "ZAV " + user + " " + session + " " + text + " " + std::to_string(flag));
    });
    list.setToolExecutionCreator([note](R r, auto& one, auto& two, auto& three, U user, S session) {
        note(r, "tool " + one + " " + two + " " + three + " " + user + " " + session);
    });
    list.setVorlindDiagnosisExecutionCreator([note](R r, U user, S session, bool flag) {
        note(r, "diagnosis " + user + " " + session + " " + std::to_string(flag));
    });
    list.setRemoteDiagnosisAttachCreator([note](R r, U user, S session, bool flag, const std::string& text) {
        note(r, "attach " + user + " " + session + " " + std::to_string(flag) + " " + text);
    });
    list.setCreateRemoteAccessToConsoleCreator([note](R r, auto& computer, const TaskList::SessionStarted& started) {
        note(r, std::string("console access") + (computer ? " computer" : ""));
        started({});
    });
    list.setCreateRemoteAccessToUserCreator(
        [note](R r, auto& computer, auto& user, const TaskList::SessionStarted& started) {
            note(r, std::string("user access") + (computer ? " computer" : "") + (user ? " user" : ""));
            started({});
        });
}

// Asks for every kind of job once; the callbacks note their answers in outcomes.
void startEveryJob(TaskList& list, std::vector<std::string>& outcomes)
{
    const auto success = [&outcomes](const std::string& text) { outcomes.push_back("success " + text); };
    const auto failure = [&outcomes](hx::ErrorID code) { outcomes.push_back("failure " + std::to_string(code)); };
    const auto started = [&outcomes](const SmartPtr<application::dm::Session>&) { outcomes.push_back("started"); };
    const TaskList::Paths files{"a.txt", "b.txt"};
    list.createAndStartFileManagerTask(cSessionA);
    list.createAndStartLedronaTask();
    list.createAndStartCreateReportTask(hx::io::Path(), [&outcomes] { outcomes.push_back("report done"); });
    list.createAndStartFileUpload(cUserX, cSessionA, files, "in", true, success, failure);
    list.createAndStartFileDownload(cUserY, cSessionB, files, "", false, success, failure);
    list.createAndStartSystemInformationTask({}, {});
    list.createAndStartInstallRemoteHostTask(cUserX, cSessionA);
    list.createAndStartTLX_Activation(cUserX, cSessionA);
    list.createAndStartZAV_Activation(cUserX, cSessionA, "zav", true);
    list.createAndStartToolExecutionTask("one", "two", "three", cUserX, cSessionA);
    list.createAndStartVorlindDiagnosisExecutionTask(cUserX, cSessionA, true);
    list.createAndAttachVorlindDiagnosisExecutionTask(cUserX, cSessionA, false, "attach");
    list.createAndStartRemoteAccessToRH_Console({}, started);
    list.createAndStartRemoteAccessToRH_User({}, {}, started);
    // Jobs without callbacks to answer are allowed too.
    list.createAndStartFileUpload(cUserX, cSessionA, files, "", false, {}, {});
    list.createAndStartCreateReportTask(hx::io::Path(), {});
}

class TaskListTest : public ::testing::Test {
protected:
    TaskListTest()
    {
        run([this] {
            fixture.objects->localRepository().creator().registerType<TaskList>();
            list = fixture.objects->instance<TaskList>();
        });
    }
    ~TaskListTest() override
    {
        run([this] {
            list.reset();
            filed.clear();
        });
    }

    void run(const std::function<void()>& step) { fixture.run(step); }
    void settle() { fixture.settle(); }

    // Files a task double; call on the worker.
    void file(const std::string& name, const std::string& kind, const SessionIdentity& session,
              const UserIdentity& target)
    {
        filed[name] = SmartPtr<TaskDouble>(new TaskDouble(name, kind, session, target, &journal));
        list->addTask(filed[name]);
    }
    // Session "b" is filed first and sorts after session "a".
    void fileSessions()
    {
        run([this] {
            file("upB1", Task::cUpload, cSessionB, cUserX);
            file("upB2", Task::cUpload, cSessionB, cUserY);
            file("downB", Task::cDownload, cSessionB, cUserX);
            file("fmB", Task::cFileManager, cSessionB, cUserX);
            file("sysB1", Task::cSystemInformation, cSessionB, cUserX);
            file("sysB2", Task::cSystemInformation, cSessionB, cUserY);
            file("fmA", Task::cFileManager, cSessionA, cUserY);
            file("upA2", Task::cUpload, cSessionA, cUserY);
        });
    }
    static std::vector<std::string> names(const TaskList::Tasks& tasks)
    {
        std::vector<std::string> result;
        for (const SmartPtr<Task>& task : tasks)
            result.push_back(dynamic_cast<TaskDouble&>(*task).name);
        return result;
    }

    std::vector<std::string> journal; // outlives the repository, whose shutdown aborts tasks
    test_support::DistributedFixture fixture;
    SmartPtr<TaskList> list;
    std::map<std::string, SmartPtr<TaskDouble>> filed;
};

TEST_F(TaskListTest, AnEmptyListFindsNothingAndEveryAbortAnswersZeroOnALaterTurn)
{
    for (const Abort& abort : everyAbort()) {
        std::vector<hx::ErrorID> reports;
        run([&] {
            EXPECT_TRUE(list->getTasks(Task::cUpload).empty());
            EXPECT_TRUE(list->getTasks(Task::cUpload, cSessionA).empty());
            EXPECT_TRUE(list->getTasks(Task::cUpload, cSessionA, cUserX).empty());
            EXPECT_TRUE(list->getFileReleatedTasksOf(cSessionA).empty());
            EXPECT_EQ(list->numOfTasks(Task::cFileManager) + list->numOfTasks(Task::cFileManager, cSessionA) +
                          list->numOfTasks(Task::cFileManager, cSessionA, cUserX),
                      0u);
            EXPECT_FALSE(list->hasTasksOf(Task::cTLX_Activation) ||
                         list->hasTasksOf(Task::cTLX_Activation, cSessionA) ||
                         list->hasTasksOf(Task::cTLX_Activation, cSessionA, cUserX));
            EXPECT_FALSE(list->hasActiveFileTransfers() || list->hasActiveFileTransfers(cSessionA) ||
                         list->hasActiveFileTransfers(cSessionA, cUserX));
            abort.start(*list, [&reports](hx::ErrorID code) { reports.push_back(code); });
            EXPECT_TRUE(reports.empty()) << abort.what << ": answered inside the call";
            abort.start(*list, {}); // nobody to answer
        });
        settle();
        EXPECT_EQ(reports, std::vector<hx::ErrorID>{hx::NoError}) << abort.what;
    }
}

TEST_F(TaskListTest, QueriesMatchTheExactKindTextBySessionAndTarget)
{
    fileSessions();
    struct Query {
        const char* what;
        std::function<TaskList::Tasks(const TaskList&)> ask;
        std::vector<std::string> expected;
    };
    const std::vector<Query> queries = {
        {"a kind over all sessions, in the order of their texts",
         [](const TaskList& l) { return l.getTasks(Task::cUpload); }, {"upA2", "upB1", "upB2"}},
        {"the kind without its quotes", [](const TaskList& l) { return l.getTasks("DnDFileUploadTransferTask"); }, {}},
        {"the kind in lower case",
         [](const TaskList& l) { return l.getTasks("\"dndfileuploadtransfertask\""); }, {}},
        {"a kind of one session", [](const TaskList& l) { return l.getTasks(Task::cUpload, cSessionB); },
         {"upB1", "upB2"}},
        {"a kind of one session at one user",
         [](const TaskList& l) { return l.getTasks(Task::cUpload, cSessionB, cUserY); }, {"upB2"}},
        {"a user text with a trailing blank",
         [](const TaskList& l) { return l.getTasks(Task::cUpload, cSessionB, "H/User~y "); }, {}},
        {"a session text differing in case",
         [](const TaskList& l) { return l.getTasks(Task::cUpload, "session~b"); }, {}},
        {"the file-related set: uploads, downloads, file managers",
         [](const TaskList& l) { return l.getFileReleatedTasksOf(cSessionB); }, {"upB1", "upB2", "downB", "fmB"}},
        {"the file-related set of the other session",
         [](const TaskList& l) { return l.getFileReleatedTasksOf(cSessionA); }, {"upA2", "fmA"}},
    };
    run([&] {
        for (const Query& query : queries)
            EXPECT_EQ(names(query.ask(*list)), query.expected) << query.what;
        EXPECT_EQ(list->numOfTasks(Task::cUpload), 3u);
        EXPECT_EQ(list->numOfTasks(Task::cUpload, cSessionB), 2u);
        EXPECT_EQ(list->numOfTasks(Task::cUpload, cSessionB, cUserX), 1u);
        EXPECT_TRUE(list->hasTasksOf(Task::cSystemInformation, cSessionB, cUserY));
        EXPECT_FALSE(list->hasTasksOf(Task::cSystemInformation, cSessionA));
        EXPECT_FALSE(list->hasTasksOf(Task::cTLX_Activation));
        EXPECT_TRUE(list->hasActiveFileTransfers());
        EXPECT_TRUE(list->hasActiveFileTransfers(cSessionA));
        EXPECT_FALSE(list->hasActiveFileTransfers("Session~c"));
        EXPECT_TRUE(list->hasActiveFileTransfers(cSessionA, cUserY)) << "a file manager counts";
        EXPECT_FALSE(list->hasActiveFileTransfers(cSessionA, cUserX));
        EXPECT_FALSE(list->hasActiveFileTransfers(cSessionB, "H/User~z"));
    });
}

TEST_F(TaskListTest, EachAbortStopsItsGroupInOrderAndAnswersOnceAllHaveReported)
{
    fileSessions();
    for (const Abort& abort : everyAbort()) {
        std::vector<hx::ErrorID> reports;
        run([&] {
            journal.clear();
            abort.start(*list, [&reports](hx::ErrorID code) { reports.push_back(code); });
        });
        settle();
        std::vector<std::string> expected;
        for (const std::string& name : abort.aborted)
            expected.push_back("abort " + name);
        EXPECT_EQ(journal, expected) << abort.what;
        EXPECT_EQ(reports.size(), abort.aborted.empty() ? 1u : 0u) << abort.what;
        run([&] {
            for (const std::string& name : abort.aborted)
                filed[name]->pending(hx::NoError);
        });
        settle();
        EXPECT_EQ(reports, std::vector<hx::ErrorID>{hx::NoError}) << abort.what;
        run([&] { EXPECT_EQ(list->numOfTasks(Task::cUpload), 3u) << "aborted tasks stay filed"; });
    }
}

TEST_F(TaskListTest, AJoinedAbortAnswersTheFirstNonZeroCodeThatArrived)
{
    struct Arrival {
        std::vector<std::pair<std::string, hx::ErrorID>> answers;
        hx::ErrorID joined;
    };
    const std::vector<Arrival> arrivals = {
        {{{"down", hx::NoError}, {"up2", hx::sl_TimeOut}, {"up1", hx::hx_AccessDenied}}, hx::sl_TimeOut},
        {{{"up1", hx::hx_AccessDenied}, {"down", hx::NoError}, {"up2", hx::sl_TimeOut}}, hx::hx_AccessDenied},
        {{{"up2", hx::sl_TimeOut}, {"up1", hx::hx_AccessDenied}, {"down", hx::NoError}}, hx::sl_TimeOut},
    };
    run([this] {
        file("up1", Task::cUpload, cSessionA, cUserX);
        file("up2", Task::cUpload, cSessionA, cUserY);
        file("down", Task::cDownload, cSessionA, cUserX);
    });
    for (const Arrival& arrival : arrivals) {
        std::vector<hx::ErrorID> reports;
        run([&] { list->abortAllFileTransfers(cSessionA, [&reports](hx::ErrorID code) { reports.push_back(code); }); });
        settle();
        run([&] {
            for (const auto& [name, code] : arrival.answers) {
                EXPECT_TRUE(reports.empty()) << "before " << name << " has answered";
                filed[name]->pending(code);
            }
        });
        settle();
        EXPECT_EQ(reports, std::vector<hx::ErrorID>{arrival.joined});
    }
}

TEST_F(TaskListTest, TheFileManagerOfASessionAndTheJournalRunOnce)
{
    run([this] {
        file("fm1", Task::cFileManager, "Session~1", cUserX);
        file("fm2", Task::cFileManager, "Session~2", cUserX);
        list->setFileManagerTaskCreator([this](TaskList::Repository repository, const SessionIdentity& session) {
            EXPECT_EQ(repository, fixture.objects);
            journal.push_back("create file manager " + session);
        });
        list->createAndStartFileManagerTask("Session~3");
        list->createAndStartFileManagerTask("Session~1");
        list->createAndStartLedronaTask(); // no creator: refused
        list->setLedronaCreator([this](TaskList::Repository) { journal.push_back("create journal"); });
        list->createAndStartLedronaTask();
        file("journal", Task::cLedrona, "Session~2", cUserX);
        list->setLedronaCreator({});
        list->createAndStartLedronaTask();
    });
    EXPECT_EQ(journal, (std::vector<std::string>{"create file manager Session~3", "activate fm1", "create journal",
                                                 "activate journal"}));
}

TEST_F(TaskListTest, EveryCreatorGetsTheRepositoryAndTheArgumentsInOrder)
{
    std::vector<std::string> calls, outcomes;
    run([&] {
        recordEveryJob(*list, calls);
        startEveryJob(*list, outcomes);
    });
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "file manager Session~a", "journal", "report",
                         "upload H/User~x Session~a a.txt,b.txt 'in' 1",
                         "download H/User~y Session~b a.txt,b.txt '' 0", "system information ",
                         "install H/User~x Session~a", "TLX H/User~x Session~a", "ZAV H/User~x Session~a zav 1",
                         "tool one two three H/User~x Session~a", "diagnosis H/User~x Session~a 1",
                         "attach H/User~x Session~a 0 attach", "console access", "user access",
                         "upload H/User~x Session~a a.txt,b.txt '' 0", "report"}));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"report done", "success ok", "failure 5", "success ok", "failure 5",
                                                  "started", "started"}));
}

// Without a creator nothing is called: a transfer fails with melko_NotImplemented, a report
// counts as done, both on a later turn; the rest is refused without an answer. A fresh list has
// no creator; clearing one drops every creator, aborts its tasks quietly and forgets the parent.
TEST_F(TaskListTest, JobsWithoutCreatorAreRefusedOnALaterTurnAlsoAfterClear)
{
    for (const bool cleared : {false, true}) {
        std::vector<std::string> calls, outcomes;
        run([&] {
            journal.clear();
            if (cleared) {
                recordEveryJob(*list, calls);
                list->setParent(reinterpret_cast<QWidget*>(&calls)); // only stored, never used
                EXPECT_EQ(list->parent(), reinterpret_cast<QWidget*>(&calls));
                file("up", Task::cUpload, cSessionB, cUserX);
                file("fm", Task::cFileManager, cSessionA, cUserX);
                list->clear();
                EXPECT_EQ(journal, (std::vector<std::string>{"abort fm quietly", "abort up quietly"}));
                EXPECT_FALSE(list->hasActiveFileTransfers());
                EXPECT_EQ(list->parent(), nullptr);
            }
            startEveryJob(*list, outcomes);
            EXPECT_TRUE(outcomes.empty()) << "answered inside the call";
        });
        settle();
        EXPECT_TRUE(calls.empty()) << cleared;
        EXPECT_EQ(outcomes, (std::vector<std::string>{"report done", "failure 2", "failure 2"})) << cleared;
    }
}

TEST_F(TaskListTest, EraseRemovesTheEntryOfTheVeryTaskAndAnnouncesOnlyRealChanges)
{
    struct Counter : hx::delegate::CallBack {
        ~Counter() override { disconnect_all(); }
        void onChange() { ++count; }
        int count = 0;
    } announcements;
    const auto uploads = [this] { return names(list->getTasks(Task::cUpload, cSessionA, cUserX)); };
    run([&] {
        list->getChangeEvent().connect(&announcements, &Counter::onChange);
        file("twin1", Task::cUpload, cSessionA, cUserX);
        file("twin2", Task::cUpload, cSessionA, cUserX);
        file("other", Task::cUpload, cSessionB, cUserX);
    });
    settle();
    EXPECT_EQ(announcements.count, 1) << "changes of one turn are announced once";
    run([&] {
        list->eraseTask(filed["twin1"]);
        EXPECT_EQ(uploads(), std::vector<std::string>{"twin2"});
    });
    settle();
    EXPECT_EQ(announcements.count, 2);
    run([&] {
        const SmartPtr<Task> unknown(new TaskDouble("twin2", Task::cUpload, cSessionA, cUserX, &journal));
        list->eraseTask(filed["twin1"]);
        list->eraseTask(unknown);
        list->eraseTask({});
        EXPECT_EQ(uploads(), std::vector<std::string>{"twin2"});
    });
    settle();
    EXPECT_EQ(announcements.count, 2) << "nothing was erased";
    run([&] {
        list->addTask(filed["twin2"]);
        EXPECT_EQ(uploads(), (std::vector<std::string>{"twin2", "twin2"})) << "held twice";
        list->eraseTask(filed["twin2"]);
        EXPECT_EQ(uploads(), std::vector<std::string>{"twin2"});
        EXPECT_EQ(names(list->getTasks(Task::cUpload)), (std::vector<std::string>{"twin2", "other"}));
        list->getChangeEvent().disconnect(&announcements);
    });
}

// The client's domain model has the one list, without creators, and aborts its tasks quietly
// when the model is demolished.
TEST(TaskListOfTheClient, IsOneLocalObjectWithoutCreatorsThatAbortsItsTasksAtShutdown)
{
    test_support::Worker worker{"main"};
    std::vector<std::string> journal, outcomes;
    worker.run([&] {
        std::unique_ptr<application::dm::DM_Builder> builder(
            application::dm::buildForClientModule(nullptr, quvenal::STARTED_AS_SERVICE));
        const SmartPtr<TaskList> list = builder->objects()->instance<TaskList>();
        ASSERT_TRUE(list);
        EXPECT_EQ(list.get(), builder->objects()->instance<TaskList>().get());
        const auto* row = application::service::typeWordRow("TaskList");
        ASSERT_TRUE(row);
        EXPECT_EQ(list->getType(), row->typeWord);
        EXPECT_EQ(list->getVersion(), row->version);
        EXPECT_EQ(list->getBehaviour(), application::dm::DomainObjectBehaviour(row->behaviour));
        list->createAndStartFileDownload(cUserX, cSessionA, {"a.txt"}, "", false, {},
                                         [&outcomes](hx::ErrorID code) { outcomes.push_back(std::to_string(code)); });
        list->addTask(SmartPtr<Task>(new TaskDouble("up", Task::cUpload, cSessionA, cUserX, &journal)));
        builder->demolish({});
    });
    worker.run([] {});
    EXPECT_EQ(outcomes, std::vector<std::string>{"2"});
    EXPECT_EQ(journal, std::vector<std::string>{"abort up quietly"});
}

} // namespace
