#pragma once
// Gives up a request to the object store that has stopped moving. Qt's own transfer time-out is
// not used: it restarts only when bytes go into the network buffers, which take megabytes of an
// upload at once and then drain at the uplink's pace, so it would give up an upload that still
// moves over a slow link. Here each part of the body handed over, and each part of the answer
// received, restarts the stall bound; once the whole body is handed over, the store's silence
// may last as long as the rest in the buffers may take to drain (handedOverBoundMs).

#include "s3/S3Signing.h"

class QNetworkReply;

namespace service::s3 {

// Aborts the reply once it has stalled, so that it fails with QNetworkReply::OperationCanceledError.
// The watch is the reply's child: it stops when the reply finishes, fails or goes.
void abortWhenStalled(QNetworkReply* reply, const StallBounds& bounds);

} // namespace service::s3
