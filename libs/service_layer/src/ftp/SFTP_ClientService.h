#pragma once
// Transfers files over SFTP to servers reached through the server connection, and prepares
// the external SFTP client for such a server. Looked up as "SFTP_ClientService".

#include "ErrorID.h"
#include "service/Service.h"
#include "transport/Url_w_SSH_Auth.h"

#include <QString>

#include <boost/function.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace service {

class SFTP_ClientService : public Service {
public:
    static constexpr const char* cTypeName = "SFTP_ClientService";

    enum KindOfProgress : int {
        CountingFiles = 0, // an upload's local entries are being measured: (counted, 0, path)
        TransferringFiles = 1, // a file starts (done, total, path) and ends (done + 1, total, path)
    };

    using SuccessCallback = boost::function<void()>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;
    using FileProgressCallback = boost::function<void(uint64_t, uint64_t, const std::string&, KindOfProgress)>;
    using ByteProgressCallback = boost::function<void(uint64_t, uint64_t)>;

    // One transfer order. The server's address is the target of the port forwarding, its login
    // and passphrase the SSH user and password, its server host key the fingerprint the SFTP
    // server publishes ("ssh-rsa BITS xx:xx:…", MD5). Upload: the entries are local paths and
    // the directory the remote target; download: the entries are remote paths (a trailing "*"
    // stands for a directory's contents) and the directory the local target.
    struct TransferInformation {
        sl::Url_w_SSH_Auth server;
        QString directory;
        std::vector<std::string> entries;
        SuccessCallback onSuccess;
        FailureCallback onFailure;
        FileProgressCallback onFileProgress;
        ByteProgressCallback onByteProgress;
    };

    // Gives the external client the server as a site, its host key and the server
    // connection's proxy; true when the files are in place. The text is not used.
    virtual bool createConfigFile(const sl::Url_w_SSH_Auth& server, const std::string& text) = 0;
    // Both run on a thread of the process-wide pool, which also calls the callbacks: the
    // reports in order, then either onSuccess or onFailure once. All four are required.
    virtual void uploadFiles(const sl::Url_w_SSH_Auth& server, const QString& remoteDirectory,
                             const std::vector<std::string>& localPaths, const SuccessCallback& onSuccess,
                             const FailureCallback& onFailure, const FileProgressCallback& onFileProgress,
                             const ByteProgressCallback& onByteProgress) = 0;
    virtual void downloadFiles(const sl::Url_w_SSH_Auth& server, const QString& localDirectory,
                               const std::vector<std::string>& remotePaths, const SuccessCallback& onSuccess,
                               const FailureCallback& onFailure, const FileProgressCallback& onFileProgress,
                               const ByteProgressCallback& onByteProgress) = 0;
};

} // namespace service
