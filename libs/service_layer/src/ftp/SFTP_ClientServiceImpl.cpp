#include "ftp/SFTP_ClientServiceImpl.h"

#include "ftp/SftpConnection.h"
#include "ftp/SftpTransfer.h"
#include "io/Path.h"
#include "service/NetworkConnectionService.h"
#include "threading/Posting.h"

#include <boost/bind/bind.hpp>

#include <chrono>
#include <memory>

namespace service {
namespace {

constexpr std::chrono::milliseconds cStopWait(5000);

} // namespace

SFTP_ClientServiceImpl::SFTP_ClientServiceImpl()
    : mExternalClient(hx::io::Path::mUserDirectory, hx::io::Path::mDesktopDirectory)
{
}

void SFTP_ClientServiceImpl::onCreationDone()
{
    // A failure here is tried again by the first createConfigFile.
    mExternalClient.createFileZillaXmlFile(currentSocks5());
    SFTP_ClientService::onCreationDone();
}

// Forwardings that become ready from now on start nothing, and running transfers end at their
// next chunk. A chunk takes well under the wait even on a slow line; a transfer stuck in a
// blocking call past it is left to its own time-out, and its end reaches no callback.
void SFTP_ClientServiceImpl::onShutdownBegin()
{
    disconnect_all();
    mTransfers->stop(cStopWait);
    SFTP_ClientService::onShutdownBegin();
}

bool SFTP_ClientServiceImpl::createConfigFile(const sl::Url_w_SSH_Auth& server, const std::string&)
{
    return mExternalClient.createConfigFile(server, currentSocks5());
}

bool SFTP_ClientServiceImpl::registerServerForAuth(const sl::Url_w_SSH_Auth& server)
{
    return mExternalClient.registerServerForAuth(server);
}

sl::Url SFTP_ClientServiceImpl::currentSocks5() const
{
    const auto network = instance<NetworkConnectionService>();
    return network ? network->localSocks5_IP() : sl::Url();
}

void SFTP_ClientServiceImpl::uploadFiles(const sl::Url_w_SSH_Auth& server, const QString& remoteDirectory,
                                         const std::vector<std::string>& localPaths, const SuccessCallback& onSuccess,
                                         const FailureCallback& onFailure, const FileProgressCallback& onFileProgress,
                                         const ByteProgressCallback& onByteProgress)
{
    startTransfer(true, std::make_shared<const TransferInformation>(TransferInformation{
                            server, remoteDirectory, localPaths, onSuccess, onFailure, onFileProgress, onByteProgress}));
}

void SFTP_ClientServiceImpl::downloadFiles(const sl::Url_w_SSH_Auth& server, const QString& localDirectory,
                                           const std::vector<std::string>& remotePaths,
                                           const SuccessCallback& onSuccess, const FailureCallback& onFailure,
                                           const FileProgressCallback& onFileProgress,
                                           const ByteProgressCallback& onByteProgress)
{
    startTransfer(false, std::make_shared<const TransferInformation>(TransferInformation{
                             server, localDirectory, remotePaths, onSuccess, onFailure, onFileProgress, onByteProgress}));
}

SmartPtr<PortRedirectionService> SFTP_ClientServiceImpl::redirectService() const
{
    return instance<PortRedirectionService>();
}

// A failed forwarding reaches the order's failure callback from the redirection service.
void SFTP_ClientServiceImpl::startTransfer(bool upload, const Order& order)
{
    const SmartPtr<PortRedirectionService> redirection = redirectService();
    if (!redirection) {
        hx::threading::post2current(hx::delegate::makeFunctorBox([order] { order->onFailure(hx::hx_NotInitialized); }));
        return;
    }
    const Job job =
        boost::bind(&SFTP_ClientServiceImpl::runTransfer, upload, boost::placeholders::_1, order, mTransfers);
    const boost::function<void(const sl::Url&, const Job&)> forwarded =
        hx::delegate::guardedCall(this, &SFTP_ClientServiceImpl::onPortForwarded);
    redirection->addLocalPortForwarding(order->server, boost::bind(forwarded, boost::placeholders::_1, job),
                                        order->onFailure);
}

void SFTP_ClientServiceImpl::onPortForwarded(const sl::Url& local, const Job& job)
{
    hx::threading::post2pool(hx::delegate::makeFunctorBox([local, job] { job(local); }));
}

// The connection is torn down before the job leaves the running ones and before the result is
// posted; a job that begins after the stop connects to nothing. A job the shutdown stopped
// waiting for (stuck in a blocking call) posts nothing when it ends at last, and the reports it
// queued before run without reaching their callbacks: the order's owner has been told the
// service is gone and may be gone itself. They run on this thread once the job has returned,
// when the flag is settled.
void SFTP_ClientServiceImpl::runTransfer(bool upload, const sl::Url& local, const Order& order,
                                         const Transfers& transfers)
{
    hx::ErrorID result = hx::sl_ObjectIsFinishing;
    const auto reportsDelivered = std::make_shared<bool>(true);
    ftp::RunningTransfers::Job job{*transfers};
    if (job) {
        ftp::SftpConnection connection;
        result = connection.open(local, order->server);
        if (!result) {
            ftp::SftpTransfer transfer(connection, *order, transfers->stopRequested(), reportsDelivered);
            result = upload ? transfer.upload() : transfer.download();
        }
    }
    *reportsDelivered = job.end();
    if (*reportsDelivered)
        postResult(result, order);
}

void SFTP_ClientServiceImpl::postResult(hx::ErrorID result, const Order& order)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox([result, order] {
        if (result)
            order->onFailure(result);
        else
            order->onSuccess();
    }));
}

} // namespace service
