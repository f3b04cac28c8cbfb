#include "middleware/common/Job.h"

namespace service {

const std::string Job::cFileTransfer = "CopyFile";
const std::string Job::cDirectoryTransfer = "CopyDirectory";
const std::string Job::cClipboardTransfer = "CopyClipboard";

} // namespace service
