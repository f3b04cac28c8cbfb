/*
 * Turns each store, delete or ACL request into two steps: the server signs a URL for the
 * operation, then an HTTP request goes to that URL. The upload methods first read the whole
 * content into memory, so a bad file fails before the network is touched. An upload chains two
 * such rounds, the object and then its ACL, through callbacks built before the first one starts.
 * Bound callbacks hold the service by smart pointer and carry the request's data, so requests can
 * overlap without sharing state. Final outcomes of the HTTP step are posted, not called in place.
 */
#include "s3/S3Service.h"

#include "s3/S3Signing.h"
#include "s3/StallWatch.h"

#include "auth/ServerCall.h"
#include "io/Path.h"
#include "io/unix/RegularFile.h"
#include "log/FullLog.h"
#include "middleware/common/NetworkErrorMapping.h"
#include "network/WebAccessService.h"
#include "service/NetworkConnectionService.h"
#include "threading/Posting.h"
#include "tools/TextEncoding.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QNetworkReply>

#include <fcntl.h>
#include <unistd.h>

namespace service {

namespace {

// These strings go to the server as they stand: the first is the RPC method, the others name the
// operation inside its params.
const std::string cSignRequest = "s3::sign_request";
const std::string cPutObject = "putObject";
const std::string cPutObjectAcl = "putObjectAcl";
const std::string cDeleteObject = "deleteObject";
using s3::signingParams;

void postToCurrent(const boost::function<void()>& call)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox(call));
}

// Also used for failures found before a public method returns, so the caller's failure callback
// does not run inside its own call.
void postS3Failure(const S3Service::Failed& failed, hx::ErrorID error)
{
    postToCurrent([failed, error] { failed(error); });
}

} // namespace

void S3Service::onCreationDone()
{
    Service::onCreationDone();
    if (!getRpcService())
        return;
    // A change of the RPC service is passed on as a change of this service, so listeners here need
    // not know the RPC service.
    mRpc->getChangeEvent().connect(this, &S3Service::notifyChange, hx::threading::currentThreadInfo());
    mRpc->notifyChange();
}

void S3Service::onShutdownBegin()
{
    // Cuts the event connections before the base class shuts down, so a late RPC change no longer
    // reaches this object.
    disconnect_all();
    Service::onShutdownBegin();
}

// The first successful lookup is kept; while the lookup yields nothing, the next call tries again.
const SmartPtr<RpcService>& S3Service::getRpcService()
{
    if (!mRpc)
        mRpc = instance<RpcService>();
    return mRpc;
}

SmartPtr<WebAccessService> S3Service::accessService() const
{
    return instance<WebAccessService>();
}

std::string S3Service::bucket() const
{
    const auto connection = instance<NetworkConnectionService>();
    return connection ? connection->getS3BucketName() : std::string();
}

// Upload and removal both derive the key here, so they reach the same object. Another derivation
// would leave the avatars already stored out of reach.
std::string S3Service::s3ObjectKeyFromAvatarId(const std::string& avatarId) const
{
    return hx::basic_service::getMD5HashAsHex(avatarId);
}

void S3Service::removeImage(const std::string& avatarId, const Result& result)
{
    deleteObject(bucket(), s3ObjectKeyFromAvatarId(avatarId), result);
}

// The key is used unchanged, so for a file stored by uploadBinary it is the bare file name,
// without its folder.
void S3Service::removeBinary(const std::string& key, const Result& result)
{
    deleteObject(bucket(), key, result);
}

void S3Service::uploadImage(const std::string& avatarId, const std::string& imagePath, const QSize& targetSize,
                            const Done& done, const Failed& failed, const Progress& progress)
{
    QByteArray bytes;
    const hx::ErrorID error = getDataBytesFromImage(imagePath, targetSize, bytes);
    if (error != hx::NoError)
        return postS3Failure(failed, error);
    upload(bucket(), s3ObjectKeyFromAvatarId(avatarId), cPublicRead, bytes, done, failed, progress);
}

