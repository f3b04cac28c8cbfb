#pragma once
// The copying of one transfer over an open SFTP channel: uploads of local files and trees into
// a remote directory, downloads of remote files and trees into a local directory, with the
// file and byte reports of the transfer order. The totals are measured before the first byte
// moves. The first failure ends the transfer and is its result; a remote listing that fails is
// such a failure, not the listing's end, and so is a local entry that cannot be examined. Trees
// are walked without following links, and their FIFOs, sockets and device files are passed over
// (neither measured nor opened); such an entry named in the order fails its transfer. Remote
// trees are walked at most 64 levels deep; a file goes to a temporary name beside its target, on
// either side, and replaces the file there only when complete, so that a transfer that fails or
// is stopped leaves the file of that name as it was; a file that replaces one keeps its
// permission bits, on either side, and a new downloaded file takes the remote file's under the
// umask; a source cut short while it is read fails its transfer (a grown one, or one put aside
// or removed, arrives as it was read); names a server lists that would lead out of the local
// target are refused. Paths are separated at "/" alone. A stop request ends the transfer before
// its next entry or chunk (of any file, empty ones included) with sl_ObjectIsFinishing, and the
// measuring before its next entry.
// Every request goes through the connection's calls, which watch the server's silence.
// Runs on the transfer's pool thread; every report but the counting ones is queued on that
// thread's call queue, and reaches the order's callbacks only if the flag the transfer is given
// holds when the report runs, after the transfer.

#include "ftp/SFTP_ClientService.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

typedef struct _LIBSSH2_SFTP_ATTRIBUTES LIBSSH2_SFTP_ATTRIBUTES;

namespace service::ftp {

class SftpConnection;

class SftpTransfer {
public:
    static constexpr std::size_t cChunkSize = 102400;
    static constexpr int cMaxDepth = 64;

    SftpTransfer(SftpConnection& connection, const SFTP_ClientService::TransferInformation& order,
                 const std::atomic<bool>& stopRequested, std::shared_ptr<const bool> reportsDelivered);

    hx::ErrorID upload();
    hx::ErrorID download();

    // The local name under which a remote entry is stored: its last path part; empty when that
    // part is no plain name ("", ".", "..", or holding a "/" or NUL).
    static std::string localNameOf(const std::string& remotePath);

private:
    hx::ErrorID uploadSingleEntry(const std::string& localPath, const std::string& remoteDirectory);
    hx::ErrorID uploadDirectory(const std::string& localDirectory, const std::string& remoteDirectory);
    hx::ErrorID uploadFile(const std::string& localPath, const std::string& remoteDirectory);
    hx::ErrorID createRemoteDirectory(const std::string& path);
    uint64_t getDirOrFileSizeLocal(const std::string& path);

    hx::ErrorID downloadSingleEntry(const std::string& remotePath, const std::string& localDirectory);
    hx::ErrorID downloadDirectory(const std::string& localDirectory, const std::string& remoteDirectory,
                                  bool contentsOnly, int depth);
    hx::ErrorID downloadListedEntry(const std::string& remotePath, const LIBSSH2_SFTP_ATTRIBUTES& attributes,
                                    const std::string& localDirectory, int depth);
    hx::ErrorID downloadFile(const std::string& localDirectory, const std::string& remotePath,
                             const LIBSSH2_SFTP_ATTRIBUTES& attributes);
    uint64_t getDirOrFileSizeRemote(const std::string& path);
    uint64_t getDirSizeRemote(const std::string& path, int depth);
    uint64_t getEntrySizeRemote(const std::string& path, const LIBSSH2_SFTP_ATTRIBUTES& attributes, int depth);

    void syncReceivingFolders();

    void reportFile(const std::string& path);
    void countBytes(uint64_t bytes);
    void reportBytes();

    SftpConnection& mConnection;
    const SFTP_ClientService::TransferInformation& mOrder;
    const std::atomic<bool>& mStopRequested;
    std::shared_ptr<const bool> mReportsDelivered;
    uint64_t mFilesDone = 0;
    uint64_t mFilesTotal = 0;
    uint64_t mBytesDone = 0;
    uint64_t mBytesTotal = 0;
    // The local folders that downloaded files took their names in since they were last synced.
    std::set<std::string> mReceivingFolders;
};

} // namespace service::ftp
