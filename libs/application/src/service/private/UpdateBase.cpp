#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "service/private/UpdateBase.h"

#include "FuncAndLine.h"
#include "deflate/MemUnZip.h"
#include "deflate/Zip.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogTiming.h"
#include "mem/MemoryAtomList.h"
#include "middleware/common/NetworkErrorMapping.h"
#include "transport/Url.h"

#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

#include <stdexcept>

namespace service {

namespace {

constexpr const char* kLogSite = "update/private/UpdateBase";

bool isSuccessStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
}

QUrl redirectionTarget(QNetworkReply* reply)
{
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    return target.isEmpty() ? target : reply->url().resolved(target);
}

} // namespace

struct UpdateBase::Download {
    std::string folder;
    DownloadResultCallback onResult;
    UpdateCallback onFailure;
    ProgressCallback onProgress;
    int redirectionsLeft;
    // The reply under way; null once the network manager has deleted it.
    QPointer<QNetworkReply> reply;
    // Opened with the first bytes of the body; takes its final name on commit.
    std::unique_ptr<QSaveFile> file;
    bool unwritable = false;
};

UpdateBase::UpdateBase() : mReceiver(std::make_unique<QObject>()), mAlive(std::make_shared<UpdateBase*>(this)) {}

UpdateBase::~UpdateBase()
{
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

std::string UpdateBase::createTargetFileName(const QUrl& url, const std::string& folder)
{
    const std::string text = url.toString().toStdString();
    const std::string canonical = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(folder)))
                                      .toStdString();
    return canonical + (canonical.back() == '/' ? "" : "/") + text.substr(text.rfind('/') + 1);
}

void UpdateBase::getUpdateInfoDoc(const std::string& address, const DownloadResultCallback& onResult,
                                  const UpdateCallback& onFailure)
{
    const QUrl url = makeFileUrlAbsolute(address);
    SmartPtr<WebAccessService> web = networkAccessService();
    if (!url.isValid() || !web) {
        onFailure(hx::hx_WrongParameter);
        return;
    }
    const std::weak_ptr<UpdateBase*> alive = mAlive;
    web->download(
        url, 0,
        [alive, onResult, onFailure](WebAccessService::ByteArrayPtr body) {
            if (alive.expired())
                return;
            // The raw bytes: an archive holds zero bytes that the text conversion would cut at.
            std::string bytes(body->begin(), body->end());
            const bool archive = hx::deflate::isZipContainer(bytes);
            const hx::ErrorID e = tryUnzip(bytes);
            if (e != hx::NoError)
                onFailure(e);
            else
                onResult(archive ? bytes : body->toStdString());
        },
        [alive, onFailure](hx::ErrorID e) {
            if (!alive.expired())
                onFailure(e);
        });
}

void UpdateBase::downloadArchive(const std::string& folder, const std::string& address,
                                 const DownloadResultCallback& onResult, const UpdateCallback& onFailure,
                                 const ProgressCallback& onProgress)
{
    hx::addLogTiming("UPDATE_COMPONENTS", "", 0,
                     MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - start downloadItem '" + address +
                         "'");
    const QUrl url = makeFileUrlAbsolute(address);
    if (!url.isValid()) {
        onFailure(hx::hx_WrongParameter);
        return;
    }
    const hx::ErrorID created = hx::io::CreatePath(folder, false);
    if (created != hx::NoError) {
        onFailure(created);
        return;
    }
    request(url, std::make_shared<Download>(
                     Download{folder, onResult, onFailure, onProgress, WebAccessService::cMaxRedirections, {}, {}, false}));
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
    if (!download.file) {
        download.file = std::make_unique<QSaveFile>(
            QString::fromStdString(createTargetFileName(reply->url(), download.folder)));
        if (!download.file->open(QIODevice::WriteOnly)) {
            download.unwritable = true;
            return;
        }
    }
    const QByteArray bytes = reply->readAll();
    if (download.file->write(bytes) != bytes.size())
        download.unwritable = true;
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
    if (error != hx::NoError) {
        hx::FullLog(hx::LogError).site(kLogSite, __LINE__)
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
        hx::addLogTiming("UPDATE_COMPONENTS", "", 0,
                         MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - start downloadItem '" +
                             target.toString().toStdString() + "'");
        --download->redirectionsLeft;
        request(target, download);
    }
}

void UpdateBase::complete(QNetworkReply* reply, Download& download)
{
    onReadyRead(reply, download);
    if (!download.file && !download.unwritable) {
        // An empty body still makes its (empty) file.
        download.file = std::make_unique<QSaveFile>(
            QString::fromStdString(createTargetFileName(reply->url(), download.folder)));
        download.unwritable = !download.file->open(QIODevice::WriteOnly);
    }
    const std::string path = createTargetFileName(reply->url(), download.folder);
    if (download.unwritable || !download.file->commit()) {
        hx::FullLog(hx::LogError).site(kLogSite, __LINE__)
            << "could not created file for downloaded content: " << path;
        download.onFailure(hx::hx_CouldNotWriteFile);
        return;
    }
    download.onResult(path);
}

void UpdateBase::cancelUpdate()
{
    while (!mPendingReplies.empty())
        abort(mPendingReplies.begin()->first);
}

void UpdateBase::cancelUpdate(const sl::Url& address)
{
    const QUrl url = makeFileUrlAbsolute(address.toString());
    for (const auto& [reply, download] : mPendingReplies)
        if (reply->url() == url) {
            abort(reply);
            return;
        }
}

void UpdateBase::abort(QNetworkReply* reply)
{
    if (SmartPtr<WebAccessService> web = networkAccessService())
        web->abortReply(reply);
    // A kind of reply that does not end when closed is ended here, so the loop above ends.
    if (mPendingReplies.count(reply) != 0)
        reply->abort();
    if (mPendingReplies.count(reply) != 0)
        onDownloadFinished(reply, hx::hx_UserCanceldAction);
}

} // namespace service
