#pragma once
// One HTTP or file request at a time through libcurl, with the SSH network's local SOCKS5
// proxy as the way out for everything that is not a local file. The whole answer is collected
// in memory (at most cMaxBody bytes) and handed to the write callback in one piece after the
// transfer; a transfer that stalls is aborted, and requests can be cancelled one by one or all
// at once.
//
// Threads: doRequest blocks its calling thread for the transfer, and the callbacks run there;
// cancelRequest and cancelAllRequests from any thread. A process-wide count of living request
// objects lets the serialization layer wait for them at its release.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "smart_ptr/SmartPtr.h"
#include "transport/CurlInterface.h"
#include "transport/Url.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace sl {

class HTTPRequest : public hx::delegate::CallBack, public hx::smart_ptr::Obj {
public:
    using WriteCallback = size_t (*)(const void* data, size_t size, size_t count, void* user);
    using ProgressCallback = int (*)(double total, double done, void* user);

    static constexpr uint32_t cMaxBody = 64u * 1024 * 1024;

    // The SOCKS5 address falls back on the process-wide manager's dynamic forward address when
    // the given one is not a valid address.
    HTTPRequest(const std::string& name, CurlInterface::CurlInterfaceType curlType, const Url& socks5);
    // Takes over the post data (released with array delete).
    HTTPRequest(const std::string& name, CurlInterface::CurlInterfaceType curlType, const std::string& url,
                const std::string& userAgent, char* postData, size_t postLength, WriteCallback write,
                void* writeUser, ProgressCallback progress, void* progressUser);
    ~HTTPRequest() override;

    void setUserAgent(const std::string& agent) { mUserAgent = agent; }
    void setPreparedGetRequestLine(const std::string& line) { mPreparedGetRequestLine = line; }
    void setPollingTimeoutSeconds(int seconds) { mPollingTimeoutSeconds = seconds; }
    void setWriteCallback(WriteCallback write) { mWrite = write; }
    void setWriteUser(void* user) { mWriteUser = user; }
    void setProgressCallback(ProgressCallback progress) { mProgress = progress; }
    void setProgressUser(void* user) { mProgressUser = user; }
    void setPostData(const void* data, size_t length);
    void clearHeaders() { mHeaders.clear(); }
    // hx_IsNoFile for a text ending in "/" or "\" (the URL is still set).
    hx::ErrorID setURL(const std::string& url);
    static Url makeFileUrlAbsolute(const Url& url);
    // Splits at every run of CR and LF; an empty text or one that begins with a line break adds
    // an empty line first.
    void addRequestHeader(const std::string& text);
    const std::list<std::string>& headers() const { return mHeaders; }
    const Url& url() const { return mUrl; }

    hx::ErrorID doRequest();
    hx::ErrorID doDownload() { return doRequest(); }
    // Hands the collected body to the write callback in one call, then reports final progress.
    void ForwardDownloadToCallback();

    bool isSocks5_ProxyConfigured() const { return mSocks5.isValidAddress(); }
    bool isMissingSshNetwork();
    void cancelRequest(hx::ErrorID) { mCancelled = true; }
    static hx::ErrorID curl2HxErrorCode(CURLcode code);

    static void cancelAllRequests() { cancelAllRequestsIsRequested = true; }
    static int32_t getLivingRequestCount() { return gLivingHttpRequests.load(); }
    // True once no request lives; false, with a log line, after the given time.
    static bool waitForPendingRequests(int milliseconds);

    static std::atomic<bool> cancelAllRequestsIsRequested;

private:
    static size_t collect(char* data, size_t size, size_t count, void* self);
    static int progress(void* self, curl_off_t downloadTotal, curl_off_t downloadDone, curl_off_t, curl_off_t);
    bool stalled(uint64_t done);
    void release(curl_slist* headers);

    static std::atomic<int32_t> gLivingHttpRequests;
    static std::atomic<uint32_t> gRequestSequence;

    std::string mName;
    Url mUrl;
    Url mSocks5;
    std::string mUserAgent;
    std::vector<char> mPostData;
    std::string mPreparedGetRequestLine;
    std::list<std::string> mHeaders;
    WriteCallback mWrite = nullptr;
    void* mWriteUser = nullptr;
    ProgressCallback mProgress = nullptr;
    void* mProgressUser = nullptr;
    std::string mBody;
    bool mBodyTooLong = false;
    SmartPtr<CurlInterface> mCurl;
    int mPollingTimeoutSeconds = 20;
    uint64_t mStallSince = 0;
    uint64_t mStallDone = 0;
    std::atomic<bool> mCancelled{false};
    CurlInterface::CurlInterfaceType mCurlType;
};

} // namespace sl
