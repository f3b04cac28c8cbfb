#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "service/private/UpdateBase.h"

#include "FuncAndLine.h"
#include "deflate/MemUnZip.h"
#include "deflate/Zip.h"
#include "io/Path.h"
#include "io/unix/OthersWrites.h"
#include "log/FullLog.h"
#include "log/LogTiming.h"
#include "log/PrintableText.h"
#include "mem/MemoryAtomList.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"
#include "middleware/common/NetworkErrorMapping.h"
#include "threading/Posting.h"
#include "transport/Url.h"

#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace service {

namespace {

constexpr const char* kLogSite = "update/private/UpdateBase";
// The download's marks and records keep fixed lines, so a log reader finds each by the same
// place whatever this file's layout.
constexpr int kDownloadStartLine = 104;
constexpr int kNetworkErrorLine = 145;
constexpr int kUnwritableFileLine = 159;

// Every address a download fetches, a redirection's too, gets the start mark of downloadArchive.
void markDownloadStart(const std::string& address)
{
    hx::addLogTiming("UPDATE_COMPONENTS", "", 0,
                     MakeMSVCLikeFuncAndLine("void service::UpdateBase::downloadArchive()", kDownloadStartLine) +
                         " - start downloadItem '" + address + "'");
}

bool isSuccessStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
}

bool announcesMoreThan(QNetworkReply* reply, qint64 bytes)
{
    return reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > bytes;
}

// One address whether or not it spells the https port: the address of a cancel comes parsed,
// with the scheme's own port filled in, while the download's may name none.
bool sameAddress(const QUrl& a, const QUrl& b)
{
    constexpr int cHttpsPort = 443;
    return a.port(cHttpsPort) == b.port(cHttpsPort) && a.adjusted(QUrl::RemovePort) == b.adjusted(QUrl::RemovePort);
}

QUrl redirectionTarget(QNetworkReply* reply)
{
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    return target.isEmpty() ? target : reply->url().resolved(target);
}

} // namespace

struct UpdateBase::Download {
    ~Download() { stopTimeOut(); }
    void stopTimeOut()
    {
        if (timeOut != 0)
            hx::time::TimeOutTimer::stop(timeOut);
        timeOut = 0;
    }
    // Opens the file for the body. A link at its name is refused: the file would be written
    // where the link leads, which may lie outside the folder. The archive is kept and unpacked
    // again later, so nobody else may write to it, whatever the umask.
    bool openFile()
    {
        makeFolderAgain();
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return false;
        file = std::make_unique<QSaveFile>(QString::fromStdString(target));
        return file->open(QIODevice::WriteOnly) && hx::io::withholdWritesOfOthers(file->handle());
    }
    // Another client that filed its own download of the archive meanwhile removed the folder,
    // which looked empty to it (the file has no name until it is whole): it is made again.
    void makeFolderAgain() const { hx::io::CreatePath(folder, false); }

    // The address asked for, by which a cancel finds the download also after a redirection.
    QUrl address;
    // Where a file goes; empty for a document, which is kept in memory.
    std::string folder;
    // The file it goes to, named after the address asked for also when a redirection served it.
    std::string target;
    DownloadResultCallback onResult;
    UpdateCallback onFailure;
    ProgressCallback onProgress;
    int redirectionsLeft = WebAccessService::cMaxRedirections;
    // The reply under way; null once the network manager has deleted it.
    QPointer<QNetworkReply> reply;
    // Opened with the first bytes of the body; takes its final name on commit.
    std::unique_ptr<QSaveFile> file;
    std::string body;
    bool unwritable = false;
    // Why the download was aborted, reported in place of the reply's own error.
    hx::ErrorID abortReason = hx::NoError;
    long timeOut = 0;
    // When the last bytes of a file came (the process clock), or its request went out.
    uint64_t lastBytesMs = 0;
};

// Hands calls from pool threads to the receiver's thread while the receiver stands. A call
// queued before the close is dropped by Qt when the receiver goes; none is queued after it.
class UpdateBase::ReturnPath {
public:
    explicit ReturnPath(QObject* receiver) : mReceiver(receiver) {}

    void post(const std::function<void()>& call)
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mReceiver)
            QMetaObject::invokeMethod(mReceiver, call, Qt::QueuedConnection);
    }
    void close()
    {
        std::lock_guard<std::mutex> guard(mLock);
        mReceiver = nullptr;
    }

private:
    std::mutex mLock;
    QObject* mReceiver;
};

UpdateBase::UpdateBase()
    : mReceiver(std::make_unique<QObject>()), mReturnPath(std::make_shared<ReturnPath>(mReceiver.get()))
{
}

