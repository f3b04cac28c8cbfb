#pragma once
// The default socket access: the system resolver and the system calls, results passed back
// unchanged. Holds nothing.

#include "transport/SocketInterface.h"

namespace sl {

class SocketWrapper : public SocketInterface {
public:
    bool resolveDNSName(const std::string& host, std::string& address) override;
    int connect(int socket, sockaddr* address, int length) override;
    // An empty or absent handle set goes to the system as no set; a null time-out waits
    // without limit.
    int select(int count, ACE_Handle_Set* read, ACE_Handle_Set* write, ACE_Handle_Set* error,
               const ACE_Time_Value* timeout) override;
    ssize_t send(int socket, const char* data, unsigned long length, int flags) override;
    ssize_t recv(int socket, char* buffer, unsigned long length, int flags) override;
};

// The creator of the default socket access.
SmartPtr<SocketInterface> createSocketWrapper();

} // namespace sl
