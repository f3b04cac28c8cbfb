#include "transport/CurlInterface.h"

namespace sl {
namespace {

template <class Action> void forTypes(CurlInterface::CurlInterfaceType type, Action action)
{
    if (type != CurlInterface::cAllTypes) {
        action(type);
        return;
    }
    for (auto t = CurlInterface::cFirstType; t <= CurlInterface::cLastType; ++t)
        action(t);
}

} // namespace

CurlInterface::Registry CurlInterface::gCurrentCreateMethods;

SmartPtr<CurlInterface> CurlInterface::createCurlWrapper(CurlInterfaceType type)
{
    hx::threading::LockableGuard hold(&gCurrentCreateMethods);
    return gCurrentCreateMethods[type].create("CurlInterface");
}

void CurlInterface::pushCreateCurlWrapperMethod(CurlInterfaceType type, Creator creator)
{
    hx::threading::LockableGuard hold(&gCurrentCreateMethods);
    forTypes(type, [creator](CurlInterfaceType t) { gCurrentCreateMethods[t].push(creator); });
}

void CurlInterface::popCreateCurlWrapperMethod(CurlInterfaceType type)
{
    hx::threading::LockableGuard hold(&gCurrentCreateMethods);
    forTypes(type, [](CurlInterfaceType t) { gCurrentCreateMethods[t].pop(); });
}

} // namespace sl
