#include "domainmodel/session/TaskList.h"

#include "delegate/SyncCallbacks.h"
#include "domainmodel/user/LastingUserDescriptions.h"

#include <algorithm>
#include <iterator>

namespace application::dm {

namespace {

using Tasks = TaskList::Tasks;

template <class Keep> Tasks kept(const Tasks& tasks, const Keep& keep)
{
    Tasks result;
    std::copy_if(tasks.begin(), tasks.end(), std::back_inserter(result), keep);
    return result;
}

Tasks aimedAt(const Tasks& tasks, const UserIdentity& user)
{
    return kept(tasks, [&user](const SmartPtr<Task>& task) { return task->targetUser() == user; });
}

Tasks notAimedAtAnyOf(const Tasks& tasks, const LastingUserDescriptions& descriptions)
{
    return kept(tasks, [&descriptions](const SmartPtr<Task>& task) {
        return !descriptions.contains(task->targetUser());
    });
}

void append(Tasks& to, const Tasks& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace

TaskList::~TaskList()
{
    disconnect_all();
}

void TaskList::onShutdownBegin()
{
    clear();
    DomainObjectTraits::onShutdownBegin();
}

// Queries ---------------------------------------------------------------------------------------

TaskList::Tasks TaskList::getTasks(const std::string& kind) const
{
    Tasks result;
    for (const auto& entry : mTasks)
        if (entry.second->taskType() == kind)
            result.push_back(entry.second);
    return result;
}

TaskList::Tasks TaskList::getTasks(const std::string& kind, const SessionIdentity& session) const
{
    Tasks result;
    const auto [first, last] = mTasks.equal_range(session);
    for (auto entry = first; entry != last; ++entry)
        if (entry->second->taskType() == kind)
            result.push_back(entry->second);
    return result;
}

TaskList::Tasks TaskList::getTasks(const std::string& kind, const SessionIdentity& session,
                                   const UserIdentity& user) const
{
    return aimedAt(getTasks(kind, session), user);
}

uint32_t TaskList::numOfTasks(const std::string& kind) const
{
    return static_cast<uint32_t>(getTasks(kind).size());
}

uint32_t TaskList::numOfTasks(const std::string& kind, const SessionIdentity& session) const
{
    return static_cast<uint32_t>(getTasks(kind, session).size());
}

uint32_t TaskList::numOfTasks(const std::string& kind, const SessionIdentity& session, const UserIdentity& user) const
{
    return static_cast<uint32_t>(getTasks(kind, session, user).size());
}

bool TaskList::hasTasksOf(const std::string& kind) const
{
    return numOfTasks(kind) != 0;
}

bool TaskList::hasTasksOf(const std::string& kind, const SessionIdentity& session) const
{
    return numOfTasks(kind, session) != 0;
}

bool TaskList::hasTasksOf(const std::string& kind, const SessionIdentity& session, const UserIdentity& user) const
{
    return numOfTasks(kind, session, user) != 0;
}

TaskList::Tasks TaskList::getFileReleatedTasksOf(const SessionIdentity& session) const
{
    Tasks result = getTasks(Task::cUpload, session);
    append(result, getTasks(Task::cDownload, session));
    append(result, getTasks(Task::cFileManager, session));
    return result;
}

bool TaskList::hasActiveFileTransfers() const
{
    return hasTasksOf(Task::cDownload) || hasTasksOf(Task::cUpload) || hasTasksOf(Task::cFileManager);
}

bool TaskList::hasActiveFileTransfers(const SessionIdentity& session) const
{
    return !getFileReleatedTasksOf(session).empty();
}

bool TaskList::hasActiveFileTransfers(const SessionIdentity& session, const UserIdentity& user) const
{
    return hasTasksOf(Task::cDownload, session, user) || hasTasksOf(Task::cUpload, session, user) ||
           hasTasksOf(Task::cFileManager, session, user);
}

// Aborts ----------------------------------------------------------------------------------------

void TaskList::abortAllFileTransfers(const Failure& callback)
{
    Tasks tasks = getTasks(Task::cUpload);
    append(tasks, getTasks(Task::cDownload));
    append(tasks, getTasks(Task::cFileManager));
    abortJoined(tasks, callback);
}

void TaskList::abortAllFileTransfers(const SessionIdentity& session, const Failure& callback)
{
    abortJoined(getFileReleatedTasksOf(session), callback);
}

void TaskList::abortAllFileTransfersOfTarget(const SessionIdentity& session, const UserIdentity& user,
                                             const Failure& callback)
{
    abortJoined(aimedAt(getFileReleatedTasksOf(session), user), callback);
}

void TaskList::abortAllFileTransfersNotOfTarget(const SessionIdentity& session,
                                                const LastingUserDescriptions& descriptions, const Failure& callback)
{
    abortJoined(notAimedAtAnyOf(getFileReleatedTasksOf(session), descriptions), callback);
}

void TaskList::abortAllSysInfoGatherer(const SessionIdentity& session, const Failure& callback)
{
    abortJoined(getTasks(Task::cSystemInformation, session), callback);
}

void TaskList::abortAllSysInfoGatherer(const SessionIdentity& session, const UserIdentity& user,
                                       const Failure& callback)
{
    abortAllSysInfoGathererOfTarget(session, user, callback);
}

void TaskList::abortAllSysInfoGathererOfTarget(const SessionIdentity& session, const UserIdentity& user,
                                               const Failure& callback)
{
    abortJoined(getTasks(Task::cSystemInformation, session, user), callback);
}

void TaskList::abortAllSysInfoGathererNotOfTarget(const SessionIdentity& session,
                                                  const LastingUserDescriptions& descriptions, const Failure& callback)
{
    abortJoined(notAimedAtAnyOf(getTasks(Task::cSystemInformation, session), descriptions), callback);
}

// The tasks are held by the caller's list until every abort has been asked, so a task that
// erases itself meanwhile stays alive. The joiner answers on a later turn even without tasks.
void TaskList::abortJoined(const Tasks& tasks, const Failure& callback)
{
    const hx::delegate::SyncCallbacks::Success allStopped = [callback] {
        if (!callback.empty())
            callback(hx::NoError);
    };
    SmartPtr<hx::delegate::SyncCallbacks> joiner(new hx::delegate::SyncCallbacks(allStopped, callback));
    for (const SmartPtr<Task>& task : tasks)
        task->abort(joiner->bindErrorOnly());
    joiner->triggerUpdate();
}

// Upkeep ----------------------------------------------------------------------------------------

void TaskList::addTask(const SmartPtr<Task>& task)
{
    mTasks.emplace(task->sessionIdentity(), task);
    notifyChange();
}

void TaskList::eraseTask(const SmartPtr<Task>& task)
{
    if (!task)
        return;
    const auto [first, last] = mTasks.equal_range(task->sessionIdentity());
    const auto held = std::find_if(first, last, [&task](const auto& entry) { return entry.second == task; });
    if (held == last)
        return;
    mTasks.erase(held);
    notifyChange();
}

void TaskList::clear()
{
    Tasks running;
    for (const auto& entry : mTasks)
        running.push_back(entry.second);
    for (const SmartPtr<Task>& task : running)
        task->abort(Task::Result());
    mTasks.clear();
    mCreators = Creators();
    mParent = nullptr;
}

} // namespace application::dm