void S3Service::uploadBinary(const std::string&, const hx::io::Path& path, const Done& done, const Failed& failed,
                             const Progress& progress)
{
    QByteArray bytes;
    const hx::ErrorID error = getDataBytesFromBinary(path, bytes);
    if (error != hx::NoError)
        return postS3Failure(failed, error);
    upload(bucket(), path.GetFile(), cPublicRead, bytes, done, failed, progress);
}

hx::ErrorID S3Service::getDataBytesFromImage(const std::string& imagePath, const QSize& targetSize,
                                             QByteArray& bytes) const
{
    QImageReader reader(QString::fromStdString(imagePath));
    // The file's content decides the format, so a PNG named photo.jpg still loads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return hx::hx_CouldNotReadFile;
    // An empty target size scales to no image, which encodes to no bytes: an empty object
    // would replace the avatar.
    const QImage scaled = image.scaled(targetSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The PNG is written through the buffer straight into the caller's array. With a target of
    // 100x100, a 400x200 image becomes 100x50, and a 50x25 image is enlarged to 100x50 too.
    QBuffer buffer(&bytes);
    if (scaled.isNull() || !buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "PNG"))
        return hx::hx_CouldNotReadFile;
    return hx::NoError;
}

hx::ErrorID S3Service::getDataBytesFromBinary(const hx::io::Path& path, QByteArray& bytes) const
{
    // Only a regular file is read: the open of a pipe would wait for a writer for good.
    const int fd = hx::io::openRegularFollowingLinks(path.GetCanonicalPath(), O_RDONLY);
    QFile file;
    // Once this open succeeds, the QFile owns the descriptor and closes it when it goes out of
    // scope.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // Reached with a valid descriptor only when QFile did not take it over, so it has to be
        // closed by hand.
        if (fd >= 0)
            ::close(fd);
        return hx::hx_CouldNotOpenFile;
    }
    bytes = file.readAll();
    // A file larger than one QByteArray holds reads as no bytes and no error, and one cut short
    // while it is read as fewer than its size: neither is stored in place of the file.
    const bool whole = bytes.size() >= file.size();
    // An empty file passes, since 0 bytes read match a size of 0, and is stored as an empty
    // object.
    return file.error() == QFileDevice::NoError && whole ? hx::NoError : hx::hx_CouldNotReadFile;
}

// The callbacks are defined in reverse order of running: sign, put, set the ACL and, only if that
// fails, delete. A failure in signing or sending the object goes straight to failed with no
// deletion.
void S3Service::upload(const std::string& bucket, const std::string& key, const std::string& acl,
                       const QByteArray& bytes, const Done& done, const Failed& failed, const Progress& progress)
{
    SmartPtr<S3Service> self(this);
    // An object that keeps the store's default ACL is not what was asked for: it goes again,
    // and the caller hears the ACL step's failure once the deletion has ended either way.
    const Failed aclFailed = [self, bucket, key, failed](hx::ErrorID error) {
        // The deletion's own result is dropped, so the caller gets the ACL error even when the
        // deletion fails as well.
        self->deleteObject(bucket, key, [failed, error](hx::ErrorID) { failed(error); });
    };
    const Done setAcl = [self, bucket, key, acl, done, aclFailed] {
        self->setACL4Object(bucket, key, acl, done, aclFailed);
    };
    sign(signingParams(cPutObject, {{"Bucket", bucket}, {"Key", key}}),
         [self, bytes, setAcl, failed, progress](const std::string& url) {
             self->onSignedPutObjectUrlReceived(url, bytes, setAcl, failed, progress);
         },
         failed);
}

void S3Service::setACL4Object(const std::string& bucket, const std::string& key, const std::string& acl,
                              const Done& done, const Failed& failed)
{
    SmartPtr<S3Service> self(this);
    // The signature covers one operation only, so the ACL step needs a URL of its own.
    sign(signingParams(cPutObjectAcl, {{"ACL", acl}, {"Bucket", bucket}, {"Key", key}}),
         [self, done, failed](const std::string& url) { self->onSignedPutUrlReceived(url, done, failed); }, failed);
}

