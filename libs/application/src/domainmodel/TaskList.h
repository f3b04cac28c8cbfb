#pragma once
// The process's single task list as the user objects need it: it starts the drag-and-drop file
// tasks of a session. A local singleton of the main thread, reached through the repository;
// until the task subsystem exists it is implemented by test doubles only. Answers arrive
// later through the callbacks, never inside the call.

#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/TypedIdentities.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace application::dm {

class TaskList : public DomainObjectTraits<1> {
public:
    using Paths = std::vector<std::string>;
    using Success = boost::function<void(const std::string&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "TaskList"; }
    std::string getType() const override { return type(); }

    // Fetches the files from the user into the folder (empty: the task's own choice).
    virtual void createAndStartFileDownload(const UserIdentity& from, const SessionIdentity& session,
                                            const Paths& files, const std::string& folder, bool flag,
                                            const Success& success, const Failure& failure) = 0;
    // Sends the files to the user's folder (empty: the receiver's choice).
    virtual void createAndStartFileUpload(const UserIdentity& to, const SessionIdentity& session, const Paths& files,
                                          const std::string& folder, bool flag, const Success& success,
                                          const Failure& failure) = 0;
};

} // namespace application::dm
