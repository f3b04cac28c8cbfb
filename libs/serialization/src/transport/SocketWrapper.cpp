#include "transport/SocketWrapper.h"

#include "unix/basic_service_unix.h"

#include <ace/Handle_Set.h>
#include <ace/Time_Value.h>

#include <sys/select.h>

namespace sl {
namespace {

fd_set* descriptorsOf(ACE_Handle_Set* set)
{
    return set && set->num_set() > 0 ? static_cast<fd_set*>(*set) : nullptr;
}

} // namespace

bool SocketWrapper::resolveDNSName(const std::string& host, std::string& address)
{
    return hx::basic_service::ResolveDNSName(host, address);
}

int SocketWrapper::connect(int socket, sockaddr* address, int length)
{
    return ::connect(socket, address, static_cast<socklen_t>(length));
}

int SocketWrapper::select(int count, ACE_Handle_Set* read, ACE_Handle_Set* write, ACE_Handle_Set* error,
                          const ACE_Time_Value* timeout)
{
    timeval limit{};
    if (timeout) {
        limit.tv_sec = timeout->sec();
        limit.tv_usec = timeout->usec();
    }
    return ::select(count, descriptorsOf(read), descriptorsOf(write), descriptorsOf(error), timeout ? &limit : nullptr);
}

ssize_t SocketWrapper::send(int socket, const char* data, unsigned long length, int flags)
{
    return ::send(socket, data, length, flags);
}

ssize_t SocketWrapper::recv(int socket, char* buffer, unsigned long length, int flags)
{
    return ::recv(socket, buffer, length, flags);
}

SmartPtr<SocketInterface> createSocketWrapper()
{
    return SmartPtr<SocketInterface>(new SocketWrapper);
}

} // namespace sl
