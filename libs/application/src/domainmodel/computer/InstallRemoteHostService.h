#pragma once
// Fetches the Rareri-Doza setup through the update service and runs it with administrator
// rights, on the logged-on user's request during a support session: reports the download in
// percent, raises the session's log events for a failed download, a failed start and a
// cancel, and reports the outcome once per fetch to the caller. The in-session view makes it
// as a local singleton, gives it the progress callback and the setup's extra arguments, then
// calls start and offers cancelDownload. A local object of the main thread.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/session/LogEvent.h"
#include "service/private/UpdateService.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace service {
class ExecuteService;
}

namespace application::dm {

class LogEventService;

class InstallRemoteHostService : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    using EntryPoint = ::service::IUpdateComponent::EntryPoint;
    using Success = boost::function<void(const std::string&)>;
    using Result = boost::function<void(hx::ErrorID)>;

    static constexpr unsigned int cSetupWaitMs = 600000;

    static std::string type() { return "InstallRemoteHostService"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // The extra arguments of an installation from a session for the company account: the
    // company's one argument (whatever blanks its name holds) and "/InSessionInstall".
    static std::vector<std::string> inSessionArguments(const std::string& companyName);

    void set(const boost::function<void(int)>& progress) { mProgress = progress; }
    // Follow the setup's own start parameters.
    void set(const std::vector<std::string>& arguments) { mArguments = arguments; }
    void setStopProgressCallback(const boost::function<void()>& stopProgress) { mStopProgress = stopProgress; }
    // Both callbacks must be given; result is called once per request: at its end, at a cancel,
    // or with sl_ConnectionRefused when the next start comes first.
    void start(const Success& success, const Result& result);
    void startDownloadSetup();
    // Reports sl_ConnectionRefused at once; what the cancelled fetch or its setup reports later
    // is dropped.
    void cancelDownload();
    void logEvent(LogID id);

private:
    void onDownloadProgress(uint32_t fetch, long long done, long long total);
    void onSetupDownloadResult(uint32_t fetch, hx::ErrorID error, const std::vector<EntryPoint>& found);
    void onSetupResult(uint32_t fetch, hx::ErrorID error, long processId);
    SmartPtr<::service::ExecuteService> executeService() const;
    bool endedWithFailure(long processId) const;
    void reportProgress(int percent);
    void reportResult(hx::ErrorID error);

    SmartPtr<::service::UpdateService> mUpdateService;
    SmartPtr<LogEventService> mLogEvents;
    boost::function<void(int)> mProgress;
    boost::function<void()> mStopProgress;
    Success mSuccess;
    Result mResult;
    std::vector<std::string> mArguments;
    // The running fetch; results and progress of any other (a cancelled or an earlier one) are dropped.
    uint32_t mFetch = 0;
    // A request was started and has not heard its result yet.
    bool mAnswerOwed = false;
};

} // namespace application::dm
