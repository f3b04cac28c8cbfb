#pragma once
// The signing call of the object store ("s3::sign_request") and what its answer becomes: the
// params are the operation and its parameters as [name, value] pairs in ascending name order;
// the answer is an array whose first element is the signed URL. The URL is used as the server
// signed it, and only as an https URL with a host.

#include "ErrorID.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <boost/function.hpp>

#include <map>
#include <string>

namespace service::s3 {

using SignedUrlTarget = boost::function<void(const std::string&)>;
using Failed = boost::function<void(hx::ErrorID)>;

std::string signingParams(const std::string& operation, const std::map<std::string, std::string>& pairs);
// The success callback of a signing call: the signed URL to next, or sl_DataContentError to
// failed when the answer is not an array that begins with a text. Exactly one of them runs.
boost::function<void(const std::string&)> signedUrlDecoder(const SignedUrlTarget& next, const Failed& failed);

// The most of an upload that may still wait in buffers on its way to the uplink once the client
// has handed over its last byte. Every request goes through the server connection's SOCKS5 port,
// so that is the largest send buffer the system gives a TCP socket, the largest receive buffer of
// the SSH client's socket at the port, and what the SSH client holds of a channel (its read-ahead
// and its window of 2 MiB): with the system's usual sizes 14 MiB, all taken within milliseconds.
qint64 largestBufferedUpload();

// How long a request may go without moving before it is given up: a store that takes a request
// and then says nothing would otherwise hold its caller for good.
struct StallBounds {
    // Without a byte of the body handed to the network, or of the answer received.
    int stallMs = 30000;
    // Once the whole body is handed over, what the buffers still hold of it (at most
    // largestUnsentBytes) drains at no less than this rate, about 128 kbit/s, on any uplink the
    // product is meant for: the time that takes is allowed on top of stallMs.
    qint64 slowestDrainBytesPerSecond = 16 * 1024;
    qint64 largestUnsentBytes = largestBufferedUpload();
};

// How long the store may stay silent after the last byte of a body of that size was handed over:
// the stall bound and the time the unsent rest may take to drain.
int handedOverBoundMs(const StallBounds& bounds, qint64 bodySize);

// The request to a signed URL: the URL read tolerantly, the product's user agent, nothing else.
QNetworkRequest signedRequest(const std::string& url);
// The code of a reply's failure. Only the stall watch cancels a reply: one that was cancelled
// has stalled, and its caller hears sl_TimeOut.
hx::ErrorID replyFailure(QNetworkReply::NetworkError error);
// Whether the request may be sent: an https URL with a host. Anything else (plain http, a local
// file, no URL at all) would send the object in clear or elsewhere.
bool isSendable(const QNetworkRequest& request);

} // namespace service::s3
