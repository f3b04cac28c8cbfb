#pragma once
// The download layer that every update component shares: it fetches update descriptions and
// tool configurations as text (the first entry when the body is a ZIP archive) and downloads
// package files into a folder with progress, and keeps the counters that tell whether the
// component has finished all it started. It reaches the network only through the web access
// service of the repository handed to it with set().
//
// Addresses are taken only as https (with the usual certificate checks) or file addresses;
// anything else, plain http included, fails with hx_WrongParameter. Redirections are followed
// to https targets only, at most WebAccessService::cMaxRedirections.
// A file is written as its bytes arrive, under a name of its own in the target folder, and
// takes its final name only once it is complete; a failed download leaves no file, and one
// announced or grown beyond cMaxArchiveBytes fails with sl_DataContentError. A document
// is held in memory up to WebAccessService::cMaxDownloadBytes and ends with sl_TimeOut when it
// has not arrived within cDocumentTimeOutMs of the process clock, and a file download ends with
// sl_TimeOut once no bytes of it came for cStallTimeOutMs, so a stalled server cannot hold the
// update service's queue; cancelUpdate() ends document fetches too.
//
// Runs on the thread of the web access service (the one with the Qt event loop); the reply
// signals are handled while they are emitted. Blocking file work (a package's copy or unpack)
// runs as a job on the thread pool, so that thread's windows keep answering meanwhile. Every
// call reports exactly one outcome unless the component is destroyed first: it then aborts its
// downloads, drops the results of its jobs and calls nothing more.

#include "service/private/UpdateService.h"

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"

#include <QUrl>

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QNetworkReply;
class QObject;

namespace sl {
class Url;
}

namespace service {

class ServiceRepository;
class WebAccessService;

class UpdateBase : public IUpdateComponent {
public:
    // The document text, or the path of the file written.
    using DownloadResultCallback = boost::function<void(const std::string&)>;
    using UpdateCallback = boost::function<void(hx::ErrorID)>;
    // Bytes received so far and the total as the reply reports them (negative while unknown).
    using ProgressCallback = boost::function<void(long long, long long)>;

    static constexpr int cDocumentTimeOutMs = 60000;
    static constexpr int cStallTimeOutMs = 60000;
    // The largest archive without the 64-bit extension (its positions and sizes are 32-bit), as
    // the zip layer writes archives and reads them from memory.
    static constexpr qint64 cMaxArchiveBytes = (qint64(1) << 32) - 1;

    UpdateBase();
    ~UpdateBase() override;

    void set(ServiceRepository* repository) { mRepository = repository; }
    SmartPtr<WebAccessService> networkAccessService() const;

    void getUpdateInfoDoc(const std::string& address, const DownloadResultCallback& onResult,
                          const UpdateCallback& onFailure);
    // Creates the folder with its parents and downloads the address into it; the result is the
    // path of the file, named downloadName(address), also when a redirection served it from
    // another; an address without such a name fails with hx_WrongParameter.
    void downloadArchive(const std::string& folder, const std::string& address, const DownloadResultCallback& onResult,
                         const UpdateCallback& onFailure, const ProgressCallback& onProgress);

    // Aborts every document fetch and file download still under way; a job still running
    // answers hx_UserCanceldAction once it ends.
    void cancelUpdate() override;
    // Aborts the first pending download of that address, else cancels the first running job
    // of that address; other downloads and jobs go on.
    virtual void cancelUpdate(const sl::Url& address);
    virtual void initState() { ++mStarted; }
    bool done() const override { return mStarted != 0 && mStarted == mFinished; }

    // The URL requested for an address: an https address as written, a file address with its
    // path made absolute (below the working folder when relative) and "." and ".." resolved;
    // an invalid URL for any other address.
    static QUrl makeFileUrlAbsolute(const std::string& address);
    // Replaces bytes that begin with the ZIP signature by the archive's first entry; other bytes
    // stay. 0, or the code of the unzip (the bytes then stay as they were).
    static hx::ErrorID tryUnzip(std::string& bytes);
    // The name a download of the address is stored under, which a check for a present download
    // looks for too: everything after the address's last "/", its path part percent-decoded
    // ("a%20b.sh" makes "a b.sh") and a query or fragment as written ("a.zip?sig=a%2Fb"). Empty
    // when that names no single file: "", "." or "..", or a path part that once decoded holds
    // "/", a backslash (a folder's separator to the path code) or a zero byte, or is no UTF-8.
    static std::string downloadName(const std::string& address);
    // The folder, made canonical and ending with "/", followed by the address's downloadName();
    // empty when the address has none.
    static std::string createTargetFileName(const std::string& address, const std::string& folder);

    using Job = boost::function<hx::ErrorID()>;
    // Runs the job on the thread pool and hands its code to then on this component's thread.
    // The job holds plain values only: it may outlive the component, which then drops its
    // result. Cancelling the job's address while it runs answers hx_UserCanceldAction instead.
    void runOffThread(const std::string& address, const Job& job, const UpdateCallback& then);

protected:
    // Operations finished; the derived updater counts them.
    uint32_t mFinished = 0;

private:
    struct Download;
    class ReturnPath;
    struct RunningJob {
        QUrl address;
        UpdateCallback then;
        bool cancelled = false;
    };

    void request(const QUrl& url, const std::shared_ptr<Download>& download);
    void startTimeOut(const std::shared_ptr<Download>& download, int timeoutMs);
    void onTimeOut(const std::shared_ptr<Download>& download);
    void onReadyRead(QNetworkReply* reply, Download& download);
    void keepInMemory(QNetworkReply* reply, Download& download);
    void writeToFile(QNetworkReply* reply, Download& download);
    void stopUnwritable(QNetworkReply* reply, Download& download);
    void onDownloadFinished(QNetworkReply* reply, hx::ErrorID error);
    void redirect(QNetworkReply* reply, const std::shared_ptr<Download>& download);
    void complete(QNetworkReply* reply, Download& download);
    void completeDocument(Download& download);
    void abort(QNetworkReply* reply, hx::ErrorID reason);
    void onJobDone(uint64_t id, hx::ErrorID code);

    uint32_t mStarted = 0;
    std::map<QNetworkReply*, std::shared_ptr<Download>> mPendingReplies;
    ServiceRepository* mRepository = nullptr;
    std::map<uint64_t, RunningJob> mRunningJobs;
    uint64_t mLastJob = 0;
    // The context of every reply connection: dropping it cuts them all.
    std::unique_ptr<QObject> mReceiver;
    // The jobs' way back to the receiver, closed before the receiver goes.
    std::shared_ptr<ReturnPath> mReturnPath;
};

} // namespace service
