#pragma once
// Makes this user's files reachable for a supporter: starts the SFTP server program with this
// installation's host key, asks the port redirection service for a remote forwarding of its
// port and publishes the server-side address and the host key's fingerprint. A start that
// fails is not repeated; a lost or refused forwarding is asked for again at the next change of
// the redirection service. A program that ends after it listened takes both addresses with it
// and is started again, at most cRestartLimit times in the service's life. Before the first
// start it puts right what transfers cut off in an earlier run left on the desktop (an old file
// moved aside goes back to its name; a received file never whole goes). Owner thread only.

#include "file_transfer/SFTP_ServerService.h"
#include "network/PortRedirectionService.h"

#include <memory>

namespace service {

namespace ftp {
class SFTP_Server;
class SftpHostKey;
} // namespace ftp

class SFTP_ServerServiceImpl : public SFTP_ServerService {
public:
    // Bounds the starts of a program that keeps ending once it listens, which would otherwise
    // go on for as long as the client runs.
    static constexpr int cRestartLimit = 3;

    SFTP_ServerServiceImpl();
    ~SFTP_ServerServiceImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    sl::Url sftpServerUrl() const override { return mRemoteUrl; }
    std::string fingerPrint() const override;
    hx::ErrorID lastError() const override { return mLastError; }
    std::string convertLocalInFTPPath(const std::string& path) const override;

    // The address of the server on this computer, with login and password; empty until it
    // listens.
    const sl::Url& localUrl() const { return mLocalUrl; }

private:
    void onHostKeyReady(std::shared_ptr<ftp::SftpHostKey> hostKey, hx::ErrorID error);
    void onServerInitialised(hx::ErrorID error);
    void onServerStarted(hx::ErrorID error);
    void onServerChanged();
    void askForForwarding();
    // Answers to the numbered forwarding request; only the latest counts, and none made for a
    // program that has ended since.
    bool answersLatestRequest(unsigned request) const;
    void onForwardingReady(const sl::Url& url, unsigned request);
    void onForwardingFailed(hx::ErrorID error, unsigned request);
    void onConnectionChange();
    void setLastError(hx::ErrorID error);

    SmartPtr<PortRedirectionService> mPortRedirection;
    std::unique_ptr<ftp::SFTP_Server> mServer;
    sl::Url mLocalUrl;
    sl::Url mRemoteUrl;
    bool mAlive = false;
    bool mShuttingDown = false;
    int mRestarts = 0;
    // The number of the latest forwarding request, also counted on when a program ends.
    unsigned mRequests = 0;
    hx::ErrorID mLastError = hx::NoError;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
};

} // namespace service
