#include "transport/SocketWrapper.h"

#include "log/FullLog.h"

#include <ace/Handle_Set.h>
#include <ace/Time_Value.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>

namespace sl {
namespace {

fd_set* descriptorsOf(ACE_Handle_Set* set)
{
    return set && set->num_set() > 0 ? static_cast<fd_set*>(*set) : nullptr;
}

} // namespace

// IPv4 only: the relay check connects with AF_INET, and the routes put the number into a URL
// as host:port, which an IPv6 address would break.
bool SocketWrapper::resolveDNSName(const std::string& host, std::string& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answers = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &answers);
    if (error != 0 || !answers) {
        hx::FullLog(hx::LogProfile) << "[ConnectionInfoLog] error resolving " << host << " err=" << error << "\n";
        return false;
    }
    char numeric[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(answers->ai_addr);
    const bool ok = inet_ntop(AF_INET, &ipv4->sin_addr, numeric, sizeof(numeric)) != nullptr;
    freeaddrinfo(answers);
    if (ok)
        address = numeric;
    return ok;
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
