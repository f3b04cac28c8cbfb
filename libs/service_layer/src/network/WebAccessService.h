#pragma once
// The HTTP client of the services and the user interface: one network manager with the memory
// cache and the proxy factory (every request through the server connection's SOCKS5 port), and
// a download that delivers a whole body or an error code. Redirections are followed to http and
// https targets only, never from https to http, at most cMaxRedirections, relative ones resolved
// against the request. A download's body is capped while it arrives: one that grows beyond its
// cap (cMaxDownloadBytes unless the caller names a smaller one) is aborted and fails with
// sl_DataContentError, as does an answer whose header has not come whole within
// cMaxHeaderWaitMs of the request. TLS trusts the system's authorities and those of the file
// SSL_CERT_FILE names.
// Registered as "WebAccessService"; lives on the thread that runs the Qt event loop, where its
// callbacks run too.

#include "service/Service.h"

#include "ErrorID.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

class QAuthenticator;
class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;

namespace service {

class NetworkMemoryCache;

class WebAccessService : public Service {
public:
    static constexpr const char* cTypeName = "WebAccessService";
    static constexpr int cMaxRedirections = 10;
    static constexpr qint64 cMaxDownloadBytes = qint64(16) << 20;
    // Twice the server handshake's whole download time: a server that answers at all has sent
    // its header long before.
    static constexpr int cMaxHeaderWaitMs = 30000;

    class ByteArray : public std::vector<char> {
    public:
        using std::vector<char>::vector;
        // The bytes up to the first zero byte, with invalid UTF-8 replaced by U+FFFD.
        std::string toStdString() const;
    };
    class ByteArrayPtr : public boost::shared_ptr<ByteArray> {
    public:
        using boost::shared_ptr<ByteArray>::shared_ptr;
        static ByteArrayPtr createFromStdString(const std::string& text);
    };

    using OnSuccess = boost::function<void(ByteArrayPtr)>;
    using OnFailure = boost::function<void(hx::ErrorID)>;
    using AuthenticationHandler = boost::function<void(QNetworkReply*, QAuthenticator*)>;

    WebAccessService();
    ~WebAccessService() override;

    void onCreationDone() override;
    void set(const AuthenticationHandler& handler) { mAuthenticationHandler = handler; }

    // The gets ask for the body unencoded ("Accept-Encoding: identity") and never inflate one
    // that comes encoded all the same, so that every cap counts the bytes on the wire. Their
    // replies are aborted when the answer's header has not come whole within cMaxHeaderWaitMs
    // (headerCameTooLate tells it from other aborts).
    // Prefer the cache and store the response; the request object is changed.
    QNetworkReply* get(QNetworkRequest& request);
    QNetworkReply* get(QNetworkRequest& request, unsigned long ageMicroseconds);
    // Always from the network and never stored: for large bodies that are read as they arrive.
    QNetworkReply* getFresh(QNetworkRequest& request);
    // The URL's next stored response may be served for that long; 0 changes nothing.
    void setAgeToRequestInCache(unsigned long ageMicroseconds, QNetworkRequest& request);
    // The whole body, or an error code (100568 for an invalid URL, before this returns). An age
    // of 0 always asks the network and stores nothing.
    void download(const QUrl& url, unsigned long ageSeconds, const OnSuccess& onSuccess, const OnFailure& onFailure);
    // The same with a cap of maxBytes for the body (at most cMaxDownloadBytes).
    virtual void downloadAtMost(const QUrl& url, unsigned long ageSeconds, qint64 maxBytes, const OnSuccess& onSuccess,
                                const OnFailure& onFailure);
    void abortReply(QNetworkReply* reply);
    // Whether a get's reply was aborted as its answer's header took too long.
    static bool headerCameTooLate(const QNetworkReply* reply);

    QNetworkReply* post(const QNetworkRequest& request, QIODevice* data);
    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& data);
    QNetworkReply* post(const QNetworkRequest& request, QHttpMultiPart* multiPart);
    QNetworkReply* put(const QNetworkRequest& request, QIODevice* data);
    QNetworkReply* put(const QNetworkRequest& request, const QByteArray& data);
    QNetworkReply* put(const QNetworkRequest& request, QHttpMultiPart* multiPart);
    QNetworkReply* deleteResource(const QNetworkRequest& request);
    QNetworkReply* sendCustomRequest(const QNetworkRequest& request, const QByteArray& verb, QIODevice* data);

    NetworkMemoryCache* cache() const { return mCache; }

private:
    struct Download {
        unsigned long ageSeconds;
        qint64 maxBytes;
        OnSuccess onSuccess;
        OnFailure onFailure;
    };

    void download(const QUrl& url, const Download& download, int redirectionsLeft);
    void onDownloadFinished(QNetworkReply* reply, const Download& download, int redirectionsLeft, bool oversized);
    static QNetworkReply* withBoundedHeaderWait(QNetworkReply* reply);
    void onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);

    std::unique_ptr<QNetworkAccessManager> mManager;
    NetworkMemoryCache* mCache; // the manager's child
    AuthenticationHandler mAuthenticationHandler;
};

} // namespace service
