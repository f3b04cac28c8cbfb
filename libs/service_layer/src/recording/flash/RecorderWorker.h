#pragma once
// The recorder's worker thread "RecorderRMI_WorkerThread": it runs the recorder's requests and
// performs the recording file's writes.

#include "transport/WorkerThread.h"

namespace service::recording {
extern const char RecorderRMI_WorkerThread_Type[];
}

namespace flash {
using RecorderWorker = sl::WorkerThread<service::recording::RecorderRMI_WorkerThread_Type>;
}
