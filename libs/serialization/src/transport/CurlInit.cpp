#include "transport/CurlInit.h"

#include "transport/CurlWrapper.h"
#include "transport/SocketWrapper.h"
#include "transport/detection/DetectInternetSettings.h"
#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

#include <curl/curl.h>

namespace sl {

int curlInit()
{
    CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::cAllTypes, createCurlWrapper);
    // Type 1 holds the default twice.
    CurlInterface::pushCreateCurlWrapperMethod(1, createCurlWrapper);
    SocketInterface::pushCreateSocketWrapperMethod(createSocketWrapper);
    OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(createOsSpecificDetectionWrapper);
    DetectionInterface::pushCreateDetectionMethod(DetectInternetSettings::create);
    // libcurl's global initialisation happens inside its first easy handle.
    curl_easy_cleanup(curl_easy_init());
    return 0;
}

} // namespace sl
