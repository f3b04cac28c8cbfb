#include "tunnel/HttpContext.h"

#include "tunnel/Log.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <vector>

namespace tx {
namespace detail {

// Test seam: lets a test make libcurl refuse a transfer.
CURLMcode (*addEasyHandle)(CURLM*, CURL*) = &curl_multi_add_handle;

} // namespace detail

struct HttpContext::Transfer {
    explicit Transfer(const Request& request) : request(request) { response.body = boost::make_shared<ByteArray>(); }

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Callback callback;
    Request request; // keeps the body alive while libcurl reads it
    Response response;
    bool added = false;
    bool retriedFresh = false;
    std::size_t largestBody = 0;
    bool bodyTooLarge = false;
    CURLcode refusal = CURLE_OK; // set when libcurl would not take the transfer
    // The proxy login methods asked for (a CURLAUTH_* mask, 0 without a login) and the 407
    // answers that came.
    long loginMethods = 0;
    unsigned proxyRefusals = 0;
};

namespace {

// A pooled connection that the peer (a proxy that keeps no connection alive, say) closed just
// as the next request went out fails that request while its body is still being sent. The
// peer then has neither answered nor seen the whole request, so it cannot have acted on it:
// such a request goes once more, on a fresh connection. A request whose body went out whole
// is never repeated, since the peer may have acted on it.
bool diedUnsentOnPooledConnection(CURL* easy, const ByteArray* body, CURLcode result)
{
    if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR)
        return false;
    long connects = -1;
    long headerBytes = -1;
    curl_off_t uploaded = -1;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    const curl_off_t bodySize = body ? static_cast<curl_off_t>(body->size()) : 0;
    return connects == 0 && headerBytes == 0 && uploaded >= 0 && uploaded < bodySize;
}

// The method of those a proxy's 407 offered (a CURLAUTH_* mask) that libcurl picks in Auto,
// when it is Digest or NTLM; 0 for any other: Basic is never Auto's, and Negotiate (which
// libcurl prefers to both) stays libcurl's own choice on every request.
long settledOn(long offered)
{
    if (offered & CURLAUTH_NEGOTIATE)
        return 0;
    if (offered & CURLAUTH_DIGEST)
        return static_cast<long>(CURLAUTH_DIGEST);
    if (offered & CURLAUTH_NTLM)
        return static_cast<long>(CURLAUTH_NTLM);
    return 0;
}

// The peer hung up on the request: the status it answered before is all it said.
bool peerHungUp(CURLcode result)
{
    return result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_PARTIAL_FILE ||
           result == CURLE_GOT_NOTHING;
}

// More 407s than a login of any method takes within one transfer.
constexpr unsigned cMostProxyRefusals = 3;

// The status line of a 407 answer, "HTTP/1.1 407 ...".
bool isProxyRefusal(const char* line, size_t size)
{
    const std::string text(line, size);
    const size_t blank = text.find(' ');
    return text.rfind("HTTP/", 0) == 0 && blank != std::string::npos && text.compare(blank + 1, 3, "407") == 0;
}

} // namespace

// One socket of libcurl's, watched by the loop without owning the descriptor.
struct HttpContext::SocketWatch {
    SocketWatch(boost::asio::io_context& loop, int socket) : descriptor(loop, socket), socket(socket) {}
    ~SocketWatch() { descriptor.release(); } // libcurl closes its own sockets; a second release does nothing

    boost::asio::posix::stream_descriptor descriptor;
    const int socket;
    int wanted = CURL_POLL_NONE;
    bool readArmed = false;
    bool writeArmed = false;
};

namespace {

// An answer's body is reserved whole from its announced length when its first piece arrives, so
// that it is copied once instead of again at every doubling; a length beyond this bound (a peer
// may announce anything) grows as it arrives.
constexpr curl_off_t largestReservedBody = 16 * 1024 * 1024;

// libcurl hands a body to the socket in pieces of its upload buffer (64 KiB unless set) and goes
// back to the loop after each; the loop then waits for the peer's acknowledgement to wake it.
// A buffer the size of the body, within libcurl's bounds, sends it in one go where the socket
// takes it.
constexpr long defaultUploadBuffer = 64 * 1024;
constexpr long largestUploadBuffer = 2 * 1024 * 1024;
// Answers of up to a megabyte arrive in few reads instead of many of libcurl's default 16 KiB.
constexpr long receiveBuffer = 512 * 1024;

// Header names do not depend on case. The comparison maps ASCII letters only: strncasecmp follows
// the process's locale, and under a Turkish one "AUTHORIZATION" would not be "Authorization".
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && std::equal(prefix, prefix + length, text.begin(),
                                                [&lower](char a, char b) { return lower(a) == lower(b); });
}

