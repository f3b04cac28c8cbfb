#include "transport/detection/Route.h"

#include "log/FullLog.h"

#include <ostream>

namespace sl {

std::ostream& operator<<(std::ostream& os, const Route& route)
{
    os << "Route : \n";
    os << "      URL : " << hx::tab << route.mUrl.toString() << "\n";
    os << "     Mode : " << hx::tab << route.mMode << "\n";
    os << "    Proxy : ";
    hx::FullLog::incTab(1);
    os << route.mProxy;
    hx::FullLog::incTab(-1);
    os << "\n";
    os << "LastError : " << hx::tab << route.mLastError;
    return os;
}

} // namespace sl