UpdateBase::~UpdateBase()
{
    mReturnPath->close();
    // The time-outs first: once stopped, none of them posts to the receiver any more.
    for (const auto& [reply, download] : mPendingReplies)
        download->stopTimeOut();
    mReceiver.reset();
    for (const auto& [reply, download] : mPendingReplies)
        if (download->reply) {
            download->reply->abort();
            download->reply->deleteLater();
        }
}

SmartPtr<WebAccessService> UpdateBase::networkAccessService() const
{
    return mRepository ? mRepository->instance<WebAccessService>() : SmartPtr<WebAccessService>();
}

QUrl UpdateBase::makeFileUrlAbsolute(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::TolerantMode);
    if (url.scheme() == "file" && !url.path().isEmpty())
        return QUrl::fromLocalFile(QDir::cleanPath(QDir::current().absoluteFilePath(url.path())));
    if (url.scheme() == "https" && url.isValid() && !url.host().isEmpty())
        return url;
    return QUrl();
}

hx::ErrorID UpdateBase::tryUnzip(std::string& bytes)
{
    if (!hx::deflate::isZipContainer(bytes))
        return hx::NoError;
    hx::deflate::MemUnZip memory(bytes);
    void* archive = unzOpen2("fromMemory", &memory);
    if (archive == nullptr)
        return static_cast<hx::ErrorID>(UNZ_BADZIPFILE);
    hx::mem::MemoryAtomList entry;
    int code = unzGoToFirstFile(archive);
    if (code == UNZ_OK)
        code = hx::deflate::unzipFile(entry, archive);
    unzClose(archive);
    if (code == 0) {
        std::string first;
        entry.peek(first);
        bytes.swap(first);
    }
    return static_cast<hx::ErrorID>(code);
}

std::string UpdateBase::downloadName(const std::string& address)
{
    // The path's last part ends where a query or a fragment begins; when a "/" in those comes
    // later, the name is their tail and has no path part.
    const size_t start = address.rfind('/') + 1;
    const size_t end = std::max(start, std::min(address.find_first_of("?#"), address.size()));
    const QByteArray file = QByteArray::fromPercentEncoding(QByteArray::fromStdString(address.substr(start, end - start)));
    const std::string name = file.toStdString() + address.substr(end);
    // Escapes that are no UTF-8 would each read as the replacement character to the path code.
    const bool text = QString::fromUtf8(file).toUtf8() == file;
    const bool separated = file.contains('/') || file.contains('\\') || file.contains('\0');
    return name.empty() || name == "." || name == ".." || separated || !text ? std::string() : name;
}

std::string UpdateBase::createTargetFileName(const std::string& address, const std::string& folder)
{
    const std::string name = downloadName(address);
    if (name.empty())
        return std::string();
    const std::string canonical = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(folder)))
                                      .toStdString();
    return canonical + (canonical.back() == '/' ? "" : "/") + name;
}

void UpdateBase::getUpdateInfoDoc(const std::string& address, const DownloadResultCallback& onResult,
                                  const UpdateCallback& onFailure)
{
    const QUrl url = makeFileUrlAbsolute(address);
    if (!url.isValid()) {
        onFailure(hx::hx_WrongParameter);
        return;
    }
    auto download = std::make_shared<Download>();
    download->address = url;
    download->onResult = onResult;
    download->onFailure = onFailure;
    startTimeOut(download, cDocumentTimeOutMs);
    request(url, download);
}

void UpdateBase::startTimeOut(const std::shared_ptr<Download>& download, int timeoutMs)
{
    QObject* receiver = mReceiver.get();
    const std::weak_ptr<Download> watched = download;
    // Fires on the timer thread and hands over to the receiver's thread; the receiver outlives
    // the time-out, which the destructor stops first.
    download->timeOut = hx::time::TimeOutTimer::start(
        timeoutMs,
        [this, receiver, watched] {
            QMetaObject::invokeMethod(
                receiver,
                [this, watched] {
                    if (const std::shared_ptr<Download> late = watched.lock())
                        onTimeOut(late);
                },
                Qt::QueuedConnection);
        },
        download->folder.empty() ? "update document fetch" : "update archive stall");
}

// A document has its time as a whole. A file's is counted from its last bytes: a large archive
// takes as long as its line needs, one whose bytes stop ends. The time-out is armed again for
// the rest instead of at every arrival of bytes.
void UpdateBase::onTimeOut(const std::shared_ptr<Download>& download)
{
    download->timeOut = 0;
    if (!download->reply)
        return;
    const uint64_t idleMs = hx::time::time_ms() - download->lastBytesMs;
    if (download->folder.empty() || idleMs >= uint64_t(cStallTimeOutMs))
        abort(download->reply, hx::sl_TimeOut);
    else
        startTimeOut(download, cStallTimeOutMs - static_cast<int>(idleMs));
}

