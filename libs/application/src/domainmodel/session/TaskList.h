#pragma once
// The process's one register of the longer jobs that run for remote-support sessions: it
// answers which tasks of a kind run for a session or a user and aborts groups of them with one
// joined result. It never makes a task itself: for each kind of job a creator is set from
// outside, and a creation operation hands its arguments, after the list's repository, to that
// creator. A job whose creator is not set is refused: the failure callback gets
// melko_NotImplemented on a later turn, a report counts as done on a later turn, and a job
// without either is only logged. The code that makes a task files it with addTask and erases
// it when it has ended. A local singleton of the main thread.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/session/Task.h"
#include "domainmodel/values/TypedIdentities.h"
#include "io/Path.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace application::dm {

class AssignedComputer;
class LastingUserDescriptions;
class Session;
class User;

class TaskList : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    using Repository = service::DO_Repository*;
    using Tasks = std::vector<SmartPtr<Task>>;
    using Paths = std::vector<std::string>;
    using Success = boost::function<void(const std::string&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Done = boost::function<void()>;
    using SessionStarted = boost::function<void(const SmartPtr<Session>&)>;

    using FileManagerCreator = boost::function<void(Repository, const SessionIdentity&)>;
    using LedronaCreator = boost::function<void(Repository)>;
    using CreateReportCreator = boost::function<void(Repository, const hx::io::Path&, const Done&)>;
    // user, session, files, folder, flag, success, failure
    using FileTransferCreator = boost::function<void(Repository, const UserIdentity&, const SessionIdentity&,
                                                     const Paths&, const std::string&, bool, const Success&,
                                                     const Failure&)>;
    using SystemInfoCreator = boost::function<void(Repository, const SmartPtr<User>&, const SmartPtr<Session>&)>;
    using UserSessionCreator = boost::function<void(Repository, const UserIdentity&, const SessionIdentity&)>;
    using ZAV_ActivationCreator =
        boost::function<void(Repository, const UserIdentity&, const SessionIdentity&, const std::string&, bool)>;
    using ToolExecutionCreator = boost::function<void(Repository, const std::string&, const std::string&,
                                                      const std::string&, const UserIdentity&, const SessionIdentity&)>;
    using DiagnosisExecutionCreator =
        boost::function<void(Repository, const UserIdentity&, const SessionIdentity&, bool)>;
    using DiagnosisAttachCreator =
        boost::function<void(Repository, const UserIdentity&, const SessionIdentity&, bool, const std::string&)>;
    using ConsoleAccessCreator =
        boost::function<void(Repository, const SmartPtr<AssignedComputer>&, const SessionStarted&)>;
    using UserAccessCreator = boost::function<void(Repository, const SmartPtr<AssignedComputer>&,
                                                   const SmartPtr<User>&, const SessionStarted&)>;

    ~TaskList() override;

    static std::string type() { return "TaskList"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onShutdownBegin() override;

    // Creator hooks: each replaces its creator (an empty one clears it).
    void setFileManagerTaskCreator(const FileManagerCreator& creator) { mCreators.fileManager = creator; }
    void setLedronaCreator(const LedronaCreator& creator) { mCreators.ledrona = creator; }
    void setCreateReportCreator(const CreateReportCreator& creator) { mCreators.createReport = creator; }
    void setDragAndDropUploadCreator(const FileTransferCreator& creator) { mCreators.upload = creator; }
    void setDragAndDropDownloadCreator(const FileTransferCreator& creator) { mCreators.download = creator; }
    void setSystemInfoCreator(const SystemInfoCreator& creator) { mCreators.systemInfo = creator; }
    void setInstallRemoteHostCreator(const UserSessionCreator& creator) { mCreators.installRemoteHost = creator; }
    void setTLX_ActivationCreator(const UserSessionCreator& creator) { mCreators.tlxActivation = creator; }
    void setZAV_ActivationCreator(const ZAV_ActivationCreator& creator) { mCreators.zavActivation = creator; }
    void setToolExecutionCreator(const ToolExecutionCreator& creator) { mCreators.toolExecution = creator; }
    void setVorlindDiagnosisExecutionCreator(const DiagnosisExecutionCreator& creator)
    {
        mCreators.diagnosis = creator;
    }
    void setRemoteDiagnosisAttachCreator(const DiagnosisAttachCreator& creator)
    {
        mCreators.diagnosisAttach = creator;
    }
    void setCreateRemoteAccessToConsoleCreator(const ConsoleAccessCreator& creator)
    {
        mCreators.consoleAccess = creator;
    }
    void setCreateRemoteAccessToUserCreator(const UserAccessCreator& creator) { mCreators.userAccess = creator; }

    // The file manager and the journal run once: a running one is activated instead.
    void createAndStartFileManagerTask(const SessionIdentity& session);
    void createAndStartLedronaTask();
    void createAndStartCreateReportTask(const hx::io::Path& path, const Done& onDone);
    void createAndStartFileUpload(const UserIdentity& to, const SessionIdentity& session, const Paths& files,
                                  const std::string& folder, bool flag, const Success& success, const Failure& failure);
    void createAndStartFileDownload(const UserIdentity& from, const SessionIdentity& session, const Paths& files,
                                    const std::string& folder, bool flag, const Success& success,
                                    const Failure& failure);
    void createAndStartSystemInformationTask(const SmartPtr<Session>& session, const SmartPtr<User>& user);
    void createAndStartInstallRemoteHostTask(const UserIdentity& user, const SessionIdentity& session);
    void createAndStartTLX_Activation(const UserIdentity& user, const SessionIdentity& session);
    void createAndStartZAV_Activation(const UserIdentity& user, const SessionIdentity& session,
                                      const std::string& text, bool flag);
    void createAndStartToolExecutionTask(const std::string& first, const std::string& second,
                                         const std::string& third, const UserIdentity& user,
                                         const SessionIdentity& session);
    void createAndStartVorlindDiagnosisExecutionTask(const UserIdentity& user, const SessionIdentity& session,
                                                     bool flag);
    void createAndAttachVorlindDiagnosisExecutionTask(const UserIdentity& user, const SessionIdentity& session,
                                                      bool flag, const std::string& text);
    void createAndStartRemoteAccessToRH_Console(const SmartPtr<AssignedComputer>& computer,
                                                const SessionStarted& started);
    void createAndStartRemoteAccessToRH_User(const SmartPtr<User>& user, const SmartPtr<AssignedComputer>& computer,
                                             const SessionStarted& started);

    // Queries: kinds and user identities match by their exact text; results in storage order.
    Tasks getTasks(const std::string& kind) const;
    Tasks getTasks(const std::string& kind, const SessionIdentity& session) const;
    Tasks getTasks(const std::string& kind, const SessionIdentity& session, const UserIdentity& user) const;
    uint32_t numOfTasks(const std::string& kind) const;
    uint32_t numOfTasks(const std::string& kind, const SessionIdentity& session) const;
    uint32_t numOfTasks(const std::string& kind, const SessionIdentity& session, const UserIdentity& user) const;
    bool hasTasksOf(const std::string& kind) const;
    bool hasTasksOf(const std::string& kind, const SessionIdentity& session) const;
    bool hasTasksOf(const std::string& kind, const SessionIdentity& session, const UserIdentity& user) const;
    // The session's uploads, then its downloads, then its file managers.
    Tasks getFileReleatedTasksOf(const SessionIdentity& session) const;
    bool hasActiveFileTransfers() const;
    bool hasActiveFileTransfers(const SessionIdentity& session) const;
    bool hasActiveFileTransfers(const SessionIdentity& session, const UserIdentity& user) const;

    // Aborts: callback gets one joined code (the first non-zero one a task reported, else 0)
    // once every aborted task has reported, and never inside the call; it may be empty.
    void abortAllFileTransfers(const Failure& callback);
    void abortAllFileTransfers(const SessionIdentity& session, const Failure& callback);
    void abortAllFileTransfersOfTarget(const SessionIdentity& session, const UserIdentity& user,
                                       const Failure& callback);
    void abortAllFileTransfersNotOfTarget(const SessionIdentity& session, const LastingUserDescriptions& descriptions,
                                          const Failure& callback);
    void abortAllSysInfoGatherer(const SessionIdentity& session, const Failure& callback);
    void abortAllSysInfoGatherer(const SessionIdentity& session, const UserIdentity& user, const Failure& callback);
    void abortAllSysInfoGathererOfTarget(const SessionIdentity& session, const UserIdentity& user,
                                         const Failure& callback);
    void abortAllSysInfoGathererNotOfTarget(const SessionIdentity& session,
                                            const LastingUserDescriptions& descriptions, const Failure& callback);

    // Files the task under its session, after those already there, and announces the change.
    void addTask(const SmartPtr<Task>& task);
    // Removes the entry holding this very task object, and announces it; nothing for null or unknown.
    void eraseTask(const SmartPtr<Task>& task);
    // Aborts every task without a callback, then forgets tasks, creators and parent; announces nothing.
    void clear();

    void setParent(QWidget* parent) { mParent = parent; }
    QWidget* parent() const { return mParent; }

private:
    static void abortJoined(const Tasks& tasks, const Failure& callback);
    // Calls the creator with the list's repository first, or refuses the job without one.
    template <class Creator, class... Args> void start(const Creator& creator, const char* job, const Args&... args);
    // A job without creator: the failure gets melko_NotImplemented on a later turn, or, without
    // a failure callback, the refusal is logged.
    static void refuse(const char* job, const Failure& failure = Failure());

    // Keyed by the session identity's text; entries of one session stay in the order filed.
    std::multimap<SessionIdentity, SmartPtr<Task>> mTasks;
    QWidget* mParent = nullptr;
    // One per kind of job, in the order of the hooks; empty until set.
    struct Creators {
        FileManagerCreator fileManager;
        LedronaCreator ledrona;
        CreateReportCreator createReport;
        FileTransferCreator upload;
        FileTransferCreator download;
        SystemInfoCreator systemInfo;
        UserSessionCreator installRemoteHost;
        UserSessionCreator tlxActivation;
        ZAV_ActivationCreator zavActivation;
        ToolExecutionCreator toolExecution;
        DiagnosisExecutionCreator diagnosis;
        DiagnosisAttachCreator diagnosisAttach;
        ConsoleAccessCreator consoleAccess;
        UserAccessCreator userAccess;
    } mCreators;
};

} // namespace application::dm
