#include "transport/CurlInit.h"

#include "transport/CurlWrapper.h"
#include "transport/SocketWrapper.h"
#include "transport/detection/DetectInternetSettings.h"
#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

namespace sl {

int curlInit()
{
    CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::cAllTypes, createCurlWrapper);
    // Type 1 holds the default twice.
    CurlInterface::pushCreateCurlWrapperMethod(1, createCurlWrapper);
    SocketInterface::pushCreateSocketWrapperMethod(createSocketWrapper);
    OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(createOsSpecificDetectionWrapper);
    DetectionInterface::pushCreateDetectionMethod(DetectInternetSettings::create);
    return 0;
}

void curlRelease()
{
    DetectionInterface::popCreateDetectionMethod();
    OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod();
    SocketInterface::popCreateSocketWrapperMethod();
    CurlInterface::popCreateCurlWrapperMethod(1);
    CurlInterface::popCreateCurlWrapperMethod(CurlInterface::cAllTypes);
}

} // namespace sl
