#pragma once
// Stores avatar images and binary files in the server's object store, makes them publicly
// readable and deletes them. The service holds no storage credentials: for every single
// object request it asks the server ("s3::sign_request") for a URL signed for exactly that
// operation, bucket and key, and sends the request there through the web access service. The
// signed URL is used as the server wrote it: only https is accepted, so nothing travels in
// clear. An object whose ACL cannot be set is deleted again, so that no object stays with the
// store's default ACL. Requests keep no state in the service: everything travels in the bound
// continuations. Registered as "S3Service"; lives on the main thread.

#include "ErrorID.h"
#include "s3/S3Signing.h"
#include "service/Service.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QSize>

#include <boost/function.hpp>

#include <string>

class QNetworkReply;

namespace hx::io {
class Path;
}

namespace service {

class RpcService;
class WebAccessService;

class S3Service : public Service {
public:
    static constexpr const char* cTypeName = "S3Service";
    static constexpr const char* cPublicRead = "public-read";
    using Done = boost::function<void()>;
    using Failed = boost::function<void(hx::ErrorID)>;
    using Result = boost::function<void(hx::ErrorID)>;
    // Bytes sent so far and the total.
    using Progress = boost::function<void(long long, long long)>;

    explicit S3Service(const s3::StallBounds& bounds = s3::StallBounds()) : mBounds(bounds) {}

    void onCreationDone() override;
    void onShutdownBegin() override;

    virtual void removeImage(const std::string& avatarId, const Result& result);
    // Scales the image to fit the target size (aspect kept) and stores it as PNG.
    virtual void uploadImage(const std::string& avatarId, const std::string& imagePath, const QSize& targetSize,
                             const Done& done, const Failed& failed, const Progress& progress);
    // Stored under the file's name; the leading text is not used.
    virtual void uploadBinary(const std::string& unused, const hx::io::Path& path, const Done& done,
                              const Failed& failed, const Progress& progress);
    virtual void removeBinary(const std::string& key, const Result& result);
    // Stores the bytes, then sets the ACL; done after both.
    virtual void upload(const std::string& bucket, const std::string& key, const std::string& acl,
                        const QByteArray& bytes, const Done& done, const Failed& failed, const Progress& progress);
    virtual void setACL4Object(const std::string& bucket, const std::string& key, const std::string& acl,
                               const Done& done, const Failed& failed);
    // result receives 0 on success.
    virtual void deleteObject(const std::string& bucket, const std::string& key, const Result& result);
    virtual std::string s3ObjectKeyFromAvatarId(const std::string& avatarId) const;

    hx::ErrorID getDataBytesFromImage(const std::string& imagePath, const QSize& targetSize, QByteArray& bytes) const;
    hx::ErrorID getDataBytesFromBinary(const hx::io::Path& path, QByteArray& bytes) const;
    QNetworkRequest createRequest(const std::string& signedUrl) const;

private:
    // Asks for the signed URL of the operation in params; next receives it, failed any failure.
    void sign(const std::string& params, const boost::function<void(const std::string&)>& next, const Failed& failed);
    void onSignedPutObjectUrlReceived(const std::string& url, const QByteArray& bytes, const Done& next,
                                      const Failed& failed, const Progress& progress);
    void onSignedPutUrlReceived(const std::string& url, const Done& done, const Failed& failed);
    void onSignedDeleteUrlReceived(const std::string& url, const Done& done, const Failed& failed);
    // The web access service and the request to a signed URL; none (failed is told) when the
    // URL is not an https URL or there is no web access.
    SmartPtr<WebAccessService> prepareRequest(const std::string& url, const Failed& failed,
                                              QNetworkRequest& request) const;
    void connectDefaultSignals(QNetworkReply* reply, const Failed& failed, const Done& done);

    const SmartPtr<RpcService>& getRpcService();
    SmartPtr<WebAccessService> accessService() const;
    std::string bucket() const;

    const s3::StallBounds mBounds;
    SmartPtr<RpcService> mRpc;
};

} // namespace service
