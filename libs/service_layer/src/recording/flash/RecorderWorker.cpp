#include "recording/flash/RecorderWorker.h"

namespace service::recording {
const char RecorderRMI_WorkerThread_Type[] = "RecorderRMI_WorkerThread";
}
