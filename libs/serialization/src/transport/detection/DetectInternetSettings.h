#pragma once
// Route and proxy detection: finds how this computer reaches the connection server. Three
// stages in a fixed order: the server's relay over plain TCP, HTTPS and HTTP requests for
// "detect.cgi" without a proxy, and the same requests through the given proxy or one that the
// operating system names. Learns on the way which proxy authentication works.
//
// The connection settings manager makes one object per detection job (create) and calls
// detect and checkRoute on its worker thread; cancel may come from any thread, holds for the
// rest of the job and ends the probe in progress too: a curl transfer at its next progress
// call, the relay check and the wait for a name look-up at their next round. Name look-ups run
// on the thread pool while the worker waits. Every log line is a LogProfile record tagged
// "[DetectionLog]"; proxy passwords are never written.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "transport/CurlInterface.h"
#include "transport/DetectionInterface.h"
#include "transport/OsSpecificDetectInternetSettingsInterface.h"
#include "transport/SocketInterface.h"
#include "transport/detection/Route.h"

#include <atomic>
#include <string>

namespace sl {

class DetectInternetSettings : public hx::delegate::CallBack, public DetectionInterface {
public:
    // Largest probe answer body kept; a longer one fails the probe with sl_DataContentError.
    static constexpr size_t cMaxResponseBody = 64 * 1024;
    // The relay check gives up on a peer that sent this much, or talked this long, without
    // both words of its answer.
    static constexpr size_t cMaxRelayAnswer = 4 * 1024;
    static constexpr uint64_t cMaxRelayMs = 6000;
    // How long the worker waits for a name look-up on the pool (process clock).
    static constexpr uint64_t cResolveWaitMs = 5000;
    // The relay's connection must be writable within this time, and each read round ends
    // after this time without data (process clock).
    static constexpr uint64_t cRelayConnectWaitMs = 800;
    static constexpr uint64_t cRelayRoundWaitMs = 1200;
    // The longest single select of those waits.
    static constexpr uint64_t cSocketWaitSliceMs = 50;
    static const char* const cRelayRequest;

    // One pooled name look-up, shared by the waiting detection and the pool call.
    struct myIPstruct : hx::smart_ptr::Obj {
        std::atomic<bool> mDone{false}; // written last (release), read first (acquire)
        bool mResolved = false;
        std::string mIP;
    };

    // The creator registered by curlInit.
    static SmartPtr<DetectionInterface> create();

    DetectInternetSettings();
    ~DetectInternetSettings() override;

    Route detect(const Route& route) override;
    void cancel() override;
    void checkRoute(Route& route) override;

    Route getCancelledRoute(const Route& route);
    bool checkInternetConnectionState();
    // The three stages; each may clear mode bits of the route it is given.
    Route tryDirectDirectionMode(Route& route);
    Route tryAllDirectDirectionModi(Route& route);
    Route tryAllIndirectDirectionModi(Route& route);
    bool findProxy(const std::string& host, ProxyProperty& proxy);

    static bool doesSupportAuthType(AUTH_TYPE type);
    static bool isInvalidProtocol(URL_SCHEME scheme);

    // Name look-up and the direct relay check.
    bool resolveDNSName(const std::string& host, std::string& address);
    bool checkForDirectConnection(const Route& route, std::string& address);

    // The HTTP probe of detect.cgi: on success the modes hold the one mode that worked.
    hx::ErrorID checkForHTTPConnection(const Url& url, ProxyProperty& proxy, CONNECTION_MODI& modes);
    hx::ErrorID checkHTTPConnectionMode(const std::string& url, ProxyProperty& proxy, CONNECTION_MODI mode,
                                        const std::string& expected);
    hx::ErrorID prepareAndStartCurlRequest(const std::string& url, ProxyProperty& proxy, CONNECTION_MODI mode,
                                           bool useLogin, const std::string& user, const std::string& password,
                                           const std::string& expected);
    void setProxyAuthType(ProxyProperty& proxy, long mask);

    // libcurl's body, header and progress callbacks; the user pointer is the detection object.
    static size_t write_data(char* data, size_t size, size_t count, void* user);
    static size_t write_header(char* data, size_t size, size_t count, void* user);
    // Non-zero, which aborts the transfer, once the detection is cancelled.
    static int transfer_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    const std::string& proxyInfo() const { return mProxyInfo; }

private:
    void hostNameResolver(std::string host, SmartPtr<myIPstruct> record);
    bool readRelayAnswer(int socket);
    // Selects on the socket in the given set (the other is null) until it is ready or limitMs
    // have passed: the answer of the last select.
    int waitForSocket(int fd, ACE_Handle_Set* readable, ACE_Handle_Set* writable, uint64_t limitMs);
    void setSpecialCurlOptions(const std::string& url, const ProxyProperty& proxy, CONNECTION_MODI mode);
    // False when the server certificate cannot be checked (no CA file): the request is not made.
    bool setDefaultCurlOptions(curl_slist*& headers, bool ignoreCertificate, bool secure);
    hx::ErrorID doCurlRequest(const std::string& expected, ProxyProperty& proxy);
    hx::ErrorID judgeAnswer(long code, const std::string& expected, ProxyProperty& proxy);
    bool proxyHungUpBeforeTheLogin(CURLcode code) const;
    bool answeredByAnotherHost(const std::string& url);

    std::string mProxyInfo;
    std::atomic<bool> mCancelled{false};
    SmartPtr<CurlInterface> mCurl;
    SmartPtr<SocketInterface> mSocket;
    SmartPtr<OsSpecificDetectInternetSettingsInterface> mOsSpecific;
    std::string mResponseBody;
    bool mBodyTooLong = false;
    // Of the current request: whether libcurl first asks without the login to learn the scheme,
    // the 407 answers that came, and whether the proxy hung up before it answered the login.
    bool mLoginAfterChallenge = false;
    unsigned mProxyRefusals = 0;
    bool mLoginUnanswered = false;
    // Once-only marks of the header scan; they live as long as this object, so every
    // detection job scans afresh.
    bool agent_done = false;
    bool ntlm_done = false;
    bool keberos_done = false;
    bool negotiate_done = false;
    bool basic_done = false;
    bool via_done = false;
};

// first when it is not 0; else second after the final error rule (0 stays 0).
hx::ErrorID evualateError(hx::ErrorID first, hx::ErrorID second);

} // namespace sl
