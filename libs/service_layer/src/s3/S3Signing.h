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
// How long a request may go without a byte sent or received before it is given up: a store that
// takes a request and then says nothing would otherwise hold its caller for good. A byte counts
// as sent once it is in the system's network buffers, which may take megabytes of an upload at
// once and then drain more slowly than this over a slow link.
constexpr int cStallTimeOutMs = 30000;

// The request to a signed URL: the URL read tolerantly, the product's user agent, nothing else;
// the transfer ends once it has stalled for cStallTimeOutMs.
QNetworkRequest signedRequest(const std::string& url);
// The code of a reply's failure. Nothing here cancels a reply: one that was cancelled has
// stalled, and its caller hears sl_TimeOut.
hx::ErrorID replyFailure(QNetworkReply::NetworkError error);
// Whether the request may be sent: an https URL with a host. Anything else (plain http, a local
// file, no URL at all) would send the object in clear or elsewhere.
bool isSendable(const QNetworkRequest& request);

} // namespace service::s3
