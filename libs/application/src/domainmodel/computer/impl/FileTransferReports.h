#pragma once
// The SFTP server's file transfers as the local computer reports them: each start and end
// becomes an event of the session log, and the transfers under way are counted, so that the
// views can ask before the customer leaves. The server names its signals from this computer's
// side, the log from the supporter's: a download from here is the supporter's upload. A
// closed client connection ends every transfer without a log event; the count never drops
// below 0. Main thread only; the server's signals are delivered to the thread that connects
// them.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/session/LogEventService.h"
#include "file_transfer/SFTP_ServerService.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace application::dm {

class FileTransferReports : public hx::delegate::CallBack {
public:
    // The name of this computer's user as the log shows it.
    using DisplayName = boost::function<std::string()>;
    // Called whenever the count changed.
    using Changed = boost::function<void()>;

    FileTransferReports(const DisplayName& displayName, const Changed& changed);
    ~FileTransferReports() override;

    // Keeps the log-event service and connects to the server's transfer signals.
    void configureLogging(const SmartPtr<LogEventService>& log, const SmartPtr<::service::SFTP_ServerService>& sftp);

    void onDownloadStart(const std::string& path);
    void onUploadStart(const std::string& path);
    void onTransferFinished(const std::string& path, hx::ErrorID error);
    // The server connection changed: no transfer can still run.
    void clearTransfers();

    bool hasActiveFileTransfers() const { return mActiveTransfers > 0; }
    int32_t activeFileTransfers() const { return mActiveTransfers; }

private:
    std::string displayName() const;
    void raise(LogID id, const std::vector<std::string>& parameters);
    void setCount(int32_t count);

    DisplayName mDisplayName;
    Changed mChanged;
    SmartPtr<LogEventService> mLog;
    int32_t mActiveTransfers = 0;
};

} // namespace application::dm