// U+0080 to U+009F in UTF-8: terminals take some of them for the start of a control sequence.
bool isC1ControlAt(const std::string& text, size_t at)
{
    return static_cast<unsigned char>(text[at]) == 0xc2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
}

void appendEscaped(std::string& text, unsigned char byte)
{
    static const char hex[] = "0123456789abcdef";
    if (byte == '\\')
        text += "\\\\";
    else if (byte == '\r')
        text += "\\r";
    else if (byte == '\t')
        text += "\\t";
    else
        text += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
}

// A trace line as the log shows it: a peer's header line may hold terminal controls or a bare
// CR that rewrites the line on a terminal, so control characters and the backslash are escaped;
// the line's own end (LF, or CR LF) stays, and so do letters beyond ASCII.
std::string printableTraceLine(const std::string& line)
{
    size_t end = line.size();
    if (end > 0 && line[end - 1] == '\n')
        end -= end > 1 && line[end - 2] == '\r' ? 2 : 1;
    std::string shown;
    shown.reserve(line.size());
    for (size_t at = 0; at < end; ++at) {
        const auto byte = static_cast<unsigned char>(line[at]);
        if (isC1ControlAt(line, at)) {
            appendEscaped(shown, byte);
            appendEscaped(shown, static_cast<unsigned char>(line[++at]));
        } else if (byte < 0x20 || byte == 0x7f || byte == '\\') {
            appendEscaped(shown, byte);
        } else {
            shown += line[at];
        }
    }
    return shown + line.substr(end);
}

// Credentials never reach the log: the value of an authorization header line is replaced.
std::string redactCredentials(const char* data, size_t size)
{
    std::string result;
    size_t start = 0;
    const std::string text(data, size);
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (startsWithNoCase(line, "Authorization:") || startsWithNoCase(line, "Proxy-Authorization:"))
            result += line.substr(0, line.find(':') + 1) + " [hidden]\n";
        else
            result += printableTraceLine(line);
        start = end;
    }
    return result;
}

int curl_logging_callback(CURL* /*easy*/, curl_infotype kind, char* data, size_t size, void* /*user*/)
{
    // Payload and TLS records stay out of the log: they carry the tunnel's bytes and key material.
    if (kind == CURLINFO_DATA_IN || kind == CURLINFO_DATA_OUT || kind == CURLINFO_SSL_DATA_IN ||
        kind == CURLINFO_SSL_DATA_OUT)
        return 0;
    TX_LOG(Debug, "Curl : ", redactCredentials(data, size));
    return 0;
}

} // namespace

HttpContext::HttpContext(Context& context)
    : CallableBase(context), multi_(curl_multi_init()), curlTimer_(context.ioService())
{
    CURLM* multi = static_cast<CURLM*>(multi_);
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &HttpContext::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &HttpContext::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
}

HttpContext::~HttpContext()
{
    while (!transfers_.empty()) {
        transfers_.begin()->second->callback.clear();
        finishTransfer(transfers_.begin()->first, CURLE_WRITE_ERROR);
    }
    // The loop lets go of the sockets while libcurl still holds them: the cleanup closes them.
    sockets_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curlTimer_.cancel();
}

int HttpContext::onSocket(void* /*easy*/, int socket, int what, void* self, void* /*watch*/)
{
    static_cast<HttpContext*>(self)->watchSocket(socket, what);
    return 0;
}

int HttpContext::onTimer(void* /*multi*/, long ms, void* self)
{
    auto& context = *static_cast<HttpContext*>(self);
    // Setting the loop's timer costs a system call, on a virtual machine a dear one, and libcurl
    // moves its time-out several times per request. A time-out it drops is left to run out: a
    // time-out action when nothing is due does nothing. One of 0 needs no timer: it goes through
    // the loop, since libcurl must not be re-entered from here.
    if (ms < 0)
        return 0;
    if (ms == 0) {
        boost::asio::post(context.context().ioService(), CheckCall(context, [&context] { context.onTimeout(); }));
        return 0;
    }
    context.curlTimer_.expires_after(std::chrono::milliseconds(ms));
    context.curlTimer_.async_wait(CheckCall(context, [&context](const boost::system::error_code& error) {
        if (!error)
            context.onTimeout();
    }));
    return 0;
}

void HttpContext::watchSocket(int socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        unwatchSocket(socket);
        return;
    }
    std::shared_ptr<SocketWatch>& watch = sockets_[socket];
    if (!watch)
        watch = std::make_shared<SocketWatch>(context().ioService(), socket);
    watch->wanted = what;
    if ((what & CURL_POLL_IN) && !watch->readArmed)
        armWait(watch, false);
    if ((what & CURL_POLL_OUT) && !watch->writeArmed)
        armWait(watch, true);
}

