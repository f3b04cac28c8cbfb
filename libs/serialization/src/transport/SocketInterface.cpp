#include "transport/SocketInterface.h"

namespace sl {

SocketInterface::Registry SocketInterface::gCurrentCreateMethods;

SmartPtr<SocketInterface> SocketInterface::createSocketWrapper()
{
    return gCurrentCreateMethods.create("SocketInterface");
}

void SocketInterface::pushCreateSocketWrapperMethod(Creator creator)
{
    gCurrentCreateMethods.push(creator);
}

void SocketInterface::popCreateSocketWrapperMethod()
{
    gCurrentCreateMethods.pop();
}

} // namespace sl
