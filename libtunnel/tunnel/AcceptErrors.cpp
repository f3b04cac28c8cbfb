#include "tunnel/AcceptErrors.h"

#include <cerrno>

namespace tx {

bool failedForItsConnection(const boost::system::error_code& error)
{
    if (error.category() != boost::system::system_category())
        return false;
    // asio's accept itself tries again after ECONNABORTED and EPROTO.
    switch (error.value()) {
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case ENOPROTOOPT:
    case EOPNOTSUPP:
    case EPERM:
    case ETIMEDOUT:
        return true;
    default:
        return false;
    }
}

} // namespace tx
