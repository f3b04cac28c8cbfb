#include "transport/DetectionInterface.h"

namespace sl {

DetectionInterface::Registry DetectionInterface::gCurrentCreateMethods;
const char* const DetectionInterface::cDownloadPageDetect = "function/download.php?detect=1";

SmartPtr<DetectionInterface> DetectionInterface::createDetection()
{
    return gCurrentCreateMethods.create("DetectionInterface");
}

void DetectionInterface::pushCreateDetectionMethod(Creator creator)
{
    gCurrentCreateMethods.push(creator);
}

void DetectionInterface::popCreateDetectionMethod()
{
    gCurrentCreateMethods.pop();
}

} // namespace sl
