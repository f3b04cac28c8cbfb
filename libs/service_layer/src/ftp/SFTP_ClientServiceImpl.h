#pragma once
// The SFTP client service. Every transfer gets its own local port forwarding to the server,
// then its own connection and a job on the process-wide pool, which reports through the
// order's callbacks on that pool thread; a forwarding that becomes ready after shutdown began
// starts nothing. The shutdown asks the running transfers to stop before their next chunk and
// waits up to 5 s for them, so that none outlives the service; each stopped one fails with
// sl_ObjectIsFinishing, its connection torn down first; one still stuck in a blocking call when
// the wait is over ends in its own time and reports nothing. The external client's files are kept in
// the user's home folder; the general settings are written when the service is created, with
// the server connection's SOCKS5 proxy of that moment, and renewed when a later request meets
// another proxy.

#include "ftp/ExternalClientConfiguration.h"
#include "ftp/RunningTransfers.h"
#include "ftp/SFTP_ClientService.h"
#include "network/PortRedirectionService.h"

#include <memory>

namespace service {

class SFTP_ClientServiceImpl : public SFTP_ClientService {
public:
    SFTP_ClientServiceImpl();

    void onCreationDone() override;
    void onShutdownBegin() override;
    bool createConfigFile(const sl::Url_w_SSH_Auth& server, const std::string& text) override;
    // Registers the host key the address carries in the external client's known hosts.
    bool registerServerForAuth(const sl::Url_w_SSH_Auth& server);

    void uploadFiles(const sl::Url_w_SSH_Auth& server, const QString& remoteDirectory,
                     const std::vector<std::string>& localPaths, const SuccessCallback& onSuccess,
                     const FailureCallback& onFailure, const FileProgressCallback& onFileProgress,
                     const ByteProgressCallback& onByteProgress) override;
    void downloadFiles(const sl::Url_w_SSH_Auth& server, const QString& localDirectory,
                       const std::vector<std::string>& remotePaths, const SuccessCallback& onSuccess,
                       const FailureCallback& onFailure, const FileProgressCallback& onFileProgress,
                       const ByteProgressCallback& onByteProgress) override;

private:
    using Order = std::shared_ptr<const TransferInformation>;
    using Job = boost::function<void(const sl::Url&)>;
    using Transfers = std::shared_ptr<ftp::RunningTransfers>;

    SmartPtr<PortRedirectionService> redirectService() const;
    void startTransfer(bool upload, const Order& order);
    void onPortForwarded(const sl::Url& local, const Job& job);
    static void runTransfer(bool upload, const sl::Url& local, const Order& order, const Transfers& transfers);
    static void postResult(hx::ErrorID result, const Order& order);

    // The server connection's SOCKS5 proxy now; empty without a network service.
    sl::Url currentSocks5() const;

    ExternalClientConfiguration mExternalClient;
    // Outlives the service in the jobs that have not ended.
    const Transfers mTransfers = std::make_shared<ftp::RunningTransfers>();
};

} // namespace service