void HttpContext::unwatchSocket(int socket)
{
    const auto found = sockets_.find(socket);
    if (found == sockets_.end())
        return;
    // libcurl may close the socket right after this, and the number may then go to another descriptor:
    // the loop lets go of it now, while the number is still libcurl's, and not when the last holder of
    // the watch drops it. Pending waits end with operation_aborted.
    found->second->descriptor.release();
    sockets_.erase(found);
}

void HttpContext::armWait(const std::shared_ptr<SocketWatch>& watch, bool forWrite)
{
    (forWrite ? watch->writeArmed : watch->readArmed) = true;
    const std::weak_ptr<SocketWatch> weak = watch;
    watch->descriptor.async_wait(
        forWrite ? boost::asio::posix::stream_descriptor::wait_write : boost::asio::posix::stream_descriptor::wait_read,
        CheckCall(*this, [this, weak, forWrite](const boost::system::error_code& error) {
            if (error == boost::asio::error::operation_aborted)
                return;
            onSocketReady(weak, forWrite);
        }));
}

void HttpContext::onSocketReady(const std::weak_ptr<SocketWatch>& weak, bool forWrite)
{
    const std::shared_ptr<SocketWatch> watch = weak.lock();
    if (!watch)
        return;
    (forWrite ? watch->writeArmed : watch->readArmed) = false;
    act(watch->socket, forWrite ? CURL_CSELECT_OUT : CURL_CSELECT_IN);
    // libcurl may have dropped the socket, or handed its number to a new one, meanwhile.
    const auto found = sockets_.find(watch->socket);
    if (found == sockets_.end() || found->second != watch)
        return;
    const int direction = forWrite ? CURL_POLL_OUT : CURL_POLL_IN;
    if ((watch->wanted & direction) && !(forWrite ? watch->writeArmed : watch->readArmed))
        armWait(watch, forWrite);
}

void HttpContext::onTimeout()
{
    act(CURL_SOCKET_TIMEOUT, 0);
}

void HttpContext::act(int socket, int events)
{
    int running = 0;
    curl_multi_socket_action(static_cast<CURLM*>(multi_), socket, events, &running);
    finishDoneTransfers(running);
}

void HttpContext::request(const Request& request, const Callback& callback)
{
    Transfer& transfer = initializeRequest(request);
    transfer.callback = callback;
    const CURLMcode added = detail::addEasyHandle(static_cast<CURLM*>(multi_), transfer.easy);
    if (added == CURLM_OK) {
        transfer.added = true;
        return;
    }
    // A transfer libcurl refused would never complete: it fails at the next poll instead.
    TX_LOG(Warn, "Could not start transfer:", curl_multi_strerror(added));
    transfer.refusal = CURLE_FAILED_INIT;
}

HttpContext::Response HttpContext::requestSync(const Request& request)
{
    Transfer& transfer = initializeRequest(request);
    void* easy = transfer.easy;
    const CURLcode result = curl_easy_perform(transfer.easy);
    return finishTransfer(easy, result)->response;
}

void HttpContext::checkForHandledTransfers()
{
    // The safety net drives every transfer, also one whose socket event went unseen, through
    // the socket interface: curl_multi_perform would move a transfer without telling which
    // socket it then waits on, and its answer would wait for the next round of the net.
    std::vector<std::pair<int, int>> watched;
    for (const auto& [socket, watch] : sockets_)
        watched.emplace_back(socket, watch->wanted);
    act(CURL_SOCKET_TIMEOUT, 0); // runs the transfers that are due, new ones among them
    for (const auto& [socket, wanted] : watched) {
        if (sockets_.count(socket) != 0)
            act(socket, ((wanted & CURL_POLL_IN) ? CURL_CSELECT_IN : 0) | ((wanted & CURL_POLL_OUT) ? CURL_CSELECT_OUT : 0));
    }
    finishRefusedTransfers();
}

void HttpContext::finishDoneTransfers(int runningHandles)
{
    int finished = 0;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi_), &queued)) {
        if (message->msg != CURLMSG_DONE || transfers_.count(message->easy_handle) == 0)
            continue;
        if (retryOnFreshConnection(*transfers_.at(message->easy_handle), message->data.result))
            continue;
        finishTransfer(message->easy_handle, message->data.result);
        ++finished;
    }
    if (finished > 0)
        TX_LOG(Debug, finished, "transfers finished, still", runningHandles, "handles, transfers: ", transfers_.size());
}

