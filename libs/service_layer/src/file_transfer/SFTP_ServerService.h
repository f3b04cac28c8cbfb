#pragma once
// The service that runs the SFTP server program of this login session and makes it reachable
// through the server connection. It announces a change (notifyChange) when its server address
// or its last error changes. Looked up as "SFTP_ServerService" on the main thread.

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
    // The local path as the SFTP server offers it; empty when no server runs or it does not
    // export the path's root.
    virtual std::string convertLocalInFTPPath(const std::string& path) const = 0;
};

} // namespace service
