#include "tunnel/AcceptErrors.h"

#include <cerrno>
#include <utility>

namespace tx {

AcceptFailure acceptFailureOf(const boost::system::error_code& error)
{
    if (!error)
        return AcceptFailure::None;
    if (error.category() != boost::system::system_category())
        return AcceptFailure::Ending;
    // asio's accept itself tries again after ECONNABORTED and EPROTO.
    switch (error.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return AcceptFailure::Shortage;
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case ENOPROTOOPT:
    case EOPNOTSUPP:
    case EPERM:
    case ETIMEDOUT:
        return AcceptFailure::ForItsConnection;
    default:
        return AcceptFailure::Ending;
    }
}

AcceptStreak::AcceptStreak(std::string listener) : listener_(std::move(listener)) {}

std::string AcceptStreak::failed(AcceptFailure failure, const std::string& reason)
{
    if (failure == logged_)
        return std::string();
    logged_ = failure;
    const std::string retry = "it tries again every " + std::to_string(cRetryWaitMs) + " ms";
    if (failure == AcceptFailure::Shortage)
        return listener_ + " cannot accept for want of descriptors or memory (" + reason + "): " + retry +
               " until it can";
    return "an accept of " + listener_ + " failed (" + reason + "): " + retry + " for as long as its accepts fail so";
}

std::string AcceptStreak::accepted()
{
    if (logged_ == AcceptFailure::None)
        return std::string();
    logged_ = AcceptFailure::None;
    return listener_ + " accepts again";
}

} // namespace tx
