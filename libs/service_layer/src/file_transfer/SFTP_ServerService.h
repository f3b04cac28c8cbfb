#pragma once
// The service that runs the SFTP server program of this login session and makes it reachable
// through the server connection. It announces a change (notifyChange) when its server address
// or its last error changes, and reports the file transfers of its clients on three signals.
// Looked up as "SFTP_ServerService" on the main thread.

#include "ErrorID.h"
#include "delegate/Signals.h"
#include "service/Service.h"
#include "transport/Url.h"

#include <string>

namespace service {

class SFTP_ServerService : public Service {
public:
    static constexpr const char* cTypeName = "SFTP_ServerService";

    // The server-side address of the SFTP server; empty until it listens there.
    virtual sl::Url sftpServerUrl() const = 0;
    // The fingerprint of the SFTP server program's host key.
    virtual std::string fingerPrint() const = 0;
    // The last failure of starting the server or of its forwarding; 0 after a forwarding
    // succeeded.
    virtual hx::ErrorID lastError() const = 0;
    // The local path as the SFTP server offers it; empty when no server runs or it does not
    // export the path's root.
    virtual std::string convertLocalInFTPPath(const std::string& path) const = 0;

    // A client starts to fetch the file at the path from this computer.
    hx::delegate::signal1<const std::string&>& downloadSignal() { return mDownload; }
    // A client starts to put a file at the path on this computer.
    hx::delegate::signal1<const std::string&>& uploadSignal() { return mUpload; }
    // A transfer of the path ended: 0, sl_ConnectionClosed when the client went away, or the
    // failure.
    hx::delegate::signal2<const std::string&, hx::ErrorID>& fileTransferFinishedSignal() { return mFinished; }

private:
    hx::delegate::signal1<const std::string&> mDownload;
    hx::delegate::signal1<const std::string&> mUpload;
    hx::delegate::signal2<const std::string&, hx::ErrorID> mFinished;
};

} // namespace service
