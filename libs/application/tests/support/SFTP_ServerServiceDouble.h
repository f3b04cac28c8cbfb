#pragma once
// An SFTP server service for the tests of its users: it runs no program, announces the address
// and fingerprint the test gives it (empty until then) and offers only the local paths it is
// told of. Main thread only.

#include "file_transfer/SFTP_ServerService.h"

#include <map>

namespace service {

class SFTP_ServerServiceDouble : public SFTP_ServerService {
public:
    sl::Url sftpServerUrl() const override { return mUrl; }
    std::string fingerPrint() const override { return mFingerPrint; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    std::string convertLocalInFTPPath(const std::string& path) const override;

    // Takes the address and the fingerprint and announces a change.
    void announce(const sl::Url& url, const std::string& fingerPrint);
    // Offers the local path under the SFTP path from now on; announces nothing, as the
    // server's exported roots are no part of its state.
    void offer(const std::string& localPath, const std::string& ftpPath) { mOffered[localPath] = ftpPath; }

private:
    sl::Url mUrl;
    std::string mFingerPrint;
    std::map<std::string, std::string> mOffered;
};

} // namespace service