void S3Service::deleteObject(const std::string& bucket, const std::string& key, const Result& result)
{
    SmartPtr<S3Service> self(this);
    // Folds both outcomes into the single result callback: success arrives as NoError, while the
    // same callback serves as the failure handler of each step.
    const Done succeeded = [result] { result(hx::NoError); };
    sign(signingParams(cDeleteObject, {{"Bucket", bucket}, {"Key", key}}),
         [self, succeeded, result](const std::string& url) { self->onSignedDeleteUrlReceived(url, succeeded, result); },
         result);
}

void S3Service::sign(const std::string& params, const boost::function<void(const std::string&)>& next,
                     const Failed& failed)
{
    // An answer that is not an array beginning with a text fails the request instead of leaving
    // its caller waiting.
    callServer(getRpcService(), cSignRequest, params, s3::signedUrlDecoder(next, failed), failed);
}

// An empty return means the failure has already been posted; callers just stop, and reporting it
// again would call failed twice.
SmartPtr<WebAccessService> S3Service::prepareRequest(const std::string& url, const Failed& failed,
                                                    QNetworkRequest& request) const
{
    request = createRequest(url);
    if (!s3::isSendable(request)) {
        // The URL carries the signature: it is not written to the log.
        hx::FullLog(hx::LogError) << "a signed URL that is not an https URL is refused";
        postS3Failure(failed, hx::hx_WrongFormat);
        return {};
    }
    const auto web = accessService();
    if (!web)
        postS3Failure(failed, hx::sl_NotConnectedToServer);
    return web;
}

QNetworkRequest S3Service::createRequest(const std::string& signedUrl) const
{
    return s3::signedRequest(signedUrl);
}

void S3Service::onSignedPutObjectUrlReceived(const std::string& url, const QByteArray& bytes, const Done& next,
                                             const Failed& failed, const Progress& progress)
{
    QNetworkRequest request;
    const auto web = prepareRequest(url, failed, request);
    if (!web)
        return;
    QNetworkReply* reply = web->put(request, bytes);
    // Progress is called directly from the reply's signal, unlike the final outcome, which is
    // posted.
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [progress](qint64 sent, qint64 total) { progress(sent, total); }, Qt::DirectConnection);
    connectDefaultSignals(reply, failed, next);
}

void S3Service::onSignedPutUrlReceived(const std::string& url, const Done& done, const Failed& failed)
{
    QNetworkRequest request;
    // The body is empty because the ACL was already named in the params that were signed.
    if (const auto web = prepareRequest(url, failed, request))
        connectDefaultSignals(web->put(request, QByteArray()), failed, done);
}

void S3Service::onSignedDeleteUrlReceived(const std::string& url, const Done& done, const Failed& failed)
{
    QNetworkRequest request;
    if (const auto web = prepareRequest(url, failed, request))
        connectDefaultSignals(web->deleteResource(request), failed, done);
}

// Takes over the reply: exactly one of failed and done is posted for it, and it is then released.
void S3Service::connectDefaultSignals(QNetworkReply* reply, const Failed& failed, const Done& done)
{
    // A stalled reply is aborted, which raises errorOccurred with OperationCanceledError; the
    // handler below turns that into sl_TimeOut.
    s3::abortWhenStalled(reply, mBounds);
    QObject::connect(reply, &QNetworkReply::errorOccurred, reply,
                     [failed](QNetworkReply::NetworkError qtError) {
                         const hx::ErrorID error = s3::replyFailure(qtError);
                         hx::FullLog(hx::LogError) << "sent error: " << error;
                         postS3Failure(failed, error);
                     },
                     Qt::DirectConnection);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, done] {
                         // Qt emits finished after an error too, so without this check a failed
                         // request would also report success.
                         if (reply->error() == QNetworkReply::NoError)
                             postToCurrent(done);
                         // Runs for success and failure alike. Deletion is deferred because the
                         // reply is still emitting this signal.
                         reply->deleteLater();
                     },
                     Qt::DirectConnection);
}

} // namespace service