void UpdateBase::downloadArchive(const std::string& folder, const std::string& address,
                                 const DownloadResultCallback& onResult, const UpdateCallback& onFailure,
                                 const ProgressCallback& onProgress)
{
    markDownloadStart(address);
    const QUrl url = makeFileUrlAbsolute(address);
    const std::string target = createTargetFileName(address, folder);
    if (!url.isValid() || target.empty()) {
        onFailure(hx::hx_WrongParameter);
        return;
    }
    const hx::ErrorID created = hx::io::CreatePath(folder, false);
    if (created != hx::NoError) {
        onFailure(created);
        return;
    }
    auto download = std::make_shared<Download>();
    download->address = url;
    download->folder = folder;
    download->target = target;
    download->onResult = onResult;
    download->onFailure = onFailure;
    download->onProgress = onProgress;
    // An answer whose body stops after its header would hold the update service's queue for good.
    startTimeOut(download, cStallTimeOutMs);
    request(url, download);
}

void UpdateBase::request(const QUrl& url, const std::shared_ptr<Download>& download)
{
    SmartPtr<WebAccessService> web = networkAccessService();
    if (!web) {
        download->onFailure(hx::hx_WrongParameter);
        return;
    }
    QNetworkRequest request(url);
    QNetworkReply* reply = web->getFresh(request);
    download->lastBytesMs = hx::time::time_ms();
    mPendingReplies[reply] = download;
    download->reply = reply;
    Download* state = download.get();
    QObject::connect(reply, &QNetworkReply::downloadProgress, mReceiver.get(),
                     [state](qint64 received, qint64 total) {
                         if (state->onProgress)
                             state->onProgress(received, total);
                     },
                     Qt::DirectConnection);
    QObject::connect(reply, &QIODevice::readyRead, mReceiver.get(),
                     [this, reply, state] { onReadyRead(reply, *state); }, Qt::DirectConnection);
    QObject::connect(reply, &QNetworkReply::finished, mReceiver.get(),
                     [this, reply] { onDownloadFinished(reply, getMelkoErrorId(reply->error())); },
                     Qt::DirectConnection);
}

void UpdateBase::onReadyRead(QNetworkReply* reply, Download& download)
{
    if (download.unwritable || reply->error() != QNetworkReply::NoError || !isSuccessStatus(reply) ||
        !redirectionTarget(reply).isEmpty())
        return;
    if (download.folder.empty())
        keepInMemory(reply, download);
    else
        writeToFile(reply, download);
}

