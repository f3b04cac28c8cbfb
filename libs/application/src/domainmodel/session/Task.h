#pragma once
// A longer job that runs on behalf of a remote-support session (a file transfer, the file
// manager, gathering system information, ...), as the task list sees it: the session it works
// for, the user it is aimed at, its kind, and how to stop it or bring it forward. The code that
// makes a task files it in the task list and erases it again when the task has ended.

#include "ErrorID.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class Task : public hx::smart_ptr::Obj {
public:
    using Result = boost::function<void(hx::ErrorID)>;

    // The kind texts; the double quotes belong to the text.
    static constexpr const char* cFileManager = "\"FileManagerTask\"";
    static constexpr const char* cLedrona = "\"StartLedronaTask\"";
    static constexpr const char* cUpload = "\"DnDFileUploadTransferTask\"";
    static constexpr const char* cDownload = "\"DnDFileDownloadTransferTask\"";
    static constexpr const char* cSystemInformation = "\"SystemInformationTask\"";
    static constexpr const char* cTLX_Activation = "\"TLX_ActivationTask\"";

    ~Task() override = default;

    // The session the task works for; it stays the same while the task is filed.
    virtual SessionIdentity sessionIdentity() const = 0;
    virtual UserIdentity targetUser() const = 0;
    // Stops the task, which reports one code through result (0 when it stopped cleanly) after
    // abort has returned, never inside it; result may be empty.
    virtual void abort(const Result& result) = 0;
    virtual std::string taskType() const = 0;
    // Asked of a running task of a kind that runs once instead of starting a second one.
    virtual void activate() = 0;
};

} // namespace application::dm
