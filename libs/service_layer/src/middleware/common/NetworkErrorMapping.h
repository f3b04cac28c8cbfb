#pragma once
// The error of a finished Qt network request as the system's error code. One fixed table,
// built before main and never changed; lookups from any thread.

#include "ErrorID.h"

#include <QNetworkReply>

#include <map>

namespace service {

extern const std::map<QNetworkReply::NetworkError, hx::ErrorID> gQt2ErrorIdMap;

// The table's code; otherwise hx_UnknownOsNetworkError below 400 and hx_UnknownOsError from
// 400 up (every server-side error among them).
hx::ErrorID getMelkoErrorId(QNetworkReply::NetworkError error);

} // namespace service