void UpdateBase::keepInMemory(QNetworkReply* reply, Download& download)
{
    const QByteArray bytes = reply->readAll();
    if (download.body.size() + static_cast<size_t>(bytes.size()) > WebAccessService::cMaxDownloadBytes) {
        download.unwritable = true;
        abort(reply, hx::sl_DataContentError);
        return;
    }
    download.body.append(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void UpdateBase::writeToFile(QNetworkReply* reply, Download& download)
{
    download.lastBytesMs = hx::time::time_ms();
    const qint64 written = download.file ? download.file->pos() : 0;
    if (announcesMoreThan(reply, cMaxArchiveBytes) || written + reply->bytesAvailable() > cMaxArchiveBytes) {
        download.unwritable = true;
        abort(reply, hx::sl_DataContentError);
        return;
    }
    // A file that cannot be made, or a disk that takes no more of it (full, over quota), ends the
    // download: the rest of the answer would gather in memory unread, and one with more to come
    // would wait out its stall time.
    if (!download.file && !download.openFile()) {
        stopUnwritable(reply, download);
        return;
    }
    const QByteArray bytes = reply->readAll();
    if (download.file->write(bytes) != bytes.size())
        stopUnwritable(reply, download);
}

void UpdateBase::stopUnwritable(QNetworkReply* reply, Download& download)
{
    download.unwritable = true;
    abort(reply, hx::hx_CouldNotWriteFile);
}

void UpdateBase::onDownloadFinished(QNetworkReply* reply, hx::ErrorID error)
{
    const auto pending = mPendingReplies.find(reply);
    if (pending == mPendingReplies.end())
        return;
    const std::shared_ptr<Download> download = pending->second;
    mPendingReplies.erase(pending);
    // A reply ended here after an abort it ignored must not reach the state it leaves behind.
    QObject::disconnect(reply, nullptr, mReceiver.get(), nullptr);
    reply->deleteLater();
    // A download ended for its file fails as a file that could not be written, not as the network.
    if (download->unwritable && download->abortReason == hx::hx_CouldNotWriteFile) {
        complete(reply, *download);
        return;
    }
    if (download->abortReason != hx::NoError)
        error = download->abortReason;
    else if (WebAccessService::headerCameTooLate(reply))
        error = hx::sl_DataContentError;
    if (error != hx::NoError) {
        hx::FullLog(hx::LogError).site(kLogSite, kNetworkErrorLine)
            << "network error downloading '" << reply->url().toString().toStdString() << "' due to " << error;
        download->onFailure(error);
    } else if (!redirectionTarget(reply).isEmpty()) {
        redirect(reply, download);
    } else {
        complete(reply, *download);
    }
}

void UpdateBase::redirect(QNetworkReply* reply, const std::shared_ptr<Download>& download)
{
    const QUrl target = redirectionTarget(reply);
    if (target.scheme() != "https")
        download->onFailure(getMelkoErrorId(QNetworkReply::ProtocolUnknownError));
    else if (download->redirectionsLeft <= 0)
        download->onFailure(getMelkoErrorId(QNetworkReply::TooManyRedirectsError));
    else {
        markDownloadStart(target.toString().toStdString());
        --download->redirectionsLeft;
        request(target, download);
    }
}

void UpdateBase::complete(QNetworkReply* reply, Download& download)
{
    onReadyRead(reply, download);
    if (download.folder.empty()) {
        completeDocument(download);
        return;
    }
    // An empty body still makes its (empty) file.
    if (!download.file && !download.unwritable)
        download.unwritable = !download.openFile();
    // It may also have gone after the file was opened.
    if (!download.unwritable)
        download.makeFolderAgain();
    const std::string& path = download.target;
    // The flush before the commit: Qt's commit drops the error of its own last flush and would
    // put a file cut short in place.
    if (download.unwritable || !download.file->flush() || !download.file->commit()) {
        // The file is named after the address, which an update's description gives.
        hx::FullLog(hx::LogError).site(kLogSite, kUnwritableFileLine)
            << "could not created file for downloaded content: " << hx::printableText(path);
        download.onFailure(hx::hx_CouldNotWriteFile);
        return;
    }
    download.onResult(path);
}

void UpdateBase::completeDocument(Download& download)
{
    download.stopTimeOut();
    if (download.unwritable) {
        download.onFailure(hx::sl_DataContentError);
        return;
    }
    std::string bytes;
    bytes.swap(download.body);
    // An archive is taken as raw bytes: its zero bytes would cut the text conversion short.
    const bool archive = hx::deflate::isZipContainer(bytes);
    const hx::ErrorID e = tryUnzip(bytes);
    if (e != hx::NoError)
        download.onFailure(e);
    else
        download.onResult(archive ? bytes : WebAccessService::ByteArray(bytes.begin(), bytes.end()).toStdString());
}

void UpdateBase::cancelUpdate()
{
    while (!mPendingReplies.empty())
        abort(mPendingReplies.begin()->first, hx::hx_UserCanceldAction);
    for (auto& [id, job] : mRunningJobs)
        job.cancelled = true;
}

void UpdateBase::cancelUpdate(const sl::Url& address)
{
    const QUrl url = makeFileUrlAbsolute(address.toString());
    for (const auto& [reply, download] : mPendingReplies)
        if (sameAddress(download->address, url)) {
            abort(reply, hx::hx_UserCanceldAction);
            return;
        }
    for (auto& [id, job] : mRunningJobs)
        if (sameAddress(job.address, url) && !job.cancelled) {
            job.cancelled = true;
            return;
        }
}

void UpdateBase::runOffThread(const std::string& address, const Job& job, const UpdateCallback& then)
{
    const uint64_t id = ++mLastJob;
    mRunningJobs[id] = RunningJob{makeFileUrlAbsolute(address), then};
    const std::shared_ptr<ReturnPath> home = mReturnPath;
    // The continuation stays here: only the job's plain values and its code cross threads.
    hx::threading::post2pool(hx::delegate::makeFunctorBox([this, id, job, home] {
        const hx::ErrorID code = job();
        home->post([this, id, code] { onJobDone(id, code); });
    }));
}

void UpdateBase::onJobDone(uint64_t id, hx::ErrorID code)
{
    // Taken out first: the answer may start the next request, and its jobs.
    const RunningJob finished = mRunningJobs.extract(id).mapped();
    finished.then(finished.cancelled ? hx::hx_UserCanceldAction : code);
}

void UpdateBase::abort(QNetworkReply* reply, hx::ErrorID reason)
{
    const auto pending = mPendingReplies.find(reply);
    if (pending == mPendingReplies.end())
        return;
    pending->second->abortReason = reason;
    if (SmartPtr<WebAccessService> web = networkAccessService())
        web->abortReply(reply);
    // A kind of reply that does not end when closed is ended here, so the callers' loops end.
    if (mPendingReplies.count(reply) != 0)
        reply->abort();
    if (mPendingReplies.count(reply) != 0)
        onDownloadFinished(reply, reason);
}

} // namespace service