bool HttpContext::retryOnFreshConnection(Transfer& transfer, int curlResult)
{
    if (transfer.retriedFresh ||
        !diedUnsentOnPooledConnection(transfer.easy, transfer.request.body.get(), static_cast<CURLcode>(curlResult)))
        return false;
    TX_LOG(Debug, "Pooled connection closed while sending, repeating the request on a fresh connection");
    CURLM* multi = static_cast<CURLM*>(multi_);
    curl_multi_remove_handle(multi, transfer.easy);
    transfer.added = false;
    transfer.retriedFresh = true;
    transfer.response.body->clear();
    curl_easy_setopt(transfer.easy, CURLOPT_FRESH_CONNECT, 1L);
    if (detail::addEasyHandle(multi, transfer.easy) != CURLM_OK)
        return false;
    transfer.added = true;
    return true;
}

void HttpContext::finishRefusedTransfers()
{
    std::vector<void*> refused;
    for (const auto& [easy, transfer] : transfers_) {
        if (transfer->refusal != CURLE_OK)
            refused.push_back(easy);
    }
    for (void* easy : refused) {
        const auto found = transfers_.find(easy);
        if (found != transfers_.end())
            finishTransfer(easy, found->second->refusal);
    }
}

size_t HttpContext::onBodyData(char* data, size_t size, size_t count, void* user)
{
    TX_LOG(Debug, "Write callback size:", size, "nmemb", count);
    auto& transfer = *static_cast<Transfer*>(user);
    ByteArray& body = *transfer.response.body;
    // A short count makes libcurl end the transfer.
    if (size * count > transfer.largestBody - body.size()) {
        transfer.bodyTooLarge = true;
        return 0;
    }
    if (body.empty()) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0)
            body.reserve(static_cast<size_t>(std::min(announced, largestReservedBody)));
    }
    body.append(data, size * count);
    return size * count;
}

HttpContext::Transfer& HttpContext::initializeRequest(const Request& request)
{
    auto transfer = std::make_unique<Transfer>(request);
    transfer->largestBody = largestAnswerBody;
    CURL* easy = curl_easy_init();
    transfer->easy = easy;
    // A request given up while the system's resolver still waits for a name server (a stop, a
    // quit) would otherwise join the look-up's thread, and so hold the tunnel's thread as long
    // as the resolver waits: the look-up is left to end on its own.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // libcurl formats its verbose texts whether or not the log keeps them.
    if (curlDebug && logs(Debug)) {
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &curl_logging_callback);
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpContext::onBodyData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpContext::onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBuffer);
    if (request.freshConnect)
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout > 0 ? request.timeout : httpTimeout));
    if (request.method == 1)
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    const ByteArray* body = transfer->request.body.get();
    if (body != nullptr) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->empty() ? nullptr : body->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        const long bodySize = static_cast<long>(body->size());
        if (bodySize > defaultUploadBuffer)
            curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, std::min(bodySize, largestUploadBuffer));
    }
    for (const auto& [name, value] : request.headers)
        transfer->headers = curl_slist_append(transfer->headers, (name + ":" + value).c_str());
    if (transfer->headers != nullptr)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    // The gateway's certificate is checked: the tunnel carries the whole session.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    transfer->loginMethods = applyHttpSettings(easy);
    if (transfers_.empty())
        context().registerHttpContext(this);
    Transfer& result = *transfer;
    transfers_[easy] = std::move(transfer);
    return result;
}

// The route's proxy, or none, is the settings' alone: libcurl would otherwise take one from
// https_proxy, ALL_PROXY or http_proxy, or leave the given one out for a host in no_proxy.
long HttpContext::applyHttpSettings(void* easy)
{
    if (!userAgent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    if (proxySettings.server.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return 0;
    }
    const bool settled = proxySettings.authType == ProxySettings::Auto && settledProxyAuth_ != 0;
    const long methods = settled ? settledProxyAuth_ : static_cast<long>(proxySettings.curlAuthType());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(methods));
    curl_easy_setopt(easy, CURLOPT_PROXY, proxySettings.server.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (proxySettings.port > 0)
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxySettings.port));
    if (proxySettings.username.empty() && proxySettings.domain.empty() && proxySettings.password.empty() &&
        proxySettings.authType != ProxySettings::NtlmSSPI)
        return 0;
    // libcurl copies option strings, so the temporary login text may go.
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxySettings.loginAndDomainString().c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxySettings.password.c_str());
    return methods;
}

