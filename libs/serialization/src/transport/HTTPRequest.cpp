#include "transport/HTTPRequest.h"

#include "FuncAndLine.h"
#include "SerializationLifetime.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogTiming.h"
#include "threading/Threads.h"
#include "time/Clock.h"
#include "transport/ConnectionSettingsManager.h"

#include <algorithm>

namespace sl {

std::atomic<bool> HTTPRequest::cancelAllRequestsIsRequested{false};
std::atomic<int32_t> HTTPRequest::gLivingHttpRequests{0};
std::atomic<uint32_t> HTTPRequest::gRequestSequence{0};

namespace {

constexpr const char* cSourcePath = "libs/serialization/src/transport/HTTPRequest";
constexpr const char* cTimingSite = "hx::ErrorID sl::HTTPRequest::doRequest()";
constexpr int cFileType = 3;

Url dynamicForwardAddress()
{
    ConnectionSettingsManager* manager = globalConnectionSettingsManager();
    return manager ? manager->getDynamicForwardAddress() : Url();
}

std::string timingText(int line, const std::string& what)
{
    return MakeMSVCLikeFuncAndLine(cTimingSite, line) + " - " + what;
}

} // namespace

HTTPRequest::HTTPRequest(const std::string& name, CurlInterface::CurlInterfaceType curlType, const Url& socks5)
    : mName(name), mSocks5(socks5.isValidAddress() ? socks5 : dynamicForwardAddress()),
      mUserAgent(ProxyProperty::cDefaultUserAgent), mCurlType(curlType)
{
    ++gLivingHttpRequests;
}

HTTPRequest::HTTPRequest(const std::string& name, CurlInterface::CurlInterfaceType curlType, const std::string& url,
                         const std::string& userAgent, char* postData, size_t postLength, WriteCallback write,
                         void* writeUser, ProgressCallback progress, void* progressUser)
    : mName(name), mSocks5(dynamicForwardAddress()),
      mUserAgent(userAgent.empty() ? ProxyProperty::cDefaultUserAgent : userAgent), mWrite(write),
      mWriteUser(writeUser), mProgress(progress), mProgressUser(progressUser), mCurlType(curlType)
{
    ++gLivingHttpRequests;
    setPostData(postData, postData ? postLength : 0);
    delete[] postData;
    setURL(url);
}

HTTPRequest::~HTTPRequest()
{
    disconnect_all();
    --gLivingHttpRequests;
}

void HTTPRequest::setPostData(const void* data, size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    mPostData.assign(bytes, bytes + (data ? length : 0));
}

hx::ErrorID HTTPRequest::setURL(const std::string& url)
{
    if (!url.empty() && (url.back() == '/' || url.back() == '\\')) {
        mUrl = Url(url);
        return hx::hx_IsNoFile;
    }
    mUrl = makeFileUrlAbsolute(Url(url));
    return hx::NoError;
}

Url HTTPRequest::makeFileUrlAbsolute(const Url& url)
{
    if (url.getScheme() != URL_SCHEME_FILE)
        return url;
    return Url("file://localhost/" + hx::io::Path(url.getPath(), true).GetCanonicalPath());
}

void HTTPRequest::addRequestHeader(const std::string& text)
{
    if (text.empty() || text[0] == '\r' || text[0] == '\n')
        mHeaders.emplace_back();
    size_t at = text.find_first_not_of("\r\n");
    while (at != std::string::npos) {
        const size_t end = text.find_first_of("\r\n", at);
        mHeaders.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? end : text.find_first_not_of("\r\n", end);
    }
}

bool HTTPRequest::isMissingSshNetwork()
{
    if (mUrl.getScheme() == URL_SCHEME_FILE)
        return false;
    // Before any request, a wrapper of this request's own type answers.
    SmartPtr<CurlInterface> wrapper = mCurl ? mCurl : CurlInterface::createCurlWrapper(mCurlType);
    return wrapper && wrapper->needSshNetwork() && !mSocks5.isValidAddress();
}

hx::ErrorID HTTPRequest::doRequest()
{
    const uint32_t sequence = ++gRequestSequence;
    const std::string key = std::to_string(sequence);
    hx::addLogTiming(hx::START_UP_FLASH, "", 1, timingText(__LINE__, "HTTPRequest::doRequest - " + mUrl.toString()));
    hx::addLogTiming("HTTPRequest", key.c_str(), 0, timingText(__LINE__, "HTTPRequest before start"));
    const bool isFile = mUrl.getScheme() == URL_SCHEME_FILE;
    if (mCurlType == 2 && isFile)
        mCurlType = cFileType;
    mCurl = CurlInterface::createCurlWrapper(mCurlType);
    if (!mCurl || !mCurl->CURL_EASY_INIT())
        return hx::sl_GeneralException;
    if (!isFile && mCurl->needSshNetwork() && !mSocks5.isValidAddress()) {
        release(nullptr);
        return hx::sl_SshNetworkNotRunning;
    }
    if (!mPostData.empty()) {
        mCurl->CURL_EASY_SETOPT(CURLOPT_POSTFIELDS, mPostData.data());
        mCurl->CURL_EASY_SETOPT(CURLOPT_POSTFIELDSIZE, static_cast<long>(mPostData.size()));
    }
    std::string target = mUrl.toString();
    if (!mPreparedGetRequestLine.empty())
        target += "?" + mPreparedGetRequestLine;
    const std::string proxy = mSocks5.toStringAsIP();
    mCurl->CURL_EASY_SETOPT(CURLOPT_URL, target.c_str());
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOSIGNAL, 1L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_USERAGENT, mUserAgent.c_str());
    mCurl->CURL_EASY_SETOPT(CURLOPT_FOLLOWLOCATION, 1L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_MAXREDIRS, cMostRedirects);
    mCurl->CURL_EASY_SETOPT(CURLOPT_PROXY, proxy.c_str());
    mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5));
    // Through the server connection or not at all, whatever hosts no_proxy exempts.
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOPROXY, "");
    mBody.clear();
    mBodyTooLong = false;
    mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEFUNCTION, reinterpret_cast<const void*>(&collect));
    mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEDATA, this);
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOPROGRESS, 0L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_XFERINFOFUNCTION, reinterpret_cast<const void*>(&progress));
    mCurl->CURL_EASY_SETOPT(CURLOPT_XFERINFODATA, this);
    curl_slist* headers = nullptr;
    for (const std::string& line : mHeaders)
        headers = mCurl->CURL_SLIST_APPEND(headers, line.c_str());
    if (headers)
        mCurl->CURL_EASY_SETOPT(CURLOPT_HTTPHEADER, headers);
    mCurl->CURL_EASY_SETOPT(CURLOPT_TIMEOUT, static_cast<long>(mPollingTimeoutSeconds));
    mStallSince = 0;
    mStallDone = 0;

    const CURLcode code = mCurl->CURL_EASY_PERFORM();
    hx::addLogTiming("HTTPRequest", key.c_str(), 0, timingText(__LINE__, "HTTPRequest receiving answer"));
    hx::ErrorID result = hx::NoError;
    long responseCode = 0;
    if (code != CURLE_OK) {
        result = mBodyTooLong ? hx::sl_DataContentError : curl2HxErrorCode(code);
    } else if (mCurl->CURL_EASY_GETINFO(CURLINFO_RESPONSE_CODE, &responseCode) != CURLE_OK) {
        result = hx::sl_ConnectionRefused;
    } else if (responseCode == 200 || responseCode == 0) {
        ForwardDownloadToCallback();
    } else {
        result = hx::sl_InvalidServerAddress;
    }
    release(headers);
    return result;
}

