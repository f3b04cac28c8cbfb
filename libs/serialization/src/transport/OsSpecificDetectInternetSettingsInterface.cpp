#include "transport/OsSpecificDetectInternetSettingsInterface.h"

namespace sl {

OsSpecificDetectInternetSettingsInterface::Registry OsSpecificDetectInternetSettingsInterface::gCurrentCreateMethods;

SmartPtr<OsSpecificDetectInternetSettingsInterface> OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper()
{
    return gCurrentCreateMethods.create("OsSpecificDetectInternetSettingsInterface");
}

void OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(Creator creator)
{
    gCurrentCreateMethods.push(creator);
}

void OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod()
{
    gCurrentCreateMethods.pop();
}

} // namespace sl