// A login of any method takes at most three 407s: the request without it, NTLM's first step, and
// the refusal of a wrong password. A proxy asking for NTLM, whose steps need one connection, that
// closes after each 407 gets the first step on a new connection again and again from libcurl:
// the transfer ends at the next 407, whose refusal is the answer.
size_t HttpContext::onHeaderLine(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (isProxyRefusal(data, size * count) && ++transfer.proxyRefusals > cMostProxyRefusals)
        return 0;
    return size * count;
}

// Asked for any method but Basic alone, libcurl sends the login only after a 407 has named a
// method it may use. A proxy that hangs up after that one 407 without saying so (an HTTP/1.0
// proxy does) leaves libcurl sending the login on the closed connection: the 407 answered the
// request without the login, and the proxy never judged the login.
bool HttpContext::hungUpBeforeTheLogin(const Transfer& transfer, int curlResult) const
{
    long offered = 0;
    if (!peerHungUp(static_cast<CURLcode>(curlResult)) || transfer.proxyRefusals != 1 ||
        transfer.loginMethods == 0 || transfer.loginMethods == static_cast<long>(CURLAUTH_BASIC) ||
        curl_easy_getinfo(transfer.easy, CURLINFO_PROXYAUTH_AVAIL, &offered) != CURLE_OK)
        return false;
    return (offered & transfer.loginMethods) != 0;
}

// Every request has a handle of its own, so in Auto libcurl would find the proxy's method anew
// each time: it sends the request without the login and, after the 407, the whole body again,
// and a proxy may never answer that second body (squid asking for Digest does not). Once a 407
// has named the methods, the one libcurl picked is asked for alone, so that a request first
// goes out empty or with the login, as when the method is named.
void HttpContext::settleProxyAuth(void* easy)
{
    long offered = 0;
    if (proxySettings.authType != ProxySettings::Auto ||
        curl_easy_getinfo(easy, CURLINFO_PROXYAUTH_AVAIL, &offered) != CURLE_OK || offered == 0)
        return;
    const long method = settledOn(offered);
    if (method != settledProxyAuth_)
        TX_LOG(Info, "Proxy login method:",
               method == static_cast<long>(CURLAUTH_DIGEST) ? "Digest" : method == 0 ? "any safe one" : "NTLM");
    settledProxyAuth_ = method;
}

std::unique_ptr<HttpContext::Transfer> HttpContext::finishTransfer(void* easy, int curlResult)
{
    Transfer& transfer = *transfers_.at(easy);
    const auto result = static_cast<CURLcode>(curlResult);
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    // Proxies often refuse a request (407) and close before they have read its body, which
    // libcurl then reports as a broken connection; the refusal is the answer that counts.
    // For an https gateway the proxy refuses the CONNECT instead, and libcurl keeps that
    // status apart.
    long connectStatus = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    if (status == 0 && connectStatus == 407)
        status = 407;
    // libcurl answers a 407 that names a method it may use by sending the request again with
    // the login: a time-out after that is the transfer's failure, no refusal of the login.
    const bool loginUnanswered = status == 407 && hungUpBeforeTheLogin(transfer, curlResult);
    const bool refusedForGood = status == 407 && transfer.proxyRefusals > cMostProxyRefusals;
    const bool statusCounts =
        status >= 400 && !loginUnanswered && (status != 407 || peerHungUp(result) || refusedForGood);
    settleProxyAuth(easy);
    if (transfer.bodyTooLarge) {
        transfer.response.error = ErrorMessage(
            error::HttpTransferError, "Answer body larger than " + std::to_string(transfer.largestBody) + " bytes");
        TX_LOG(Notice, transfer.response.error.text);
    } else if (loginUnanswered) {
        transfer.response.error =
            ErrorMessage(error::HttpTransferError, "The proxy closed the connection before it answered the login");
        TX_LOG(Notice, transfer.response.error.text);
    } else if (result != CURLE_OK && !statusCounts) {
        transfer.response.error = ErrorMessage(error::HttpTransferError, curl_easy_strerror(result));
        TX_LOG(Debug, "Could not do transfer, hat CURL error code", curlResult);
    } else {
        transfer.response.httpCode = status;
        TX_LOG(Debug, "Successfull transfer with response code", status);
    }
    // The callback may start new transfers; the table then never runs empty in between.
    if (transfer.callback)
        transfer.callback(transfer.response);
    if (transfer.added)
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer.easy);
    curl_slist_free_all(transfer.headers);
    curl_easy_cleanup(transfer.easy);
    const auto found = transfers_.find(easy);
    std::unique_ptr<Transfer> record = std::move(found->second);
    transfers_.erase(found);
    if (transfers_.empty())
        context().unregisterHttpContext(this);
    return record;
}

} // namespace tx
