// The creation operations of the task list: each hands its arguments to the creator of its
// kind of job. Without a creator the job is refused instead of calling an empty function, so
// a module that offers none of these jobs answers its callers and carries on.
#include "domainmodel/session/TaskList.h"

#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "threading/Posting.h"

namespace application::dm {

template <class Creator, class... Args>
void TaskList::start(const Creator& creator, const char* job, const Args&... args)
{
    if (creator.empty())
        return refuse(job);
    creator(objectRepository(), args...);
}

void TaskList::refuse(const char* job, const Failure& failure)
{
    if (failure.empty()) {
        hx::FullLog(hx::LogError) << "no creator for the " << job << " is set; the job is not started";
        return;
    }
    hx::threading::post2current(hx::delegate::makeFunctorBox([failure] { failure(hx::melko_NotImplemented); }));
}

void TaskList::createAndStartFileManagerTask(const SessionIdentity& session)
{
    const Tasks running = getTasks(Task::cFileManager, session);
    if (!running.empty())
        return running.front()->activate();
    start(mCreators.fileManager, "file manager", session);
}

void TaskList::createAndStartLedronaTask()
{
    const Tasks running = getTasks(Task::cLedrona);
    if (!running.empty())
        return running.front()->activate();
    start(mCreators.ledrona, "support journal");
}

// Without a report creator the report is done at once, as far as the caller is concerned:
// there is no report, and the caller must not wait for one.
void TaskList::createAndStartCreateReportTask(const hx::io::Path& path, const Done& onDone)
{
    if (!mCreators.createReport.empty())
        return mCreators.createReport(objectRepository(), path, onDone);
    refuse("session report", [onDone](hx::ErrorID) {
        if (!onDone.empty())
            onDone();
    });
}

void TaskList::createAndStartFileUpload(const UserIdentity& to, const SessionIdentity& session, const Paths& files,
                                        const std::string& folder, bool flag, const Success& success,
                                        const Failure& failure)
{
    if (mCreators.upload.empty())
        return refuse("drag-and-drop upload", failure);
    mCreators.upload(objectRepository(), to, session, files, folder, flag, success, failure);
}

void TaskList::createAndStartFileDownload(const UserIdentity& from, const SessionIdentity& session,
                                          const Paths& files, const std::string& folder, bool flag,
                                          const Success& success, const Failure& failure)
{
    if (mCreators.download.empty())
        return refuse("drag-and-drop download", failure);
    mCreators.download(objectRepository(), from, session, files, folder, flag, success, failure);
}

void TaskList::createAndStartSystemInformationTask(const SmartPtr<Session>& session, const SmartPtr<User>& user)
{
    start(mCreators.systemInfo, "system information", user, session);
}

void TaskList::createAndStartInstallRemoteHostTask(const UserIdentity& user, const SessionIdentity& session)
{
    start(mCreators.installRemoteHost, "Rareri-Doza installation", user, session);
}

void TaskList::createAndStartTLX_Activation(const UserIdentity& user, const SessionIdentity& session)
{
    start(mCreators.tlxActivation, "TLX activation", user, session);
}

void TaskList::createAndStartZAV_Activation(const UserIdentity& user, const SessionIdentity& session,
                                            const std::string& text, bool flag)
{
    start(mCreators.zavActivation, "ZAV activation", user, session, text, flag);
}

void TaskList::createAndStartToolExecutionTask(const std::string& first, const std::string& second,
                                               const std::string& third, const UserIdentity& user,
                                               const SessionIdentity& session)
{
    start(mCreators.toolExecution, "tool execution", first, second, third, user, session);
}

void TaskList::createAndStartVorlindDiagnosisExecutionTask(const UserIdentity& user, const SessionIdentity& session,
                                                           bool flag)
{
    start(mCreators.diagnosis, "remote diagnosis", user, session, flag);
}

void TaskList::createAndAttachVorlindDiagnosisExecutionTask(const UserIdentity& user,
                                                            const SessionIdentity& session, bool flag,
                                                            const std::string& text)
{
    start(mCreators.diagnosisAttach, "remote diagnosis attachment", user, session, flag, text);
}

void TaskList::createAndStartRemoteAccessToRH_Console(const SmartPtr<AssignedComputer>& computer,
                                                      const SessionStarted& started)
{
    start(mCreators.consoleAccess, "remote access to a Rareri-Doza console", computer, started);
}

void TaskList::createAndStartRemoteAccessToRH_User(const SmartPtr<User>& user,
                                                   const SmartPtr<AssignedComputer>& computer,
                                                   const SessionStarted& started)
{
    start(mCreators.userAccess, "remote access to a Rareri-Doza user", computer, user, started);
}

} // namespace application::dm