void HTTPRequest::release(curl_slist* headers)
{
    mCurl->CURL_EASY_CLEANUP();
    mCurl->CURL_SLIST_FREE_ALL(headers);
    mPostData.clear(); // a later request sends no body unless new post data is set
}

void HTTPRequest::ForwardDownloadToCallback()
{
    const double length = static_cast<double>(mBody.size());
    if (mWrite) {
        const std::vector<char> buffer(mBody.begin(), mBody.end());
        mWrite(buffer.data(), buffer.size(), 1, mWriteUser);
    }
    if (mProgress)
        mProgress(mWrite ? length : 0, mWrite ? length : 0, mProgressUser);
}

size_t HTTPRequest::collect(char* data, size_t size, size_t count, void* self)
{
    auto* request = static_cast<HTTPRequest*>(self);
    const size_t length = size * count;
    if (request->mBody.size() + length > cMaxBody) {
        request->mBodyTooLong = true;
        return 0;
    }
    request->mBody.append(data, length);
    return length;
}

int HTTPRequest::progress(void* self, curl_off_t downloadTotal, curl_off_t downloadDone, curl_off_t, curl_off_t)
{
    auto* request = static_cast<HTTPRequest*>(self);
    if (request->mProgress) {
        const curl_off_t done = std::min(downloadTotal, downloadDone);
        if (downloadTotal > 0 && done > 0 &&
            request->mProgress(static_cast<double>(downloadTotal), static_cast<double>(done), request->mProgressUser) != 0)
            return 1;
    }
    // The bytes that arrived, not the amount capped for the caller: a body of unknown length
    // names no total, and it still keeps the transfer alive.
    if (request->stalled(static_cast<uint64_t>(downloadDone)))
        return 1;
    return cancelAllRequestsIsRequested || request->mCancelled ? 1 : 0;
}

bool HTTPRequest::stalled(uint64_t done)
{
    const uint64_t now = hx::time::time_ms();
    if (mStallSince == 0) {
        mStallSince = now;
        mStallDone = done;
        return false;
    }
    if (mStallDone < done) {
        mStallSince = now;
        mStallDone = done;
        return false;
    }
    const uint64_t limit = mPollingTimeoutSeconds == 0 ? 20000 : uint64_t(mPollingTimeoutSeconds) * 1000 + 5000;
    return now - mStallSince > limit;
}

hx::ErrorID HTTPRequest::curl2HxErrorCode(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return hx::sl_InvalidServerAddress;
    case CURLE_COULDNT_CONNECT:
        return hx::sl_CouldntConnectSshNetworkOrTargetUrl;
    case CURLE_ABORTED_BY_CALLBACK:
        return hx::sl_DisconnectByUser;
    default:
        return hx::sl_ConnectionRefused;
    }
}

bool HTTPRequest::waitForPendingRequests(int milliseconds)
{
    const uint64_t start = hx::time::time_ms();
    do {
        if (gLivingHttpRequests.load() < 1)
            return true;
        hx::threading::SleepEx(10);
    } while (hx::time::time_ms() - start <= static_cast<uint64_t>(milliseconds));
    hx::FullLog(hx::LogProfile).site(cSourcePath, __LINE__) << "Waited more than " << milliseconds << " for "
                                                            << gLivingHttpRequests.load()
                                                            << " pending http requests, giving up!\n";
    return false;
}

} // namespace sl
